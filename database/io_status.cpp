/*
 * Turns a status code into its name by indexing a table with the negated code, with separate tests
 * for two codes far outside that range and a numbered text for the rest.
 */
#include "database/io_status.h"

#include <array>
#include <cstdio>

namespace qv::db {

const char* status_name(int status) {
  static constexpr std::array<const char*, 34> names{
      "IOGOOD",     "IOERROR",    "IONOFILE",   "IOBADOPEN",  "IOINDEXPOSN", "IONOKEY",
      "IODUP",      "IOTOF",      "IOEOF",      "IOLOCKED",   "IONOLOCK",    "IONONEXT",
      "IODATSEEK",  "IOIDXSEEK",  "IODATWRITE", "IOIDXWRITE", "IODATREAD",   "IOIDXREAD",
      "IOOLDVER",   "IONEWVER",   "IONOLOGON",  "IODATOPEN",  "IOIDXOPEN",   "IOFLDDEF",
      "IOKEYDEF",   "IOFLDPERM",  "IOIDXPERM",  "IODATPERM",  "IOFILLOCK",   "IONOSERVER",
      "IOCONFIG",   "IOFTABLE",   "IOILOCKED",  "IOINOLOCK"};
  // The table is in code order, so -5 picks index 5, IONOKEY; positive values and those below -33
  // fall through.
  if (status <= 0 && status > -static_cast<int>(names.size())) return names[-status];
  if (status == IO_NO_ADMIN) return "IO_NO_ADMIN";
  if (status == IOADD) return "IOADD";
  static char other[24];
  std::snprintf(other, sizeof other, "<stat=%d>", status);
  return other;
}

}  // namespace qv::db
