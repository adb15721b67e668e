// Field entry: the edit buffer of the field being entered and the loop that fills it from
// the keyboard. Unfilled places of the buffer hold "_"; the entered length n counts up to
// the last entered character, and the cursor place p runs from 0 to the entry length. The
// buffer and its numbers lie in the screen state, so that a request nested in this one's
// key wait, which keeps them aside, leaves them as they were.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screenres/request.h"
#include "screenres/window_record.h"

namespace qv::ksc {

inline constexpr char unfilled = '_';

// The edit buffer and its numbers.
class EditBuffer {
 public:
  explicit EditBuffer(const Resident& r) : r_(r) {}
  int length() const { return get(entry::length); }
  int entered() const { return get(entry::entered); }
  int place() const { return get(entry::place); }
  bool insert() const { return get(entry::insert) != 0; }
  void set_length(int v) const { set(entry::length, v); }
  void set_entered(int v) const { set(entry::entered, v); }
  void set_place(int v) const { set(entry::place, v); }
  void set_insert(bool v) const { set(entry::insert, v ? 1 : 0); }
  char at(int i) const { return static_cast<char>(r_.u8(offset(i))); }
  void set_at(int i, char c) const { r_.set_u8(offset(i), static_cast<std::uint8_t>(c)); }
  // The whole buffer (entry-length characters), and the first n of them.
  std::string text() const { return chars(length()); }
  std::string chars(int n) const;
  // Fills the buffer with the text, blank-padded (or cut) to the entry length.
  void set_text(std::string_view text) const;

 private:
  int get(std::uint16_t field) const { return r_.i16(static_cast<std::uint16_t>(state::entry_state.at + field)); }
  void set(std::uint16_t field, int v) const { r_.set_i16(static_cast<std::uint16_t>(state::entry_state.at + field), v); }
  std::uint16_t offset(int i) const { return static_cast<std::uint16_t>(state::entry_state.at + entry::buffer + i); }
  Resident r_;
};

// Where a field lies: a window (the base screen's record for the base screen) and a
// 0-based row and column inside it, as a request gives them.
struct FieldPlace {
  Window w;
  int row = 0, column = 0;
  int screen_row() const { return w.get(window::inner_top) + row; }
  int screen_column() const { return w.get(window::inner_left) + column; }
};

// Shows `text` from cell `from` of the field at once: into a named window's buffer, else
// as overlay text, and straight through the shadow screen to video; then the cursor is
// hidden with its normal shape.
void show_field_text(const Resident& r, const Request& q, const FieldPlace& at, int from, std::string_view text,
                     std::uint8_t colour);

// Fills the edit buffer from the keyboard until a key ends the entry. The key's result
// (classify_key's: 1 ends without validation, 2 validates, 4-6 clear) and the entered
// length; a key that is not allowed beeps and the entry goes on.
struct EntryEnd {
  int result = 0;
  int entered = 0;
};
EntryEnd accept_field(const Resident& r, const Request& q, const FieldPlace& at, std::uint8_t colour, int length);
// An editing key's effect on the buffer; true when the key ends the entry (Ctrl-Enter).
bool edit_key(const Resident& r, const Request& q, const FieldPlace& at, int key_code, std::uint8_t colour);

}  // namespace qv::ksc
