/*
 * Answers the hub's calls in two nested loops: run waits for a call, and serve_commands reads its
 * messages and hands each known command to its handler. store_mode puts port, log, routines and
 * form in place around them and takes them down again. The handlers report through result_, which
 * serve_commands reads to decide whether the call goes on and run returns at the end. ended_ stops
 * both loops; leaving serve_commands without it leads back to waiting, unless the operator
 * aborted.
 */
#include "engine/store_mode.h"

#include <array>
#include <string>

#include "common/dos_names.h"
#include "common/yes_flag.h"
#include "engine/activity_log.h"
#include "engine/engine_state.h"
#include "engine/identity_word.h"
#include "link/file_offer.h"
#include "link/scom.h"
#include "link/sec_timer.h"
#include "link/session.h"
#include "link/session_args.h"
#include "link/session_frame.h"
#include "platform/kit/kit_form.h"
#include "platform/kit/kit_text.h"
#include "records/app_state.h"
#include "records/settings_file.h"
#include "screenkit/kit_calls.h"

namespace qv::engine {

using records::text_of;

namespace {

constexpr const char* module = "qvcdemo";
constexpr std::int32_t store_timeout = 30;
constexpr std::size_t id_width = 6;  // the call's ids: 5 characters and the NUL
constexpr status_code st_not_found = -52;

// One store-mode run: the port and form of the engine, the settings, and the current call.
class StoreMode {
 public:
  // A yes in `connect` means a direct line: modem_ is then false, no modem command is sent and the
  // carrier guard is set to 0.
  StoreMode(poll_engine& e, const records::setup_record& setup) : e_(e), modem_(!is_yes(setup.connect)) {}

  status_code run() {
    if (modem_) {
      modem_hangup(*e_.port);
      port_puts(*e_.port, "ATS0=1\r");  // answer on the first ring
      set_carrier_guard(1);
      modem_in_use = 1;
    } else {
      set_carrier_guard(0);
      modem_in_use = 0;
    }
    modem_line_state = 0;
    // The second test is needed for an abort that comes back as the result of a file command: that
    // path leaves serve_commands without setting ended_.
    while (!ended_ && result_ != records::st_user_abort) {
      wait_for_call();
      if (ended_ || !connected_) continue;
      serve_commands();
      if (modem_) {
        modem_hangup(*e_.port);
        port_puts(*e_.port, "ATS0=1\r");
        modem_line_state = 0;
      }
    }
    return result_;
  }

  const std::string& activity_id() const { return activity_; }
  const std::string& store_id() const { return store_; }

 private:
  byte_span form() { return e_.store_poll_stat.record(); }

  void show_text(std::string_view text) {
    put_field_text(form(), store_poll_stat_at::text, 47, text);
    e_.store_poll_stat.show();
  }

  void wait_for_call() {
    e_.store_poll_stat.clear();
    // The ids are cleared before each wait, so the closing log entry in store_mode carries them
    // only when the run ends within a call that sent "who".
    activity_.clear();
    store_.clear();
    show_text("Waiting for a connection...");
    connected_ = false;
    required_missing_ = false;
    const int r = wait_string(*e_.port, e_.session_timeout, "CONNECT");
    if (r == records::st_time_out) return;  // no call yet: wait again
    if (r < 0) {
      // An abort, or a port that no longer works: waiting again would only fail again.
      result_ = static_cast<status_code>(r);
      ended_ = true;
      return;
    }
    connected_ = true;
    if (modem_) modem_line_state = 1;
  }

  void serve_commands() {
    bool back_to_waiting = false;
    while (!ended_ && !back_to_waiting) {
      std::array<char, session_buffer_size> message{};
      const int r = receive_command(e_.session, message);
      // Silence gives up this call but not store mode: ended_ stays false, so run waits for the
      // next one.
      if (r == records::st_time_out) {
        result_ = records::st_time_out;
        log_entry("", "", kind_restart, records::st_time_out, "Restarting store mode.");
        return;
      }
      if (r < 0) {
        result_ = static_cast<status_code>(r);
        if (r == records::st_user_abort) ended_ = true;
        return;
      }
      result_ = static_cast<status_code>(r);
      std::array<char*, 10> tokens{};
      const std::size_t count = split_args(message.data(), tokens);
      // `count` may exceed the ten slots, so reads are bounded by what was stored: with 12 words
      // `stored` is 10 and word(10) is empty.
      const std::size_t stored = count < tokens.size() ? count : tokens.size();
      // A word the message lacks is empty.
      auto word = [&](std::size_t i) -> std::string_view { return i < stored ? tokens[i] : ""; };
      const std::string_view command = word(0);
      if (equal_nocase(command, "who")) {
        who(word(1), word(2), r);
      } else if (equal_nocase(command, "send")) {
        // A "send" of another length gets no reply; the next message is read. In "send A B Y 12 7"
        // the Y is word(3), the required flag, 12 the activity and 7 the store.
        if (count != 6) continue;
        send(word(1), word(2), word(4), word(5));
        // This must follow the transfer, since it judges the result_ that the transfer has just
        // set.
        after_file(word(3));
      } else if (equal_nocase(command, "recv")) {
        recv(word(1), word(2), word(4), word(5));
        after_file(word(3));
      } else if (equal_nocase(command, "end_session")) {
        if (required_missing_)
          back_to_waiting = true;
        else
          ended_ = true;
      } else if (equal_nocase(command, "restart")) {
        result_ = 0;
        log_entry("", "", kind_restart, 0, "Restarting store mode.");
        back_to_waiting = true;
      }
      // A missing file (-52) does not break the call, so the next command is read; another
      // failure, such as -51 from a file exchange, drops it and goes back to waiting.
      if (result_ < 0 && result_ != st_not_found) back_to_waiting = true;
    }
  }

  // Here the store id comes before the activity id, the reverse of the file commands. A failed
  // "iam" leaves a negative result_, on which serve_commands gives up the call.
  void who(std::string_view store, std::string_view activity, int received) {
    show_text("Connecting...");
    // Ids are cut to 5 characters to leave room for the NUL: "1234567" is kept as "12345".
    activity_ = std::string(activity.substr(0, id_width - 1));
    store_ = std::string(store.substr(0, id_width - 1));
    log_entry("", "", kind_connect, received, "to hub");
    result_ = static_cast<status_code>(send_command(e_.session, "iam", {identity_word()}));
    // Clearing removes "Connecting..." as well, so it has to come before the fields of the new
    // call are filled in.
    e_.store_poll_stat.clear();
    put_field_text(form(), store_poll_stat_at::store_id, id_width, store_);
    put_field_text(form(), store_poll_stat_at::call_start, 9, kit::time_now_text("HH:MM:SS"));
    timer_start(e_.call_timer, 0);
    e_.store_poll_stat.show();
  }

  void show_file(std::string_view activity, const char* action, const std::string& text) {
    // Both fields are written first because show_text, called last, is what puts the form on the
    // screen.
    put_field_text(form(), store_poll_stat_at::activity_id, id_width, activity);
    put_field_text(form(), store_poll_stat_at::action, 10, action);
    show_text(text);
  }

  void send(std::string_view source, std::string_view destination, std::string_view activity, std::string_view store) {
    // The copies supply the terminated strings that the log's %s needs; a string_view does not
    // promise a NUL.
    const std::string src(source), dst(destination);
    show_file(activity, "SENDING", src + " to " + dst);
    result_ = offer_file(e_.session, src, dst);
    log_entry(activity, store, kind_sent, result_, "%s to %s  Bytes: %ld", src.c_str(), dst.c_str(),
              static_cast<long>(last_transfer_bytes(e_.session)));
  }

  void recv(std::string_view source, std::string_view destination, std::string_view activity, std::string_view store) {
    // These names serve only the form and the log. The name the file is stored under comes from
    // the offer that accept_file reads.
    const std::string src(source), dst(destination);
    show_file(activity, "RECEIVING", dst + " from " + src);
    result_ = accept_file(e_.session);
    log_entry(activity, store, kind_rcvd, result_, "%s  Bytes: %ld", dst.c_str(),
              static_cast<long>(last_transfer_bytes(e_.session)));
  }

  // A required file that is not here lets the call go on, but the hub's "end_session" then
  // brings store mode back to waiting for its next call.
  void after_file(std::string_view required) {
    // The empty test must come first: a "recv" with too few words gives an empty flag, which has
    // no required[0].
    if (!required.empty() && is_yes(required[0]) && result_ == st_not_found) {
      required_missing_ = true;
      result_ = 0;
    }
  }

  poll_engine& e_;
  const bool modem_;
  // Each message received overwrites this, so an earlier failure lasts only until the next
  // command.
  status_code result_ = 0;
  bool ended_ = false;
  bool connected_ = false;
  // Belongs to one call: set by after_file, read at "end_session" and cleared when the next wait
  // begins.
  bool required_missing_ = false;
  std::string activity_, store_;
};

}  // namespace

status_code store_mode(std::string_view log_name) {
  poll_engine& e = require_engine();
  records::read_setup();
  const records::setup_record setup = records::setup_record::decode(records::app().settings);
  const std::string port = text_of(setup.port);
  // The settings hold data and stop bits as digit characters; subtracting '0' turns '8' into 8.
  if (open_session_port(e.session, port, setup.baud_rate, setup.data_bits - '0', setup.parity,
                        setup.stop_bits - '0') != 0) {
    // No log is open yet: the entry goes nowhere, as at the hub before its log.
    log_entry("", "", kind_end, -34, "Opening port %s", port.c_str());
    // Log, routines and form are not set up yet, so the port is all there is to give back.
    port_close(*e.port);
    return -34;
  }
  e.session_timeout = store_timeout;
  log_open(log_name.empty() ? text_of(setup.log_name) : std::string(log_name));
  register_store_routines();
  screenkit::must_display_form(e.store_poll_stat.form, __LINE__, module);
  log_entry("", "", kind_begin, 0, "Waiting for connect.");

  StoreMode mode(e, setup);
  const status_code result = mode.run();

  // The ids are read from `mode` after the run, and the entry must be written before log_close.
  log_entry(mode.activity_id(), mode.store_id(), kind_end, result, "End session");
  log_close();
  port_close(*e.port);
  kit::form_down(e.store_poll_stat.form);
  unregister_routines();
  return result;
}

}  // namespace qv::engine
