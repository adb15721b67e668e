/*
 * Runs a polling activity from its record to its stored results. poll_activity loads the record,
 * waits for the start time, opens the log and hands the rows to ActivityRun, which calls each
 * store, moves its file lists, closes the line and repeats the failed rows in later passes. The
 * steps share the engine object: its current store, file list, session, port and status forms are
 * overwritten from row to row. Negative statuses are failures, and an offset added while logging
 * marks those that a later pass may still repair.
 */
#include "engine/activity_run.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/yes_flag.h"
#include "engine/activity_log.h"
#include "engine/engine_state.h"
#include "engine/identity_word.h"
#include "engine/start_wait.h"
#include "link/file_offer.h"
#include "link/scom.h"
#include "link/sec_timer.h"
#include "link/session.h"
#include "link/session_args.h"
#include "link/session_frame.h"
#include "platform/kit/kit_text.h"
#include "records/last_poll.h"
#include "records/table_operations.h"
#include "screenkit/kit_calls.h"

namespace qv::engine {

using records::last_poll_result;
using records::text_of;

namespace {

constexpr const char* module = "qvcdemo";
constexpr std::size_t clock_width = 9;  // "HH:MM:SS" and its NUL
constexpr status_code st_call_failed = -55;
constexpr status_code st_store_missing = -56;
constexpr status_code st_list_missing = -57;
constexpr status_code st_port_unusable = -34;

std::string clock_now() { return kit::time_now_text("HH:MM:SS"); }
// The digits are read as one decimal number, so a leading zero is lost: "031524" becomes 31524.
std::int32_t today_number() { return std::atoi(kit::date_today_text("MMDDYY").c_str()); }

void start_results(last_poll_result& r) {
  r = last_poll_result{};
  records::set_text(r.start_time, kit::time_now_text("HHMMSS"));
  r.start_date = today_number();
}

void end_results(last_poll_result& r, std::string_view activity_id, status_code status) {
  records::set_text(r.end_time, kit::time_now_text("HHMMSS"));
  r.end_date = today_number();
  records::set_text(r.activity_id, activity_id);
  r.result = status;
}

// An empty store id or activity id is a valid part of the key here: the run stores one result per
// activity and store, one per store under an empty activity, and one per activity under an empty
// store.
void write_results(std::string_view activity_id, std::string_view store_id, const last_poll_result& r) {
  std::array<std::uint8_t, last_poll_result::size> bytes{};
  r.encode(bytes);
  records::write_last_poll(activity_id, store_id, bytes);
}

// The required flag as it goes on the wire: its meaning, so that a flag left empty or blank
// in the record cannot drop or split a word of the message.
std::string flag_word(char required) { return is_yes(required) ? "Y" : "N"; }

// A file's result as the list and the records keep it: any success is 0 (a file that the
// other end has already gives the 6 of its "no_send" answer), and a row that is not required
// forgives a file that is not found.
status_code file_result(status_code r, char required) {
  if (r >= 0 || (r == -52 && !is_yes(required))) return 0;
  return r;
}

// Counts the same rows that transfer_file_list handles, since it skips those with an empty source.
// The form's expected counts therefore agree with the files that are tried.
int rows_with_source(const file_list_run& list) {
  int n = 0;
  for (const file_list_row& row : list.rows)
    if (row.source[0] != '\0') ++n;
  return n;
}

// Clears "hub_store_stat" but for its elapsed call time.
void clear_store_form(hub_store_stat_form& f) {
  namespace at = hub_store_stat_at;
  std::array<std::uint8_t, clock_width> elapsed{};
  std::memcpy(elapsed.data(), f.buffer.data() + at::elapsed, clock_width);
  f.clear();
  std::memcpy(f.buffer.data() + at::elapsed, elapsed.data(), clock_width);
}

// One run of an activity: its passes over the rows.
class ActivityRun {
 public:
  ActivityRun(poll_engine& e, std::string activity_id) : e_(e), a_(e.activity), act_(std::move(activity_id)) {}

  // Each pass goes over all rows, and handle_row skips those already done. With retries 2,
  // passes_left_ runs 3, 2, 1 and offset_ is -16000, -16000, 0, so failures are warnings until the
  // last pass, where they become errors. A pass without a failed call ends the loop early; an
  // abort ends it at once.
  void run_passes() {
    passes_left_ = a_.retries + 1;
    offset_ = pass_offset;
    while (passes_left_ > 0 && !aborted_) {
      bool any_failed = false;
      if (passes_left_ == 1) offset_ = 0;
      for (activity_row& row : a_.rows) {
        if (aborted_) break;
        if (handle_row(row)) any_failed = true;
      }
      passes_left_ = any_failed ? passes_left_ - 1 : 0;
    }
  }

  // The activity's status: an abort above all; then the first row that ended in failure, so
  // that a later good row never hides it.
  status_code final_status() const {
    if (aborted_) return records::st_user_abort;
    // A missing store counts here too, although handle_row returns false for it and so asks for no
    // further pass.
    for (const activity_row& row : a_.rows)
      if (row.store_id[0] != '\0' && row.call_status < 0) return row.call_status;
    return records::st_success;
  }

 private:
  // Handles one row in this pass; true when its store event failed.
  bool handle_row(activity_row& row) {
    if (row.store_id[0] == '\0') return false;
    const std::string store = text_of(row.store_id);
    // The status is tested first so that a store found missing in an earlier pass is not looked up
    // again. If another row causes a new pass, the missing store is logged and recorded once more.
    if (row.call_status == st_store_missing || records::db_find(store, records::QVSTORES) != 0) {
      store_missing(row, store);
      return false;
    }
    // No key is passed to load_store, so the db_find above has to come first.
    load_store(e_.store);
    clear_store_form(e_.hub_store_stat);
    e_.hub_file_stat.clear();
    count_list(text_of(row.send_list), hub_store_stat_at::send_count);
    count_list(text_of(row.receive_list), hub_store_stat_at::receive_count);
    // poll_activity sets each row to st_unknown, and a row is called while its status is negative.
    // A finished row still has its store loaded and its counts put on the form before it is left.
    if (row.call_status >= 0) return false;  // done in an earlier pass
    return call_and_move(row, store);
  }

  void store_missing(activity_row& row, const std::string& store) {
    row.call_status = st_store_missing;
    // The offset is left out because another pass would not help, so this is logged as an error at
    // once.
    log_entry(act_, store, kind_dial, st_store_missing, "Attempted to call store %s", store.c_str());
    // No store was reached: the records say when it was tried and that it is not on file.
    last_poll_result r;
    start_results(r);
    end_results(r, act_, st_store_missing);
    write_results(act_, store, r);
    write_results("", store, r);
  }

  // An empty or unknown list leaves the count as the cleared form has it. The load replaces the
  // engine's current file list, which is why move_list loads its own list again before the
  // transfer.
  void count_list(const std::string& id, std::size_t at) {
    if (id.empty() || records::db_find(id, records::QVFLISTS) != 0) return;
    load_file_list(e_.file_list);
    put_i16(e_.hub_store_stat.record(), at, static_cast<std::int16_t>(rows_with_source(e_.file_list)));
  }

  bool call_and_move(activity_row& row, const std::string& store) {
    namespace st = hub_store_stat_at;
    row.call_status = 0;
    last_poll_result& results = e_.store.results;
    start_results(results);
    const byte_span sf = e_.hub_store_stat.record();
    put_field_text(sf, st::call_start, clock_width, clock_now());
    put_field_text(sf, st::store_id, 6, store);
    timer_start(e_.store_call_timer, 0);
    // False in the first pass, when passes_left_ is retries + 1. With retries 2, the second pass
    // has passes_left_ 2 and shows "Retry 01", while the log line below calls it attempt 2.
    if (passes_left_ <= a_.retries) {
      char retry[24];  // cut to the field
      std::snprintf(retry, sizeof retry, "Retry %-2.2d", a_.retries + 1 - passes_left_);
      put_field_text(sf, st::retry, clock_width, retry);
    }
    e_.hub_store_stat.show();

    bool failed = false;
    status_code result = call_store_shown(act_, e_.store);
    row.call_status = result;
    log_entry(act_, store, kind_dial, result + offset_, "Attempt # %d", a_.retries + 2 - passes_left_);
    if (result < 0) {
      failed = true;
    } else {
      // A list that ended with status 0 in an earlier pass is not moved again, so a retry repeats
      // just the direction that failed. A failed send does not stop the receive below; an abort
      // does.
      if (!text_of(row.send_list).empty() && row.send_status != 0)
        move_list(row, store, list_direction::send, result, failed);
      if (result != records::st_user_abort && !text_of(row.receive_list).empty() && row.receive_status != 0)
        move_list(row, store, list_direction::receive, result, failed);
      // A failure already kept in the row stays, even if the last list went well; an abort
      // replaces it.
      if (row.call_status >= 0 || result == records::st_user_abort) row.call_status = result;
    }
    if (result == records::st_user_abort) aborted_ = true;

    // After a failure only "restart" goes out: "end_session" would end store mode at a store
    // still in its command loop, and the next pass would find nobody there.
    if (!failed) {
      result = static_cast<status_code>(send_command(e_.session, "end_session", {act_, store}));
      wait_seconds(3);
      // An abort is the one result of this command that changes the row; any other leaves its
      // status as the transfers set it.
      if (result == records::st_user_abort) {
        aborted_ = true;
        failed = true;
        row.call_status = result;
      }
    }
    // This has to come before the line is closed, because end_event may still send "restart" over
    // the session.
    end_event(row, store, failed);

    // Hang up while the port is still open, then close it. A dial that got no connect message is
    // covered too, since call_store sets the line state before it waits for the answer.
    if (modem_in_use == 1 && modem_line_state != 0) {
      if (e_.port && e_.port->is_open()) modem_hangup(*e_.port);
      modem_line_state = 0;
    }
    if (e_.port) port_close(*e_.port);

    end_results(results, act_, row.call_status);
    write_results(act_, store, results);
    // The same results go under an empty activity id, as the store's last poll by whatever
    // activity.
    write_results("", store, results);
    return failed;
  }

  // Moves one list of the row. The outcome goes into the row's status for that direction, into
  // result for the caller's abort tests, and into failed, which is set here but not cleared. A
  // list that is not on file sets failed but leaves result alone, so the caller goes on to the
  // other direction.
  void move_list(activity_row& row, const std::string& store, list_direction dir, status_code& result,
                 bool& failed) {
    const bool sending = dir == list_direction::send;
    const std::string id = text_of(sending ? row.send_list : row.receive_list);
    std::int16_t& list_status = sending ? row.send_status : row.receive_status;
    if (records::db_find(id, records::QVFLISTS) != 0) {
      failed = true;
      row.call_status = st_list_missing;
      list_status = st_list_missing;
      log_entry(act_, store, kind_sent, st_list_missing + offset_, "File list: %s", id.c_str());
      return;
    }
    list_status = 0;
    load_file_list(e_.file_list);
    result = transfer_file_list(dir, offset_, act_, store);
    namespace st = hub_store_stat_at;
    namespace at = hub_act_stat_at;
    // transfer_file_list has already counted each file on the store form. add_counts then writes
    // the summed totals over those numbers instead of adding to them, so nothing is counted twice.
    add_counts(e_.store.results, sending, e_.hub_store_stat.record(), sending ? st::files_sent : st::files_received,
               sending ? st::bytes_sent : st::bytes_received);
    add_counts(a_.results, sending, e_.hub_act_stat.record(), sending ? at::files_sent : at::files_received,
               sending ? at::bytes_sent : at::bytes_received);
    e_.store.results.result = result;
    a_.results.result = result;
    e_.hub_store_stat.show();
    e_.hub_act_stat.show();
    list_status = result;
    // The first failure is kept: if the send ends with -52 and the receive with 0, the row stays
    // at -52. An abort overrides either.
    if (row.call_status >= 0 || result == records::st_user_abort) row.call_status = result;
    if (result < 0) failed = true;
  }

  // Adds the list's counters to one direction of a results block and shows the sums on a form.
  void add_counts(last_poll_result& r, bool sending, byte_span form, std::size_t files_at, std::size_t bytes_at) {
    std::int16_t& files = sending ? r.files_sent : r.files_received;
    std::int32_t& bytes = sending ? r.bytes_sent : r.bytes_received;
    files = static_cast<std::int16_t>(files + e_.file_list.files_done);
    bytes += e_.file_list.bytes_done;
    put_i16(form, files_at, files);
    put_i32(form, bytes_at, bytes);
  }

  // Closes the row's event. A success raises the count of finished stores on the activity form. A
  // failure is logged with the offset while passes remain, and with its plain status in the last
  // pass or after an abort.
  void end_event(activity_row& row, const std::string& store, bool failed) {
    const char* text = records::status_text(row.call_status);
    if (!failed) {
      put_i16(e_.hub_act_stat.record(), hub_act_stat_at::stores_done,
              static_cast<std::int16_t>(get_i16(e_.hub_act_stat.record(), hub_act_stat_at::stores_done) + 1));
      e_.hub_act_stat.show();
      log_entry(act_, store, kind_end, 0, "End Event. Status = %s", text);
      return;
    }
    if (passes_left_ > 1 && !aborted_)
      log_entry(act_, store, kind_end, row.call_status + offset_, "End Event. Status = %s. Will retry.", text);
    else
      log_entry(act_, store, kind_end, row.call_status, "End Event. Status = %s.", text);
    // After an abort no command is sent.
    if (!aborted_) send_command(e_.session, "restart");
  }

  poll_engine& e_;
  activity_run& a_;
  const std::string act_;
  int passes_left_ = 0;
  // Added to statuses when they are logged; the rows and the stored results keep the plain values.
  int offset_ = pass_offset;
  bool aborted_ = false;
};

void put_file_form_text(poll_engine& e, const char* action, const std::string& text) {
  const byte_span f = e.hub_file_stat.record();
  put_field_text(f, hub_file_stat_at::action, 10, action);
  put_field_text(f, hub_file_stat_at::text, 47, text);
  e.hub_file_stat.show();
}

}  // namespace

void expand_store_id(std::string& name, std::string_view store_id) {
  // The search goes on behind the inserted id, so an id that itself contains '#' is not expanded
  // again and the loop ends. With id "0042", "S#/D#.DAT" becomes "S0042/D0042.DAT".
  for (std::size_t at = name.find('#'); at != std::string::npos; at = name.find('#', at + store_id.size()))
    name.replace(at, 1, store_id);
}

// Brings up the line and checks who is at the other end. The carrier guard and modem flag are set
// before the port is opened; then comes a bare "CONNECT" on a direct line or a dialled call on a
// modem; last, a "who" must be answered by "iam" and the expected identity word. Failures return
// with the port as it is, because call_and_move does the hanging up and closing.
status_code call_store(std::string_view activity_id, store_call& store) {
  poll_engine& e = require_engine();
  if (is_yes(store.connection)) {
    set_carrier_guard(0);
    modem_in_use = 0;
  } else {
    set_carrier_guard(1);
    modem_in_use = 1;
  }
  const std::string port = text_of(store.port_name);
  // The data and stop bits are stored as digit characters, so '8' - '0' gives 8.
  if (open_session_port(e.session, port, store.baud_rate, store.data_bits - '0', store.parity,
                        store.stop_bits - '0') != 0) {
    log_entry("", "", kind_end, st_port_unusable, "Opening port %s", port.c_str());
    return st_port_unusable;
  }
  serial::SerialPort& p = *e.port;
  if (modem_in_use == 0) {
    // The store waits for this as it would for its modem's connect message.
    port_puts(p, "CONNECT");
  } else {
    // poll_activity starts the state at -1, so the first dial of an activity also hangs up first,
    // whatever state the line was left in.
    if (modem_line_state != 0) modem_hangup(p);
    modem_dial(p, text_of(store.modem_phone));
    wait_seconds(3);
    // Set before the wait, so that a call without an answer is still hung up afterwards.
    modem_line_state = 1;
    const int connected = wait_string(p, e.session_timeout, "CONNECT");
    if (connected < 0) return static_cast<status_code>(connected);
    wait_seconds(3);
  }
  const std::string store_id = text_of(store.id);
  int r = send_command(e.session, "who", {store_id, activity_id});
  if (r < 0) return static_cast<status_code>(r);
  std::array<char, session_buffer_size> reply{};
  r = receive_command(e.session, reply);
  if (r < 0) return static_cast<status_code>(r);
  std::array<char*, 10> words{};
  const std::size_t n = split_args(reply.data(), words);
  // The count is tested before the words are used: fewer than 2 would leave words[1] unset, and
  // more than 10 would not fit the array.
  if (n < 2 || n > words.size() || std::strcmp(words[0], "iam") != 0 || identity_word() != words[1])
    return st_call_failed;
  return 0;
}

status_code call_store_shown(std::string_view activity_id, store_call& store) {
  poll_engine& e = require_engine();
  put_file_form_text(e, "Calling", text_of(store.id));
  const status_code r = call_store(activity_id, store);
  // Other failures are merged into one: an unusable port is logged as -34 by call_store, but the
  // row gets -55. An abort keeps its own value because the run stops on it.
  if (r == 0 || r == records::st_user_abort) return r;
  return st_call_failed;
}

// The command names the other end's part: it is told "recv", and this end then offers the file.
// get_file is the mirror image, with "send" followed by accepting. If the command cannot be sent,
// its error is returned without passing through file_result, so the required flag does not soften
// it.
status_code put_file(std::string_view source, std::string_view destination, char required,
                     std::string_view activity_id, std::string_view store_id) {
  poll_engine& e = require_engine();
  const int r = send_command(e.session, "recv", {source, destination, flag_word(required), activity_id, store_id});
  if (r < 0) return static_cast<status_code>(r);
  return file_result(offer_file(e.session, source, destination), required);
}

status_code get_file(std::string_view source, std::string_view destination, char required,
                     std::string_view activity_id, std::string_view store_id) {
  poll_engine& e = require_engine();
  const int r = send_command(e.session, "send", {source, destination, flag_word(required), activity_id, store_id});
  if (r < 0) return static_cast<status_code>(r);
  return file_result(accept_file(e.session, destination), required);
}

status_code transfer_file_list(list_direction direction, int offset, std::string_view activity_id,
                               std::string_view store_id) {
  poll_engine& e = require_engine();
  file_list_run& list = e.file_list;
  // The counters cover this list alone; move_list adds them to the totals afterwards.
  list.files_done = 0;
  list.bytes_done = 0;
  status_code result = 0;
  const std::string act(activity_id), store(store_id);
  namespace sf = hub_store_stat_at;
  for (const file_list_row& row : list.rows) {
    // The first failed file ends the list, and its status becomes the result. A list without
    // usable rows returns 0.
    if (result < 0) break;
    e.hub_file_stat.clear();
    if (row.source[0] == '\0') continue;
    std::string source = text_of(row.source), destination = text_of(row.destination);
    expand_store_id(source, store);
    expand_store_id(destination, store);
    put_field_text(e.hub_file_stat.record(), hub_file_stat_at::start, clock_width, clock_now());
    timer_start(e.file_timer, 0);
    e.hub_file_stat.show();
    const bool sending = direction == list_direction::send;
    // Equal names are shown once. Otherwise a send reads "A to B" and a receive "B from A", with A
    // the source in both cases.
    const std::string shown = source == destination ? source
                              : sending             ? source + " to " + destination
                                                    : destination + " from " + source;
    put_file_form_text(e, sending ? "Sending" : "Receiving", shown);
    result = sending ? put_file(source, destination, row.required, act, store)
                     : get_file(source, destination, row.required, act, store);
    const std::int32_t bytes = last_transfer_bytes(e.session);
    // A file that is not required and not found has result 0 by now, so it counts as done.
    if (result >= 0) {
      const byte_span s = e.hub_store_stat.record();
      const std::size_t files_at = sending ? sf::files_sent : sf::files_received;
      const std::size_t bytes_at = sending ? sf::bytes_sent : sf::bytes_received;
      put_i16(s, files_at, static_cast<std::int16_t>(get_i16(s, files_at) + 1));
      put_i32(s, bytes_at, get_i32(s, bytes_at) + bytes);
      e.hub_store_stat.show();
    }
    // The offset is added to successes as well: 0 becomes -16000, which log_entry turns back into
    // 0, while -52 becomes -16052 and is shown as a warning.
    if (sending)
      log_entry(act, store, kind_sent, result + offset, "%s to %s  Bytes: %ld", source.c_str(), destination.c_str(),
                static_cast<long>(bytes));
    else
      log_entry(act, store, kind_rcvd, result + offset, "%s from %s  Bytes: %ld", destination.c_str(),
                source.c_str(), static_cast<long>(bytes));
    if (result >= 0) {
      ++list.files_done;
      list.bytes_done += bytes;
    }
  }
  return result;
}

status_code send_file_list(int offset, std::string_view activity_id, std::string_view store_id) {
  return transfer_file_list(list_direction::send, offset, activity_id, store_id);
}

status_code receive_file_list(int offset, std::string_view activity_id, std::string_view store_id) {
  return transfer_file_list(list_direction::receive, offset, activity_id, store_id);
}

// Returns -54 for an unknown activity, the nonzero result of the wait if the start is not reached,
// or else the final status of the run. Tables, log, forms and routines are released here at the
// end; the two early returns come before the log and forms are opened and just close the tables.
status_code poll_activity(std::string_view activity_id) {
  poll_engine& e = require_engine();
  modem_line_state = -1;
  e.hub_act_stat.clear();
  if (records::db_find(activity_id, records::QVACTIVS) != 0) {
    records::db_close_all();
    return -54;
  }
  activity_run& a = e.activity;
  load_activity(a);
  const std::string act = text_of(a.id);
  // The wait comes before log_open, so a run that ends here leaves no entry in the activity's log.
  if (const status_code waited = wait_for_start(text_of(a.start_time)); waited != 0) {
    records::db_close_all();
    return waited;
  }

  // The result is not tested: without a log the run goes on and its entries are dropped.
  log_open(text_of(a.log_name));
  e.session_timeout = a.timeout;
  log_entry(act, "", kind_begin, 0, "Begin activity");
  int stores = 0;
  for (activity_row& row : a.rows) {
    // Clears what an earlier run left in the rows; a leftover 0 would make a row or a list look
    // done.
    row.call_status = row.send_status = row.receive_status = records::st_unknown;
    if (row.store_id[0] != '\0') ++stores;
  }
  const byte_span af = e.hub_act_stat.record();
  put_i16(af, hub_act_stat_at::stores, static_cast<std::int16_t>(stores));

  a.status = 0;
  start_results(a.results);
  put_field_text(af, hub_act_stat_at::start, clock_width, clock_now());
  put_field_text(af, hub_act_stat_at::activity_id, 6, act);
  timer_start(e.activity_timer, 0);
  screenkit::must_display_form(e.hub_file_stat.form, __LINE__, module);
  screenkit::must_display_form(e.hub_store_stat.form, __LINE__, module);
  screenkit::must_display_form(e.hub_act_stat.form, __LINE__, module);
  register_hub_routines();

  ActivityRun run(e, act);
  run.run_passes();
  a.status = run.final_status();

  end_results(a.results, act, a.status);
  // Written while the tables are still open, so it has to stay ahead of db_close_all. The status
  // carries no offset, so a failed activity ends with an error line, not a warning.
  write_results(act, "", a.results);
  log_entry(act, "", kind_end, a.status, "End Activity. Status = %s", records::status_text(a.status));
  log_close();
  records::db_close_all();
  kit::form_down(e.hub_file_stat.form);
  kit::form_down(e.hub_store_stat.form);
  kit::form_down(e.hub_act_stat.form);
  unregister_routines();
  return a.status;
}

}  // namespace qv::engine
