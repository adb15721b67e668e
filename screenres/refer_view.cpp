/*
 * Swaps the screen to the level below the current one, labels it, waits for a key and swaps back.
 * The cursor and redisplay range are saved first, because the redraws in between change both.
 */
#include "screenres/refer_view.h"

#include <string_view>

#include "screenres/colours.h"
#include "screenres/dos_bios.h"
#include "screenres/redisplay.h"
#include "screenres/screen_levels.h"
#include "screenres/window_record.h"

namespace qv::ksc {

namespace {

constexpr std::string_view label = "   Refer   ";

// The label goes on the screen only: the level below keeps its own overlay text as it was.
void show_label(const Resident& r) {
  const std::uint8_t attribute = r.u8(static_cast<std::uint16_t>(state::palette.at + colour_lookup(r, "99999", 8, 0)));
  const std::uint16_t shadow = r.u16(data::shadow_ref);
  for (std::size_t i = 0; i < label.size(); ++i)
    r.set_u16(static_cast<std::uint16_t>(shadow + 2 * i), make_cell(attribute, static_cast<std::uint8_t>(label[i])));
  // Narrowed to the label's 11 cells and copied without a flush, which would compose the shadow
  // again and wipe the label out.
  set_redisplay_range(r, 0, static_cast<int>(label.size()));
  copy_range_to_video(r);
}

void redisplay_all(const Resident& r) {
  whole_screen_range(r);
  flush_screen(r);
}

}  // namespace

void refer_view(const Resident& r) {
  const int level = r.i16(data::current_level);
  std::uint16_t shape = 0;
  const std::uint16_t cursor = get_cursor(r, shape);
  const CellRange range = redisplay_range(r);
  // With no level below to select, the current one is selected again and nothing is redrawn.
  if (select_screen_level(r, level - 1) != 0) {
    select_screen_level(r, level);
    return;
  }
  hide_cursor(r);
  redisplay_all(r);
  show_label(r);
  wait_key(r);
  select_screen_level(r, level);
  // A full redraw is needed, as the shadow still holds the other level and the label.
  redisplay_all(r);
  set_cursor(r.machine(), cursor >> 8, cursor & 0xFF);
  cursor_normal(r);
  set_redisplay_range(r, range.start, range.end);
}

}  // namespace qv::ksc
