// The record database's result codes. 0 is success; every failure is a negative 16-bit value
// with a fixed name. Some codes belong to the set without this engine ever producing them:
// other drivers and the user texts of the polling records know them.
#pragma once

#include <cstdint>

namespace qv::db {

using io_status = std::int16_t;

inline constexpr io_status IOGOOD = 0;
inline constexpr io_status IOERROR = -1;
inline constexpr io_status IONOFILE = -2;
inline constexpr io_status IOBADOPEN = -3;
inline constexpr io_status IOINDEXPOSN = -4;
inline constexpr io_status IONOKEY = -5;
inline constexpr io_status IODUP = -6;
inline constexpr io_status IOTOF = -7;
inline constexpr io_status IOEOF = -8;
inline constexpr io_status IOLOCKED = -9;
inline constexpr io_status IONOLOCK = -10;
inline constexpr io_status IONONEXT = -11;
inline constexpr io_status IODATSEEK = -12;
inline constexpr io_status IOIDXSEEK = -13;
inline constexpr io_status IODATWRITE = -14;
inline constexpr io_status IOIDXWRITE = -15;
inline constexpr io_status IODATREAD = -16;
inline constexpr io_status IOIDXREAD = -17;
inline constexpr io_status IOOLDVER = -18;
inline constexpr io_status IONEWVER = -19;
inline constexpr io_status IONOLOGON = -20;
inline constexpr io_status IODATOPEN = -21;
inline constexpr io_status IOIDXOPEN = -22;
inline constexpr io_status IOFLDDEF = -23;
inline constexpr io_status IOKEYDEF = -24;
inline constexpr io_status IOFLDPERM = -25;
inline constexpr io_status IOIDXPERM = -26;
inline constexpr io_status IODATPERM = -27;
inline constexpr io_status IOFILLOCK = -28;
inline constexpr io_status IONOSERVER = -29;
inline constexpr io_status IOCONFIG = -30;
inline constexpr io_status IOFTABLE = -31;
inline constexpr io_status IOILOCKED = -32;
inline constexpr io_status IOINOLOCK = -33;
inline constexpr io_status IO_NO_ADMIN = -80;
inline constexpr io_status IOADD = -90;

// The name of a status ("IONOKEY"); any other value gives "<stat=N>", written into one static
// buffer that the next such call overwrites.
const char* status_name(int status);

}  // namespace qv::db
