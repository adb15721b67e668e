// The polling engine's state, kept from start-up to exit: the run copies of the current store,
// file list and activity, the run's window and status forms with their timers, the serial port
// of the current call and the time-out of the session messages, with the session that uses
// them. Beside it, the line values of the current call and the carrier check that the ZMODEM
// transfers ask.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/run_copies.h"
#include "engine/status_forms.h"
#include "link/sec_timer.h"
#include "link/session.h"
#include "platform/kit/kit_window.h"
#include "platform/serial/serial_port.h"

namespace qv::engine {

struct poll_engine {
  store_call store;
  file_list_run file_list;
  activity_run activity;
  kit::window* dialog = nullptr;  // "dialog" from the screen library: loaded, never displayed
  std::unique_ptr<serial::SerialPort> port;  // the current call's port
  std::int32_t session_timeout = 30;  // seconds; the activity's timeout, 30 in store mode
  // The session messages of the current call, on `port` with `session_timeout`; the program's
  // folder stands for the drive.
  Session session{port, session_timeout, {}};

  store_poll_stat_form store_poll_stat;
  hub_file_stat_form hub_file_stat;
  hub_store_stat_form hub_store_stat;
  hub_act_stat_form hub_act_stat;

  // Started with duration 0 and read for their elapsed time.
  sec_timer activity_timer;
  sec_timer store_call_timer;
  sec_timer file_timer;
  sec_timer call_timer;  // store mode
};

// Makes the engine state once: reads the window "dialog" and the four status forms from
// "qvscreen.vvd" (a failing kit call ends the program), and registers the carrier check, the
// kit's keyboard and silent progress and status routines with the transfer engine. Later calls
// do nothing. Returns 0.
int qvc_init();
// Drops the engine state at the program's end (its forms belong to the kit, which frees them).
void qvc_release();

// The engine state, or null before qvc_init.
poll_engine* engine_state();
// The engine state for the engine's entries: before qvc_init, "Must call qvc_init" on standard
// output and the end of the program with exit code 1.
poll_engine& require_engine();

// The line of the current call: 1 over a modem, 0 on a direct cable.
extern std::int16_t modem_in_use;
// The modem line: -1 undetermined, 1 up, 0 hung up.
extern std::int16_t modem_line_state;

// Whether a transfer may still use the line: 1 on a direct cable or while the modem line is
// not up; else the carrier-detect result of the port (nonzero while carrier is present).
int carrier_ok();

}  // namespace qv::engine
