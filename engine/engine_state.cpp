/*
 * Keeps the single engine object in a function-local slot, which qvc_init fills and qvc_release
 * empties. Start-up reads the window and forms, then gives the transfer code its carrier and
 * keyboard hooks, so a running transfer calls back into this state. Code that can do without the
 * engine asks engine_state and checks for null; the rest goes through require_engine.
 */
#include "engine/engine_state.h"

#include <cstdio>
#include <cstdlib>

#include "link/transfer_hooks.h"
#include "platform/kit/kit_screen.h"
#include "screenkit/kit_calls.h"
#include "screenkit/library.h"

namespace qv::engine {
namespace {

constexpr const char* module = "qvcdemo";
constexpr const char* screen_library = "qvscreen.vvd";

std::unique_ptr<poll_engine>& engine_slot() {
  static std::unique_ptr<poll_engine> engine;
  return engine;
}

template <std::size_t Size>
void read_status_form(const char* name, status_form<Size>& f, screenkit::library& lib) {
  f.form = screenkit::must_read_form(name, f.buffer, nullptr, nullptr, lib, __LINE__, module);
}

}  // namespace

std::int16_t modem_in_use = 0;
std::int16_t modem_line_state = 0;

int qvc_init() {
  if (engine_slot()) return 0;
  auto e = std::make_unique<poll_engine>();
  auto lib = screenkit::must_open_library(screen_library, __LINE__, module);
  e->dialog = screenkit::must_read_window("dialog", nullptr, *lib, __LINE__, module);
  read_status_form("store_poll_stat", e->store_poll_stat, *lib);
  read_status_form("hub_file_stat", e->hub_file_stat, *lib);
  read_status_form("hub_store_stat", e->hub_store_stat, *lib);
  read_status_form("hub_act_stat", e->hub_act_stat, *lib);
  screenkit::dl_close(std::move(lib));
  // Only the pointer moves: the engine object stays where it is, so the record buffers bound to
  // the forms keep their addresses.
  engine_slot() = std::move(e);

  set_carrier_hook(carrier_ok);
  // Escape during a transfer comes from the screen kit's keyboard.
  set_key_hooks([] { return kit::key_ready() != 0; }, [] { return static_cast<int>(kit::key_wait()); });
  unregister_routines();
  return 0;
}

void qvc_release() {
  set_carrier_hook({});
  set_key_hooks({}, {});
  set_progress_hook({});
  set_status_hook({});
  engine_slot().reset();
}

poll_engine* engine_state() { return engine_slot().get(); }

poll_engine& require_engine() {
  if (!engine_slot()) {
    std::printf("Must call qvc_init\n");
    std::fflush(stdout);
    std::exit(1);
  }
  return *engine_slot();
}

int carrier_ok() {
  // A line state of -1 or 0 also answers 1, so the port is asked only once the line is marked up.
  if (modem_in_use == 0 || modem_line_state != 1) return 1;
  poll_engine* e = engine_state();
  if (e == nullptr || !e->port) return 0;
  return e->port->CarrierDetect();
}

}  // namespace qv::engine
