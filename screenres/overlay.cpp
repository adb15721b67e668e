/*
 * Keeps the overlay text as a doubly linked list of arena records, with at most one record for a
 * screen row. Writing finds or creates the row's record and widens its span; erasing shortens the
 * span, punches transparent cells into it or frees the record. Drawing then copies the visible
 * cells over a finished screen. Links are data segment offsets, and 0 ends the list.
 */
#include "screenres/overlay.h"

#include <algorithm>

#include "screenres/arena.h"

namespace qv::ksc {

namespace {

// A view of one record by its offset. It caches no fields, so several views of the same record
// agree, but none may be used after the record is freed.
class OverlayRow {
 public:
  OverlayRow(const Resident& r, std::uint16_t at) : r_(r), at_(at) {}
  std::uint16_t at() const { return at_; }
  int get(std::uint16_t field) const { return r_.u16(static_cast<std::uint16_t>(at_ + field)); }
  void set(std::uint16_t field, int v) const { r_.set_u16(static_cast<std::uint16_t>(at_ + field), static_cast<std::uint16_t>(v)); }
  int first() const { return get(overlay_row::span_start); }
  int end() const { return first() + get(overlay_row::span_length); }  // past the span
  std::uint16_t cell(int column) const { return r_.u16(offset(column)); }
  void set_cell(int column, std::uint16_t v) const { r_.set_u16(offset(column), v); }

 private:
  // Cells are indexed by screen column, not from the span's start: column 10 lies 20 bytes into
  // the cells. Moving the span therefore never moves cells.
  std::uint16_t offset(int column) const {
    return static_cast<std::uint16_t>(get(overlay_row::cells) + 2 * column);
  }
  Resident r_;
  std::uint16_t at_;
};

std::uint16_t head(const Resident& r) { return r.u16(state::overlay_rows); }

std::uint16_t find_row(const Resident& r, int row) {
  for (std::uint16_t at = head(r); at; at = OverlayRow(r, at).get(overlay_row::next))
    if (OverlayRow(r, at).get(overlay_row::row) == row) return at;
  return 0;
}

// Both neighbours, or the list head when there is no previous record, are relinked before the
// record's memory is freed.
void unlink(const Resident& r, const OverlayRow& o) {
  const auto next = static_cast<std::uint16_t>(o.get(overlay_row::next));
  const auto previous = static_cast<std::uint16_t>(o.get(overlay_row::previous));
  if (previous) OverlayRow(r, previous).set(overlay_row::next, next);
  else r.set_u16(state::overlay_rows, next);
  if (next) OverlayRow(r, next).set(overlay_row::previous, previous);
  arena_free(r, o.at());
}

void write_cells(const OverlayRow& o, int column, int n, std::uint8_t colour, std::string_view text) {
  for (int i = 0; i < n; ++i) {
    const char c = static_cast<std::size_t>(i) < text.size() ? text[static_cast<std::size_t>(i)] : ' ';
    o.set_cell(column + i, make_cell(colour, static_cast<std::uint8_t>(c)));
  }
}

// Writes part of one row; the caller keeps column + n within the row. An existing span is widened
// to one run covering old and new cells.
void write_row(const Resident& r, int row, int column, int n, std::uint8_t colour, std::string_view text) {
  if (std::uint16_t at = find_row(r, row)) {
    const OverlayRow o(r, at);
    const int a = o.first(), b = o.end() - 1, e = column + n - 1;
    // Cells outside the span can hold leftovers, because trimming does not clear them, so a gap
    // must be made transparent before the span covers it. With a span of 10 to 14 and five cells
    // written at 20, columns 15 to 19 become transparent and the span is 10 with length 15.
    for (int c = b + 1; c < column; ++c) o.set_cell(c, transparent_cell);  // a gap to the right
    for (int c = e + 1; c < a; ++c) o.set_cell(c, transparent_cell);       // a gap to the left
    const int first = std::min(a, column), last = std::max(b, e);
    o.set(overlay_row::span_start, first);
    o.set(overlay_row::span_length, last - first + 1);
    write_cells(o, column, n, colour, text);
    return;
  }
  const std::uint16_t at = arena_alloc(r, overlay_row::size, 1);
  if (!at) return;  // no room: this row's part of the text is not shown
  const OverlayRow o(r, at);
  // A new record goes in at the head, so the list is not sorted by row. The old head is read
  // before it is replaced.
  o.set(overlay_row::next, head(r));
  if (head(r)) OverlayRow(r, head(r)).set(overlay_row::previous, at);
  r.set_u16(state::overlay_rows, at);
  o.set(overlay_row::row, row);
  o.set(overlay_row::span_start, column);
  o.set(overlay_row::span_length, n);
  o.set(overlay_row::cells, at + overlay_row::header);
  write_cells(o, column, n, colour, text);
}

}  // namespace

// With a span of columns 10 to 19, erasing [5, 13) leaves start 13 and length 7, and erasing [15,
// 30) leaves start 10 and length 5. Erasing [12, 14) keeps the span and makes two cells
// transparent. Covering the whole span frees the record.
void erase_overlay_span(const Resident& r, int row, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, screen_cols);
  if (row < 0 || row >= screen_rows || from >= to) return;
  const std::uint16_t at = find_row(r, row);
  if (!at) return;
  const OverlayRow o(r, at);
  const int s = o.first(), e = o.end();
  if (to <= s || from >= e) return;
  if (from <= s && to >= e) {
    unlink(r, o);
  } else if (from > s && to < e) {
    for (int c = from; c < to; ++c) o.set_cell(c, transparent_cell);
  } else if (from <= s) {
    o.set(overlay_row::span_start, to);
    o.set(overlay_row::span_length, e - to);
  } else {
    o.set(overlay_row::span_length, from - s);
  }
}

void overlay_write(const Resident& r, int row, int column, int count, std::uint8_t colour, std::string_view text) {
  if (column < 0 || column >= screen_cols) return;
  while (count > 0 && row >= 0 && row < screen_rows) {
    // A run of 25 cells from column 70 puts 10 on this row and 15 on the next. On the last row the
    // count drops to 0 or below, which ends the loop.
    write_row(r, row, column, std::min(screen_cols - column, count), colour, text);
    count -= screen_cols - column;
    ++row;
    column = 0;
  }
}

void blank_fill(const Resident& r, int row, int column, int count, std::uint8_t colour) {
  // These blanks are coloured cells meant to cover the layers below, unlike the transparent cells
  // left by erasing.
  overlay_write(r, row, column, count, colour, std::string(screen_cols, ' '));
}

void overlay_erase(const Resident& r, const Window& w, int row, int column, int count) {
  if (!head(r)) return;
  // Window positions count from the interior's corner and are moved to screen positions first; the
  // base screen needs no shift.
  if (!w.is_base()) {
    row += w.get(window::inner_top);
    column += w.get(window::inner_left);
  }
  while (count > 0 && row < screen_rows) {
    erase_overlay_span(r, row, column, column + std::min(screen_cols - column, count));
    count -= screen_cols - column;
    ++row;
    column = 0;
  }
}

void erase_under_window(const Resident& r, const Window& w) {
  // Row by row over the window's own columns: a window reaching past the right edge takes
  // nothing off the next row.
  for (int row = w.get(window::top); row <= w.get(window::bottom); ++row)
    erase_overlay_span(r, row, w.get(window::left), w.get(window::left) + w.get(window::width));
}

void free_row_nodes(const Resident& r) {
  for (std::uint16_t at = head(r); at;) {
    // The link is read before the record is freed, as its contents cannot be relied on afterwards.
    const auto next = static_cast<std::uint16_t>(OverlayRow(r, at).get(overlay_row::next));
    arena_free(r, at);
    at = next;
  }
  r.set_u16(state::overlay_rows, 0);
}

// Has to run after the lower layers are in the buffer, since transparent cells leave what is
// already there.
void draw_overlay_rows(const Resident& r, std::uint16_t screen, int start, int end) {
  for (std::uint16_t at = head(r); at; at = static_cast<std::uint16_t>(OverlayRow(r, at).get(overlay_row::next))) {
    const OverlayRow o(r, at);
    const int base = o.get(overlay_row::row) * screen_cols;
    // The span is turned into screen cell numbers and clipped to the range: row 2, columns 5 to 9,
    // is cells 165 to 169.
    const int from = std::max(base + o.first(), start), to = std::min(base + o.end(), end);
    for (int cell = from; cell < to; ++cell) {
      const std::uint16_t v = o.cell(cell - base);
      if (v != transparent_cell) r.set_u16(static_cast<std::uint16_t>(screen + 2 * cell), v);
    }
  }
}

}  // namespace qv::ksc
