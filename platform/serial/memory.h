// Zero-filled memory blocks, as the transfer engine takes them for its data buffer. The
// block is freed when its owner lets go of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::serial {

// n zero bytes, or null when memory is exhausted.
std::unique_ptr<std::uint8_t[]> AllocZeroed(std::size_t n);

}  // namespace qv::serial
