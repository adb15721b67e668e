// DOS error codes as INT 21h returns them in AX with the carry flag set.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"

namespace qv::pc {

namespace dos_error {
inline constexpr std::uint16_t invalid_function = 0x01;
inline constexpr std::uint16_t file_not_found = 0x02;
inline constexpr std::uint16_t path_not_found = 0x03;
inline constexpr std::uint16_t too_many_open_files = 0x04;
inline constexpr std::uint16_t access_denied = 0x05;
inline constexpr std::uint16_t invalid_handle = 0x06;
inline constexpr std::uint16_t mcb_destroyed = 0x07;
inline constexpr std::uint16_t insufficient_memory = 0x08;
inline constexpr std::uint16_t invalid_block = 0x09;
inline constexpr std::uint16_t invalid_access = 0x0C;
inline constexpr std::uint16_t invalid_drive = 0x0F;
inline constexpr std::uint16_t current_directory = 0x10;
inline constexpr std::uint16_t write_protect = 0x13;  // 13h + the critical-error code
inline constexpr std::uint16_t not_ready = 0x15;
inline constexpr std::uint16_t file_exists = 0x50;
}  // namespace dos_error

inline void dos_fail(Registers& r, std::uint16_t code) {
  r.ax = code;
  r.set_carry(true);
}

inline void dos_ok(Registers& r) { r.set_carry(false); }

}  // namespace qv::pc
