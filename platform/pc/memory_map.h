// Where things lie in the simulated first megabyte.
//
//   0000:0000  interrupt vector table, 256 far pointers
//   0040:0000  BIOS data area (bios_data_area.h)
//   0050:0000  print-screen status byte
//   0070:0000  DOS: native entry stubs, then its data (InDOS, list of lists)
//   00C0:0000  expanded-memory driver (device header named "EMMXXXX0" at +0Ah)
//   00D0:0000  host service stubs
//   0200:0000  first memory control block; the DOS arena runs up to 9FFF:000F
//   B000:0000  monochrome video memory        B800:0000  colour video memory (8 pages)
//   D000:0000  expanded-memory page frame, four 16 KiB pages
//   F000:0000  BIOS native entry stubs; FFFF:0000 the reset entry
#pragma once

#include <cstdint>

namespace qv::pc::map {

inline constexpr std::uint16_t bda_segment = 0x0040;
inline constexpr std::uint16_t print_screen_status_segment = 0x0050;
inline constexpr std::uint16_t dos_segment = 0x0070;
inline constexpr std::uint16_t dos_stub_area = 0x0000;   // offsets of DOS stubs
inline constexpr std::uint16_t dos_error_mode = 0x0200;  // critical-error flag, then InDOS
inline constexpr std::uint16_t dos_in_dos = 0x0201;
inline constexpr std::uint16_t dos_list_of_lists = 0x0210;  // first MCB segment 2 bytes before
inline constexpr std::uint16_t ems_segment = 0x00C0;
inline constexpr std::uint16_t host_service_segment = 0x00D0;
inline constexpr std::uint16_t first_mcb = 0x0200;
inline constexpr std::uint16_t arena_end = 0xA000;
inline constexpr std::uint16_t mono_video = 0xB000;
inline constexpr std::uint16_t colour_video = 0xB800;
inline constexpr std::uint16_t ems_frame = 0xD000;
inline constexpr std::uint16_t bios_segment = 0xF000;
inline constexpr std::uint16_t bios_stub_area = 0xE000;
inline constexpr std::uint16_t reset_segment = 0xFFFF;

}  // namespace qv::pc::map
