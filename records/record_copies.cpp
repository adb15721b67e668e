/*
 * Moves field values between a table's record bytes and the bytes behind its form, in either
 * direction, or resets the form. The public calls take an editor number, and copy_editor passes
 * that editor's buffer and the mode to the copy that knows both layouts. Rows are copied by
 * position, row i to row i. The id functions at the end pad a typed id and compare an id with the
 * one in the buffer.
 */
#include "records/record_copies.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/settings_file.h"

namespace qv::records {

namespace {

constexpr std::string_view same_name = "<same>";

// A text field into another: cut to leave room for the closing NUL, zero-filled.
void copy_text(byte_span to, std::size_t to_at, std::size_t to_width, const_byte_span from, std::size_t from_at,
               std::size_t from_width) {
  // The text passes through a string of its own, so the two widths may differ: an activity name of
  // 25 characters enters the 21-byte form field as its first 20. to_width must be at least 1, or
  // the subtraction wraps.
  const std::string t = get_text(from, from_at, from_width);
  put_text(to, to_at, to_width, std::string_view(t).substr(0, to_width - 1));
}

// For values that both sides store alike. Bounds are not checked, and the two ranges must not
// overlap.
void copy_bytes(byte_span to, std::size_t to_at, const_byte_span from, std::size_t from_at, std::size_t n) {
  std::memcpy(to.data() + to_at, from.data() + from_at, n);
}

void clear(byte_span b, std::size_t at, std::size_t n) { std::memset(b.data() + at, 0, n); }

bool blank_flag(std::uint8_t c) { return c == 0 || c == ' '; }

std::size_t at(int offset) { return static_cast<std::size_t>(offset); }

}  // namespace

void copy_store(std::span<std::uint8_t> form, int mode) {
  namespace F = stores_form_at;
  const byte_span rec = table_record(QVSTORES);
  struct text_pair {
    std::size_t form_at;
    int record_at;
    std::size_t width;
  };
  const text_pair texts[] = {{F::id, store_at::id, 6},           {F::name, store_at::name, 31},
                             {F::voice, store_at::voice, 16},    {F::mod_phone, store_at::mod_phone, 16},
                             {F::contact, store_at::contact, 31}, {F::port, store_at::port, 16}};
  // The texts are zeroed first, so that anything setup_to_store_form writes into them stays.
  if (mode == copy_clear) {
    for (const auto& t : texts) clear(form, t.form_at, t.width);
    setup_to_store_form(form);
    return;
  }
  if (mode == copy_to_form) {
    for (const auto& t : texts) copy_text(form, t.form_at, t.width, rec, at(t.record_at), t.width);
    copy_bytes(form, F::connect, rec, at(store_at::connect), 1);
    copy_bytes(form, F::baud_rate, rec, at(store_at::baud_rate), 4);
    copy_bytes(form, F::parity, rec, at(store_at::parity), 1);
    // A number from 0 to 9 becomes one character: 8 + '0' gives '8', and the save subtracts '0' to
    // get 8 back.
    form[F::data_bits] = static_cast<std::uint8_t>(get_i16(rec, at(store_at::data_bits)) + '0');
    form[F::stop_bits] = static_cast<std::uint8_t>(get_i16(rec, at(store_at::stop_bits)) + '0');
    return;
  }
  // Any mode other than the two above ends up here. Zeroing all six bytes leaves nothing of a
  // longer former id behind a shorter new one.
  clear(rec, at(store_at::id), 6);
  for (const auto& t : texts) copy_text(rec, at(t.record_at), t.width, form, t.form_at, t.width);
  copy_bytes(rec, at(store_at::connect), form, F::connect, 1);
  copy_bytes(rec, at(store_at::baud_rate), form, F::baud_rate, 4);
  copy_bytes(rec, at(store_at::parity), form, F::parity, 1);
  put_i16(rec, at(store_at::data_bits), static_cast<std::int16_t>(form[F::data_bits] - '0'));
  put_i16(rec, at(store_at::stop_bits), static_cast<std::int16_t>(form[F::stop_bits] - '0'));
}

void copy_file_list(std::span<std::uint8_t> form, int mode) {
  namespace F = file_list_form_at;
  const byte_span rec = table_record(QVFLISTS);
  if (mode == copy_clear) {
    clear(form, F::id, 6);
    clear(form, F::name, 26);
    for (int i = 0; i < region_rows; ++i) clear(form, F::rows + static_cast<std::size_t>(i) * F::row_size, F::row_size);
    return;
  }
  if (mode == copy_to_form) {
    copy_text(form, F::id, 6, rec, at(file_list_at::id), 6);
    copy_text(form, F::name, 26, rec, at(file_list_at::name), 26);
  } else {
    clear(rec, at(file_list_at::id), 6);
    copy_text(rec, at(file_list_at::id), 6, form, F::id, 6);
    copy_text(rec, at(file_list_at::name), 26, form, F::name, 26);
  }
  // All region_rows rows are copied, used or not, so a row emptied on the form is emptied in the
  // record too. Each side has its own stride.
  for (int i = 0; i < region_rows; ++i) {
    const std::size_t f = F::rows + static_cast<std::size_t>(i) * F::row_size;
    const std::size_t r = at(file_list_at::sr + i * file_row_at::end);
    const std::size_t r_first = r + at(file_row_at::first_name), r_second = r + at(file_row_at::second_name);
    const std::size_t r_req = r + at(file_row_at::required);
    if (mode == copy_to_form) {
      const std::string first = get_text(rec, r_first, 26), second = get_text(rec, r_second, 26);
      put_text(form, f + F::first_name, 26, first.substr(0, 25));
      // With A.DAT in both names the form gets same_name. An empty first name marks the row as
      // unused, and its second name is then not shown, whatever the record holds.
      const std::string shown = first.empty() ? "" : second == first ? std::string(same_name) : second;
      put_text(form, f + F::second_name, 26, std::string_view(shown).substr(0, 25));
      form[f + F::required] = rec[r_req];
      continue;
    }
    const std::string first = get_text(form, f + F::first_name, 26), second = get_text(form, f + F::second_name, 26);
    put_text(rec, r_first, 26, first);
    // The reverse: A.DAT with same_name or nothing beside it is stored twice, while A.DAT with
    // B.DAT keeps both. An empty first name also empties the second.
    const std::string stored = first.empty() ? "" : (second.empty() || second == same_name) ? first : second;
    put_text(rec, r_second, 26, stored);
    const std::uint8_t flag = form[f + F::required];
    // Only a used row gets the N; an unused row keeps the flag byte it has on the form.
    rec[r_req] = !first.empty() && blank_flag(flag) ? static_cast<std::uint8_t>('N') : flag;
  }
}

void copy_activity(std::span<std::uint8_t> form, int mode) {
  namespace F = act_list_form_at;
  const byte_span rec = table_record(QVACTIVS);
  // Parallel lists: entry c gives the form offset in ids and the record offset in rec_ids of the
  // same cell, so both must keep one order.
  const std::size_t ids[] = {F::store_id, F::send_id, F::recv_id};
  const int rec_ids[] = {event_row_at::store_id, event_row_at::send_id, event_row_at::recv_id};
  if (mode == copy_clear) {
    clear(form, F::id, 6);
    clear(form, F::name, 21);
    clear(form, F::beg_time, 6);
    const const_byte_span s(app().settings);
    copy_text(form, F::log_name, 26, s, at(setup_at::log_name), 26);
    copy_bytes(form, F::timeout, s, at(setup_at::timeout), 2);
    copy_bytes(form, F::retries, s, at(setup_at::retries), 2);
    for (int i = 0; i < region_rows; ++i) clear(form, F::rows + static_cast<std::size_t>(i) * F::row_size, F::row_size);
    return;
  }
  const bool to_form = mode == copy_to_form;
  if (!to_form) clear(rec, at(activity_at::id), 6);
  // (form offset, record offset, form width, record width) of each text.
  struct text_pair {
    std::size_t form_at;
    int record_at;
    std::size_t form_width, record_width;
  };
  const text_pair texts[] = {{F::id, activity_at::id, 6, 6},
                             {F::name, activity_at::name, 21, 31},
                             {F::beg_time, activity_at::beg_time, 6, 6},
                             {F::log_name, activity_at::log_name, 26, 26}};
  for (const auto& t : texts) {
    if (to_form) copy_text(form, t.form_at, t.form_width, rec, at(t.record_at), t.record_width);
    else copy_text(rec, at(t.record_at), t.record_width, form, t.form_at, t.form_width);
  }
  if (to_form) {
    copy_bytes(form, F::timeout, rec, at(activity_at::timeout), 2);
    copy_bytes(form, F::retries, rec, at(activity_at::retries), 2);
  } else {
    copy_bytes(rec, at(activity_at::timeout), form, F::timeout, 2);
    copy_bytes(rec, at(activity_at::retries), form, F::retries, 2);
  }
  for (int i = 0; i < region_rows; ++i) {
    const std::size_t f = F::rows + static_cast<std::size_t>(i) * F::row_size;
    const std::size_t r = at(activity_at::sr + i * event_row_at::end);
    for (int c = 0; c < 3; ++c) {
      const std::size_t fc = f + ids[c], rc = r + at(rec_ids[c]);
      if (to_form) {
        copy_text(form, fc, 6, rec, rc, 6);
      } else {
        clear(rec, rc, 6);
        copy_text(rec, rc, 6, form, fc, 6);
      }
    }
  }
}

namespace {

// The buffer must be there, as the copies write to it without testing its size. A number outside 0
// to 2 copies nothing.
void copy_editor(int editor, int mode) {
  const std::span<std::uint8_t> b = editor_buffer(editor);
  switch (editor) {
    case 0: copy_store(b, mode); break;
    case 1: copy_file_list(b, mode); break;
    case 2: copy_activity(b, mode); break;
    default: break;
  }
}

}  // namespace

void clear_screen_copy(int editor) { copy_editor(editor, copy_clear); }
void record_to_screen(int editor) { copy_editor(editor, copy_to_form); }
void screen_to_record(int editor) { copy_editor(editor, copy_to_record); }

std::string normalize_id(std::string_view id, int keep) {
  std::string s(id);
  // The length test also guards the subtraction below: with one or two characters, 3 - size is 2
  // or 1, so 12 becomes 012. 1A and 123 stay as typed.
  const bool digits = !s.empty() && s.size() <= 2 &&
                      std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!keep && digits) s.insert(0, 3 - s.size(), '0');
  return s;
}

std::string buffer_id(int editor) {
  const std::span<std::uint8_t> b = editor_buffer(editor);
  // The id takes the first six bytes of an editor's form buffer; load_by_id writes it at the same
  // offset.
  return b.empty() ? std::string() : get_text(b, 0, 6);
}

int cmp_current_id(std::string_view text, int editor) {
  // An empty text is unequal even to an empty buffer id, so a form with a blank id never passes as
  // showing a record.
  if (text.empty() || editor < 0 || editor > 2) return 1;
  const int c = std::string(text).compare(buffer_id(editor));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace qv::records
