/*
 * Draws the screen in three passes over one stored cell range: the layers are composed into the
 * shadow screen as colour codes, the codes are replaced in place by palette attributes, and the
 * cells go to video memory. The order matters because each pass reads what the previous one left
 * in the shadow. Callers set the range first, then flush; it stays in the screen state until it is
 * set again.
 */
#include "screenres/redisplay.h"

#include <algorithm>

#include "screenres/dos_bios.h"
#include "screenres/overlay.h"
#include "screenres/window_stack.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t status_port = 0x3DA, mode_control_port = 0x3D8;
constexpr std::uint8_t vertical_retrace = 0x08, display_enable = 0x08;
constexpr std::uint16_t host_video_function = 0x26;

std::uint16_t shadow(const Resident& r) { return r.u16(data::shadow_ref); }

bool whole(CellRange c) { return c.start == 0 && c.end == screen_cells; }

// Spins until the retrace bit of the status port equals `set`, so the loop ends only when the
// adapter changes the bit.
void wait_retrace(pc::Machine& m, bool set) {
  while (((m.in(status_port) & vertical_retrace) != 0) != set) {
  }
}

// Under a multi-user host the screen goes where the host says; it is asked again only for
// another real segment.
std::uint16_t host_segment(const Resident& r, std::uint16_t real) {
  if (!r.i16(data::opt_xm)) return real;
  if (r.u16(data::host_video_asked) != real) {
    r.set_u16(data::host_video_segment, host_call(r, host_video_function, real));
    r.set_u16(data::host_video_asked, real);
  }
  return r.u16(data::host_video_segment);
}

// Composing has to come first each time: translation overwrites the codes, and a second
// translation of the same cells would look attributes up as if they were codes.
void flush(const Resident& r, bool with_windows) {
  const CellRange range = redisplay_range(r);
  compose_layers(r, shadow(r), range, with_windows);
  translate_attributes(r, shadow(r), range);
  copy_range_to_video(r);
}

}  // namespace

CellRange redisplay_range(const Resident& r) {
  return CellRange{r.u16(state::redisplay_start), r.u16(state::redisplay_end)};
}

void set_redisplay_range(const Resident& r, int start, int end) {
  // An empty range is kept, not widened: 5 to 5 draws nothing, while a start of 2000 or an end of
  // 2001 gives 0 to 2000.
  if (start < 0 || start >= screen_cells || end > screen_cells || end < start) start = 0, end = screen_cells;
  r.set_u16(state::redisplay_start, static_cast<std::uint16_t>(start));
  r.set_u16(state::redisplay_end, static_cast<std::uint16_t>(end));
}

void whole_screen_range(const Resident& r) { set_redisplay_range(r, 0, screen_cells); }

// Clips the window against both the screen and the range, so a window partly off the screen still
// shows its visible part. One with no buffer, or larger than the screen, is left out altogether.
void compose_window(const Resident& r, const Window& w, std::uint16_t screen, CellRange range) {
  const int top = w.get(window::top), bottom = w.get(window::bottom);
  const int left = w.get(window::left), right = w.get(window::right);
  if (!w.has_buffer() || w.get(window::height) > screen_rows || w.get(window::width) > screen_cols) return;
  const int first_row = std::max({top, 0, range.start / screen_cols});
  // The end is excluded, hence the - 1: a range ending at cell 160 stops at row 1 and does not
  // touch row 2.
  const int last_row = std::min({bottom, screen_rows - 1, (range.end - 1) / screen_cols});
  for (int row = first_row; row <= last_row; ++row) {
    const int line = row * screen_cols;
    const int from = std::max({left, 0, range.start - line});
    const int to = std::min({right + 1, screen_cols, range.end - line});
    for (int col = from; col < to; ++col)
      r.set_u16(static_cast<std::uint16_t>(screen + 2 * (line + col)), w.cell(row - top, col - left));
  }
}

void compose_layers(const Resident& r, std::uint16_t screen, CellRange range, bool with_windows) {
  const Window base = Window::of(r, -1);
  for (int cell = range.start; cell < range.end; ++cell)
    r.set_u16(static_cast<std::uint16_t>(screen + 2 * cell), base.cell(cell / screen_cols, cell % screen_cols));
  // The first zero entry ends the stack. Windows are drawn from position 0 upwards, so a later one
  // covers an earlier one where they overlap.
  for (int p = 0; with_windows && p < stack_positions && stacked_at(r, p); ++p)
    compose_window(r, Window(r, stacked_at(r, p)), screen, range);
  // Drawn last, so the overlay rows lie over the windows as well as the base screen.
  draw_overlay_rows(r, screen, range.start, range.end);
}

void flush_screen(const Resident& r) { flush(r, true); }

void flush_quick(const Resident& r) { flush(r, false); }

void translate_attributes(const Resident& r, std::uint16_t cells, CellRange range) {
  for (int cell = range.start; cell < range.end; ++cell) {
    // A cell is two bytes, character then attribute: the attribute of cell 81 is at offset 163.
    const auto attribute = static_cast<std::uint16_t>(cells + 2 * cell + 1);
    r.set_u8(attribute, r.u8(static_cast<std::uint16_t>(state::palette.at + r.u8(attribute))));
  }
}

int copy_range_to_video(const Resident& r) {
  std::uint16_t segment = 0;
  std::uint8_t mode_value = 0;
  switch (r.u8(data::video_mode)) {
    case 3: segment = r.u16(data::colour_segment), mode_value = 0x21; break;
    case 2: segment = r.u16(data::colour_segment), mode_value = 0x25; break;
    case 7: segment = r.u16(data::mono_segment), mode_value = 0x2D; break;
    // Leaves before any port or video memory is touched.
    default: return 4;
  }
  copy_to_video(r, 0, segment, r.u8(data::colour_flag) != 0, mode_value, shadow(r), redisplay_range(r));
  return 0;
}

// Source and destination use the same offsets within the screen, so a partial range lands in its
// own place. Without `snow` the copy is immediate and the ports are not used.
void copy_to_video(const Resident& r, std::uint16_t destination, std::uint16_t segment, bool snow,
                   std::uint8_t mode_value, std::uint16_t source, CellRange range) {
  pc::Machine& m = r.machine();
  segment = host_segment(r, segment);
  const bool all = whole(range);
  const auto from = static_cast<std::uint16_t>(2 * range.start);
  const auto bytes = static_cast<std::uint16_t>(2 * (range.end - range.start));
  auto copy = [&] {
    for (std::uint16_t i = 0; i < bytes; ++i)
      r.memory().write8(pc::linear(segment, static_cast<std::uint16_t>(destination + from + i)),
                        r.u8(static_cast<std::uint16_t>(source + from + i)));
  };
  if (!snow) return copy();
  // Direct writes during the display cause snow on a colour adapter: a partial copy starts
  // as the retrace begins, a whole one with the display switched off.
  wait_retrace(m, false);
  // The bit was seen clear just before, so this catches the start of a retrace; waiting for a set
  // bit alone could return near the end of one.
  wait_retrace(m, true);
  if (!all) return copy();
  // Only the display bit differs between the two writes: 0x2D goes out as 0x25 here and as 0x2D
  // after the copy.
  m.out(mode_control_port, static_cast<std::uint8_t>(mode_value & ~display_enable));
  copy();
  wait_retrace(m, true);
  m.out(mode_control_port, static_cast<std::uint8_t>(mode_value | display_enable));
}

}  // namespace qv::ksc
