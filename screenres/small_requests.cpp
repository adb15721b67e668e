/*
 * Answers small requests by writing into the request block or placing the cursor; each of them
 * returns 0.
 */
#include "screenres/small_requests.h"

#include "screenres/dos_bios.h"

namespace qv::ksc {

std::uint16_t request_ec(const Resident& r, Request& q) {
  const std::uint8_t mode = r.u8(data::video_mode);
  q.p1.set_byte(p1::alpha_value, static_cast<std::uint8_t>(mode == 7 ? '2' : '0' + mode % 10));
  const std::uint16_t equipment = r.machine().call(0x11, pc::Registers{}).ax;
  // Bits 9 to 11 of the equipment word count the serial ports, so 0x0400 gives '2' and one digit
  // is enough.
  q.p1.set_byte(p1::alpha_value + 1, static_cast<std::uint8_t>('0' + ((equipment >> 9) & 7)));
  q.p1.fill(p1::numeric_value, 18, '0');  // the numeric value and the sign
  return 0;
}

std::uint16_t request_cc(const Resident& r, Request& q) {
  // Request positions are 1-based, BIOS positions 0-based.
  set_cursor(r.machine(), q.p1.digits(p1::row, 2) - 1, q.p1.digits(p1::column, 2) - 1);
  return 0;
}

std::uint16_t request_co(const Resident& r, Request& q) {
  if (q.p1.digits(p1::row, 2) != 0) cursor_normal(r);
  else set_cursor(r.machine(), 25, 0);  // below the screen, which hides it
  return 0;
}

std::uint16_t request_sy(const Resident&, Request&) { return 0; }

}  // namespace qv::ksc
