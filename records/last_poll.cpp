/*
 * Stores the outcome of a poll in QVLASTPL and turns a stored outcome back into the form buffers
 * that the editors show. Writing and reading meet in make_lp_key, so both build the same key. A
 * request to show runs from the id on the form to a key, then to db_find, and from the table's
 * current record through fill_stat into a buffer of app(). Those records are shared between calls,
 * so the find must come before the copy that reads them.
 */
#include "records/last_poll.h"

#include <cstdio>
#include <cstring>

#include "platform/kit/kit_text.h"
#include "records/app_state.h"
#include "records/message_table.h"
#include "records/record_copies.h"
#include "records/record_forms.h"
#include "records/record_layouts.h"
#include "records/status_codes.h"
#include "records/table_operations.h"

namespace qv::records {

namespace {

constexpr std::string_view time_picture = "HHMMSS";

// Writes a text into a form buffer field of `width` bytes, cut to leave its NUL.
void put_field(std::span<std::uint8_t> b, std::size_t at, std::size_t width, std::string_view text) {
  put_text(b, at, width, text.substr(0, width - 1));
}

// The last_poll_stat fields, at `base` in the buffer.
void fill_stat(std::span<std::uint8_t> b, std::size_t base, int mode) {
  namespace F = last_poll_form_at;
  // Clearing first leaves every number and date at zero, so nothing of an earlier result stays
  // beside the status text.
  if (mode != 0) {
    std::memset(b.data() + base, 0, F::end);
    put_field(b, base + F::status_text, 26, message_table[msg_never_polled]);
    return;
  }
  const last_poll_result r = last_poll_result::decode(table_record(QVLASTPL).subspan(last_poll_at::lp));
  const std::string start = text_of(r.start_time), end = text_of(r.end_time);
  put_field(b, base + F::start_date, 7, date_text(r.start_date));
  put_field(b, base + F::start_time, 7, start);
  put_field(b, base + F::end_date, 7, date_text(r.end_date));
  put_field(b, base + F::end_time, 7, end);
  put_field(b, base + F::elapsed, 7, elapsed_time(start, end));
  put_i16(b, base + F::files_sent, r.files_sent);
  put_i16(b, base + F::files_received, r.files_received);
  put_i32(b, base + F::bytes_sent, r.bytes_sent);
  put_i32(b, base + F::bytes_received, r.bytes_received);
  // The field is one byte, so a result of 258 is kept as 2; the text below is chosen from the full
  // value.
  b[base + F::status] = static_cast<std::uint8_t>(r.result & 0xFF);
  put_field(b, base + F::status_text, 26, status_text(r.result));
}

}  // namespace

// Each replace swaps as many blanks as it inserts, so the key stays 10 characters long: "DAY" and
// "7" give "DAY  007  ".
std::string make_lp_key(std::string_view activity, std::string_view store) {
  std::string key(10, ' ');
  key.replace(0, std::min<std::size_t>(activity.size(), 5), activity.substr(0, 5));
  if (!store.empty()) {
    const std::string s = normalize_id(store.substr(0, 5));
    key.replace(5, std::min<std::size_t>(s.size(), 5), std::string_view(s).substr(0, 5));
  }
  return key;
}

// Overwrites the result part of the table's current record; `result` must hold at least
// last_poll_result::size bytes, as its length is not checked.
int write_last_poll(std::string_view activity, std::string_view store, const_byte_span result) {
  const byte_span rec = table_record(QVLASTPL);
  std::memcpy(rec.data() + last_poll_at::lp, result.data(), last_poll_result::size);
  return db_put_last_poll(make_lp_key(activity, store));
}

void lp_act_copy(std::span<std::uint8_t> b, int mode) { fill_stat(b, 0, mode); }

// Mode 0 reads the current record of QVACTIVS as well, so the caller must have found the activity
// first.
void lp_store_copy(std::span<std::uint8_t> b, int mode) {
  namespace S = lp_store_form_at;
  if (mode != 0) {
    std::memset(b.data(), 0, S::stat);
  } else {
    const const_byte_span act = table_record(QVACTIVS);
    put_field(b, S::act_id, 6, get_text(act, activity_at::id, 6));
    put_field(b, S::act_name, 21, get_text(act, activity_at::name, 31));
  }
  fill_stat(b, S::stat, mode);
}

int show_last_poll(kit::form* form, int mode) {
  const int editor = screen_of_field(form);
  if (editor < 0) return 1;
  const std::string id = kit::field_get_text(kit::form_item_by_index(form, 0));
  if (id.empty() || cmp_current_id(id, editor) != 0) return -1;
  std::string key;
  if (mode == lp_of_store) {
    key = make_lp_key("", id);
  } else if (mode == lp_of_activity) {
    key = make_lp_key(id, "");
  } else {
    kit::item* region = kit::form_item_by_name(form, "act_list_sr");
    int row = 0, col = 0;
    kit::region_position(region, row, col);
    const std::string store = kit::region_get_text(region, row, 0);
    // An empty store would give the key of the activity's own last run, and the wrong result would
    // be shown for this row.
    if (store.empty()) return -1;
    key = make_lp_key(id, store);
  }
  // The 0 or 2 serves twice: as the mode of the copy functions and as the return value.
  const int result = db_find(key, QVLASTPL) == 0 ? 0 : 2;
  app_state& a = app();
  if (mode != lp_of_store) {
    lp_act_copy(a.last_poll_stat_buffer, result);
    return result;
  }
  const std::string activity = get_text(table_record(QVLASTPL), last_poll_at::activity_id, 6);
  const bool activity_found = result == 0 && db_find(activity, QVACTIVS) == 0;
  // Must run before the block below, which overwrites the id and name copied here when the
  // activity was not found.
  lp_store_copy(a.lp_store_buffer, result);
  if (result == 0 && !activity_found) {
    // The activity is gone: its id as the result holds it, and no name (the activities
    // table's record is another activity's).
    put_field(a.lp_store_buffer, lp_store_form_at::act_id, 6, activity);
    put_field(a.lp_store_buffer, lp_store_form_at::act_name, 21, "");
  }
  return result;
}

// 10525 becomes "010525"; a number of more than six digits keeps its first six.
std::string date_text(std::int32_t date) {
  if (date == 0) return std::string(6, ' ');
  char t[16];
  std::snprintf(t, sizeof t, "%06ld", static_cast<long>(date));
  return std::string(t).substr(0, 6);
}

void atol_into(std::string_view text, byte_span number) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Limiting after each digit keeps the next multiplication within 64 bits, however long the
    // text is: "9999999999" ends as 2147483647.
    if (v > INT32_MAX) v = INT32_MAX;  // as far as 32 bits hold
  }
  put_i32(number, 0, static_cast<std::int32_t>(negative ? -v : v));
}

// Borrows run from seconds to hours, since each may lower the next unit. From "235950" to "000010"
// the end becomes 23 h 59 m 70 s, which leaves "000020". Equal times give zero, not a full day,
// and a time that does not parse counts as midnight.
std::string elapsed_time(std::string_view start, std::string_view end) {
  int sh = 0, sm = 0, ss = 0, eh = 0, em = 0, es = 0;
  if (!kit::time_parse(start, time_picture, sh, sm, ss)) sh = sm = ss = 0;
  if (!kit::time_parse(end, time_picture, eh, em, es)) eh = em = es = 0;
  if (es < ss) es += 60, --em;
  if (em < sm) em += 60, --eh;
  if (eh < sh) eh += 24;
  return kit::time_format(time_picture, eh - sh, em - sm, es - ss);
}

}  // namespace qv::records
