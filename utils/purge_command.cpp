// purge: deletes every file named on the command line, as the PC's PURGE does, on the host.
//
//   purge [--] FILE...
//
// A name that cannot be deleted is reported on standard error with the system's reason and
// the others are still deleted; the exit code is 0 whatever happened, as scripts written
// for the PC's PURGE expect. Only files are deleted, never folders.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"

int main(int argc, char** argv) {
  qv::CommandLine line(argc, argv, "purge", "usage: purge [--] FILE...\n");
  std::vector<std::string> names;
  while (line.next()) {
    if (line.is("--")) {
      for (std::string& n : line.rest()) names.push_back(std::move(n));
      break;
    }
    if (!line.positional()) line.unknown();
    names.push_back(line.arg());
  }
  for (const std::string& name : names)
    if (::unlink(name.c_str()) != 0) std::fprintf(stderr, "purge: %s: %s\n", name.c_str(), std::strerror(errno));
  return 0;
}
