/*
 * Saves and restores the working state that nested requests share, in numbered slots of the
 * resident's data. The two functions mirror each other and must be called with the same slot, the
 * restore after the inner request has finished.
 */
#include "screenres/interrupted_request.h"

#include "screenres/dos_bios.h"
#include "screenres/errors.h"

namespace qv::ksc {

namespace {

// The slot is not checked here; one outside 0-3 would address bytes beyond the slots.
std::uint16_t slot_at(int slot) {
  return static_cast<std::uint16_t>(data::interrupted_requests.at + slot * interrupted::size);
}

void copy(const Resident& r, std::uint16_t from, std::uint16_t to, std::uint16_t size) {
  for (std::uint16_t i = 0; i < size; ++i) r.set_u8(static_cast<std::uint16_t>(to + i), r.u8(static_cast<std::uint16_t>(from + i)));
}

}  // namespace

void keep_interrupted(const Resident& r, int slot) {
  const std::uint16_t at = slot_at(slot);
  copy(r, state::request_working.at, static_cast<std::uint16_t>(at + interrupted::working), state::request_working.size);
  copy(r, data::error_count.at, static_cast<std::uint16_t>(at + interrupted::errors), interrupted::errors_size);
  std::uint16_t shape = 0;
  // get_cursor also fills in shape, so it has to run before the next line stores it.
  r.set_u16(static_cast<std::uint16_t>(at + interrupted::cursor), get_cursor(r, shape));
  r.set_u16(static_cast<std::uint16_t>(at + interrupted::cursor + 2), shape);
  // Must come after the copy above, or the interrupted request's errors would be lost.
  clear_errors(r);  // what this request reports is its own
}

void restore_interrupted(const Resident& r, int slot) {
  const std::uint16_t at = slot_at(slot);
  copy(r, static_cast<std::uint16_t>(at + interrupted::working), state::request_working.at, state::request_working.size);
  copy(r, static_cast<std::uint16_t>(at + interrupted::errors), data::error_count.at, interrupted::errors_size);
  const std::uint16_t cursor = r.u16(static_cast<std::uint16_t>(at + interrupted::cursor));
  const std::uint16_t shape = r.u16(static_cast<std::uint16_t>(at + interrupted::cursor + 2));
  // Row and column share a word, as do the two cursor lines: 0C05h is row 12, column 5.
  set_cursor(r.machine(), cursor >> 8, cursor & 0xFF);
  set_cursor_lines(r, shape >> 8, shape & 0xFF);
}

}  // namespace qv::ksc
