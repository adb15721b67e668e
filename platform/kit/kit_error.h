// The screen kit's last error number. Kit operations, the screen library reader and the
// memory-file reader set it when they fail; nothing clears it on success, so it always holds
// the number of the latest failure.
#pragma once

#include <cstdint>

namespace qv::kit {

inline std::int16_t kit_error = 0;

// The numbers in use. 1 to 15 are shared with the library and memory-file readers; the kit's
// own refusals of a bad argument (a position or size off the screen, an unknown handle, a
// buffer too small for a form) use 30 and up.
enum kit_error_number : std::int16_t {
  ke_memory = 1,          // out of memory
  ke_open = 2,            // a file cannot be opened
  ke_read = 3,            // a file cannot be read
  ke_write = 4,           // a file cannot be written
  ke_close = 5,           // a file cannot be closed
  ke_too_large = 9,       // more lines than the memory file has rows
  ke_keyword = 10,        // keyword not found
  ke_corrupt = 12,        // library file is corrupt
  ke_not_library = 13,    // not a screen library
  ke_unlock = 14,         // library lock cannot be removed
  ke_locked = 15,         // library file is locked
  ke_argument = 30,       // a position, size, code or handle the kit refuses
  ke_not_started = 31,    // the kit is not started
  ke_buffer = 32,         // a record buffer too small for its form's layout
};

}  // namespace qv::kit
