/*
 * Waits, scrolls a band of rows and writes a new line at the edge where rows came free. The shadow
 * screen holds finished attributes, so the scroll blanks with an attribute directly, while the new
 * line is stored with its colour code and translated afterwards. Shadow memory and the physical
 * screen are scrolled in step, so only the new row has to be copied to video at the end.
 */
#include "screenres/scroll_line.h"

#include <algorithm>

#include "common/tick_clock.h"
#include "platform/pc/bios_data_area.h"
#include "screenres/dos_bios.h"
#include "screenres/redisplay.h"
#include "screenres/text_colour.h"
#include "screenres/window_record.h"

namespace qv::ksc {

namespace {

constexpr std::uint32_t longest_pause = seconds_to_ticks(2);

std::uint16_t shadow_row(const Resident& r, int row) {
  return static_cast<std::uint16_t>(r.u16(data::shadow_ref) + 2 * row * screen_cols);
}

void copy_row(const Resident& r, int from, int to) {
  for (int c = 0; c < screen_cols; ++c)
    r.set_u16(static_cast<std::uint16_t>(shadow_row(r, to) + 2 * c), r.u16(static_cast<std::uint16_t>(shadow_row(r, from) + 2 * c)));
}

void blank_rows(const Resident& r, int first, int last, std::uint16_t blank) {
  for (int row = first; row <= last; ++row)
    for (int c = 0; c < screen_cols; ++c) r.set_u16(static_cast<std::uint16_t>(shadow_row(r, row) + 2 * c), blank);
}

}  // namespace

void speed_delay(const Resident& r) {
  int multiplier = r.i16(data::opt_dm);
  if (multiplier < 0) multiplier = 1;  // /DM= without a number
  // Speed 7 with multiplier 3 gives 6 ticks, speed 9 none. A small negative product wraps to a
  // large unsigned value, which the cap below reduces to the longest pause.
  const auto turns = static_cast<std::uint16_t>((9 - r.i16(data::opt_sp)) * multiplier);
  const std::uint32_t wait = std::min<std::uint32_t>(turns, longest_pause);
  pc::Machine& m = r.machine();
  const std::uint32_t start = m.ticks();
  while (ticks_between(start, m.ticks()) < wait) m.idle();
}

void scroll_shadow(const Resident& r, bool down, int first, int last, int n, std::uint8_t colour) {
  const std::uint8_t attribute = r.u8(static_cast<std::uint16_t>(state::palette.at + colour));
  const std::uint16_t blank = static_cast<std::uint16_t>(attribute << 8 | ' ');
  if (n == 0) {
    blank_rows(r, first, last, blank);
  } else if (down) {
    // Starts at the bottom so that no source row is overwritten before it is copied.
    for (int row = last - n; row >= first; --row) copy_row(r, row, row + n);
    // Row first is left out because request_sl writes its text there; scrolling up leaves out row
    // last likewise.
    blank_rows(r, first + 1, first + n - 1, blank);
  } else {
    for (int row = first + n; row <= last; ++row) copy_row(r, row, row - n);
    blank_rows(r, last - n + 1, last - 1, blank);
  }
  scroll_area(r, down, n, attribute, first, 0, last, screen_cols - 1);
}

std::uint16_t request_sl(const Resident& r, Request& q) {
  speed_delay(r);
  const int first = q.p1.digits(p1::row, 2), last = q.p1.digits(p1::column, 2), n = q.p1.digits(p1::length, 2);
  const char selector = q.p1.ch(p1::selector);
  const bool down = selector == 'D' || selector == 'd';
  // The p1 column field carries the last row here. Rows are 1-based, and n may equal the height of
  // the band: rows 5 to 10 accept 0 to 6.
  if (first < 1 || first > screen_rows || last < 1 || last > screen_rows || last < first || n < 0 || n > last - first + 1)
    return 99;
  const std::uint8_t colour = text_colour(r, q);
  scroll_shadow(r, down, first - 1, last - 1, n, colour);
  const int row = down ? first - 1 : last - 1;
  for (int c = 0; c < screen_cols; ++c)
    r.set_u16(static_cast<std::uint16_t>(shadow_row(r, row) + 2 * c),
              static_cast<std::uint16_t>(colour << 8 | q.p1.byte(p1::text + static_cast<std::uint32_t>(c))));
  set_redisplay_range(r, row * screen_cols, (row + 1) * screen_cols);
  translate_attributes(r, r.u16(data::shadow_ref), redisplay_range(r));
  copy_range_to_video(r);
  return 0;
}

}  // namespace qv::ksc
