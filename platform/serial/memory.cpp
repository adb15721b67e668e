/*
 * Turns a failed allocation into a null pointer, so callers test the result instead of catching.
 */
#include "platform/serial/memory.h"

#include <new>

namespace qv::serial {

std::unique_ptr<std::uint8_t[]> AllocZeroed(std::size_t n) {
  try {
    return std::make_unique<std::uint8_t[]>(n);  // value-initialised: zero bytes
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qv::serial
