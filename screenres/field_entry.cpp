/*
 * Runs the keyboard loop for one field and keeps its buffer and the screen in step. The buffer is
 * blanked, perhaps preloaded, and its trailing blanks become unfilled marks; then each key either
 * enters a character, edits the buffer or ends the entry. The buffer's numbers are read from the
 * screen state as they are needed, and the cursor place never passes the entered length. Checking
 * and storing the value is left to the caller, who receives the ending key's result and the
 * length.
 */
#include "screenres/field_entry.h"

#include <algorithm>

#include "screenres/dos_bios.h"
#include "screenres/field_checks.h"
#include "screenres/keys.h"
#include "screenres/overlay.h"
#include "screenres/redisplay.h"
#include "screenres/windows.h"

namespace qv::ksc {

namespace {

// The buffer from place `from` + 1 moves left by one; the entered length shrinks.
void close_up(const EditBuffer& b, int from) {
  for (int i = from; i + 1 < b.length(); ++i) b.set_at(i, b.at(i + 1));
  b.set_entered(b.entered() - 1);
  b.set_at(b.entered(), unfilled);
}

void clear_from(const EditBuffer& b, int from) {
  for (int i = from; i < b.length(); ++i) b.set_at(i, unfilled);
  b.set_entered(from);
}

// Fields marked invisible are never drawn, though their buffer fills as usual.
void show_buffer(const Resident& r, const Request& q, const FieldPlace& at, std::uint8_t colour) {
  if (!field_spec(q).invisible) show_field_text(r, q, at, 0, EditBuffer(r).text(), colour);
}

}  // namespace

std::string EditBuffer::chars(int n) const {
  // Two bytes of the buffer are held back, matching set_text, which puts a zero byte after the
  // last character.
  n = std::clamp(n, 0, std::min(length(), static_cast<int>(entry::buffer_size) - 2));
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(at(i));
  return s;
}

void EditBuffer::set_text(std::string_view text) const {
  const int n = std::min(length(), static_cast<int>(entry::buffer_size) - 2);
  for (int i = 0; i < n; ++i) set_at(i, static_cast<std::size_t>(i) < text.size() ? text[static_cast<std::size_t>(i)] : ' ');
  set_at(n, '\0');
}

void show_field_text(const Resident& r, const Request& q, const FieldPlace& at, int from, std::string_view text,
                     std::uint8_t colour) {
  const int row = at.screen_row(), column = at.screen_column() + from;
  int n = static_cast<int>(text.size());
  if (q.window_named) {
    window_write(r, text, colour, at.w, at.row, at.column + from);
    // A named window cuts the text at its own width, counted from the starting cell.
    n = std::min(n, at.w.get(window::width) - cell_position(at.w, at.row, at.column + from).column);
  } else {
    overlay_write(r, row, column, n, colour, text);
  }
  // Straight to the screen, whatever lies over the field.
  if (row >= 0 && row < screen_rows && column >= 0) {
    // Only the part up to the right edge of this row is written directly.
    n = std::min(n, screen_cols - column);
    const std::uint8_t attribute = r.u8(static_cast<std::uint16_t>(state::palette.at + colour));
    const std::uint16_t shadow = r.u16(data::shadow_ref);
    for (int i = 0; i < n; ++i)
      r.set_u16(static_cast<std::uint16_t>(shadow + 2 * (row * screen_cols + column + i)),
                make_cell(attribute, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)])));
    if (n > 0) {
      // Copying to video works on the redisplay range, so the current range is set aside and put
      // back; otherwise a pending redisplay would lose its area. Row 2, column 10 with 5
      // characters covers cells 170 up to 175.
      const CellRange kept = redisplay_range(r);
      set_redisplay_range(r, row * screen_cols + column, row * screen_cols + column + n);
      copy_range_to_video(r);
      set_redisplay_range(r, kept.start, kept.end);
    }
  }
  hide_cursor(r);
  cursor_normal(r);
}

// Moving the cursor and switching insert mode return at once because the text is unchanged. The
// other actions fall through to a redraw.
bool edit_key(const Resident& r, const Request& q, const FieldPlace& at, int key_code, std::uint8_t colour) {
  const EditBuffer b(r);
  const int p = b.place();
  switch (key_entry(r, key_code).action) {
    case action::left:
      if (p > 0) b.set_place(p - 1);
      return false;
    case action::right:
      // Stopping at the entered length keeps unfilled marks from ending up between typed
      // characters.
      if (p < b.entered()) b.set_place(p + 1);
      return false;
    case action::insert:
      b.set_insert(!b.insert());
      return false;
    case action::backspace:
      if (p > 0) {
        b.set_place(p - 1);
        close_up(b, p - 1);
      }
      break;
    case action::erase:
      if (b.entered() > p) close_up(b, p);
      break;
    case action::clear:
      clear_from(b, 0);
      b.set_place(0);
      break;
    case action::clear_end:
    // Ending the entry also drops everything from the cursor on, so with ABCD and place 2 only AB
    // is handed over.
    case action::end_entry:
      clear_from(b, p);
      break;
    default:
      break;
  }
  show_buffer(r, q, at, colour);
  return key_entry(r, key_code).action == action::end_entry;
}

EntryEnd accept_field(const Resident& r, const Request& q, const FieldPlace& at, std::uint8_t colour, int length) {
  cursor_normal(r);
  const EditBuffer b(r);
  const FieldSpec f = field_spec(q);
  // The length must be set before the buffer is filled, since set_text pads to it.
  b.set_length(length);
  b.set_text("");
  const bool dated = f.type == 'D' || f.type == 'M';
  if (f.option == 'E' || f.option == 'e' || (dated && f.option == 'D') ||
      (f.type == 'Q' && (f.option == 'Y' || f.option == 'N')))
    preload_field(r, q, length);
  // Trailing blanks become unfilled marks, while blanks inside the text stay. A preloaded 30795 in
  // six places becomes 30795_ with an entered length of 5.
  int n = length;
  while (n > 0 && b.at(n - 1) == ' ') b.set_at(--n, unfilled);
  b.set_entered(n);
  show_buffer(r, q, at, colour);
  b.set_insert(false);
  b.set_place(0);
  for (;;) {
    const int p = b.place();
    // With the field at column 78 and place 3, cell is 81, which puts the cursor in column 1 of
    // the next row.
    const int cell = at.screen_column() + p;  // past column 79 on the next row
    set_cursor(r.machine(), at.screen_row() + cell / screen_cols, cell % screen_cols);
    // p is read before this wait and used after it, so a request nested in the wait has to restore
    // the buffer's numbers.
    const int code = wait_data_key(r, &q);
    if (key_entry(r, code).key_class == key_class::data_character) {
      const char c = static_cast<char>(code);
      if (p >= length) {
        sound_bell(r);
      } else if (b.insert()) {
        // Shifting runs from the right end so that no character is overwritten before it is
        // copied. Inserting X at place 1 of ABCD_ gives AXBCD; in a full buffer the last character
        // drops off and the entered length stays.
        for (int i = length - 1; i > p; --i) b.set_at(i, b.at(i - 1));
        b.set_at(p, c);
        show_buffer(r, q, at, colour);
        if (b.entered() < length) b.set_entered(b.entered() + 1);
        b.set_place(p + 1);
      } else {
        b.set_at(p, c);
        if (!f.invisible) show_field_text(r, q, at, p, std::string(1, c), colour);
        if (p == b.entered()) b.set_entered(p + 1);
        b.set_place(p + 1);
      }
      continue;
    }
    const int result = classify_key(r, q, code);
    if (result == key_result::editing) {
      if (!edit_key(r, q, at, code, colour)) continue;
      hide_cursor(r);
      return {key_result::validates, b.entered()};
    }
    // A key that is not allowed beeps, and what was typed stays.
    if (result == key_result::not_allowed) {
      sound_bell(r);
      continue;
    }
    hide_cursor(r);
    return {result, b.entered()};
  }
}

}  // namespace qv::ksc
