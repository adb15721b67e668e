/*
 * Tries to load each listed program object from a compiled library and appends a diagnostic for
 * each failure; the caller takes an unchanged diags as success. If the kit does not start or the
 * library does not open, no object is tried, but one bad object does not stop the rest. The
 * library is closed before the kit shuts down.
 */
#include "tools/vvdc/load_check.h"

#include "common/tick_clock.h"
#include "platform/kit/kit.h"
#include "platform/textscreen/memory_renderer.h"
#include "platform/textscreen/scripted_keys.h"
#include "screenkit/library.h"
#include "screenkit/library_objects.h"
#include "tools/vvdc/program_objects.h"

namespace qv::vvdc {

using screenkit::ObjectKind;

void check_loads(const std::string& library_path, Diagnostics& diags) {
  ts::MemoryRenderer screen;
  ts::ScriptedKeys keys;
  ManualTickClock clock(0, 1);
  kit::kit_devices devices;
  // The kit is handed pointers to these locals, so they must stay alive until kit_shutdown.
  devices.renderer = &screen;
  devices.keys = &keys;
  devices.clock = &clock;
  if (!kit::kit_startup(devices)) {
    diags.push_back({0, "the screen kit does not start (kit error " + std::to_string(kit::kit_error) + ")"});
    return;
  }
  screenkit::set_library_locking(false);
  auto lib = screenkit::dl_open(library_path);
  if (!lib) {
    diags.push_back({0, "the compiled library does not open (kit error " + std::to_string(kit::kit_error) + ")"});
  } else {
    for (const auto& o : program_objects()) {
      const std::string what = std::string("object \"") + o.name + "\"";
      // Cleared for each object so a code left by an earlier one is not reported here.
      kit::kit_error = 0;
      if (o.kind == ObjectKind::window) {
        kit::window* w = screenkit::lib_read_window(o.name, nullptr, *lib);
        if (!w) diags.push_back({0, what + " does not load as a window (kit error " + std::to_string(kit::kit_error) + ")"});
        if (w) kit::win_remove(w);
        continue;
      }
      kit::form* f = o.kind == ObjectKind::menu ? screenkit::dl_mnget(o.name, 1, nullptr, *lib)
                                                : screenkit::lib_read_form(o.name, {}, nullptr, nullptr, *lib);
      if (!f) {
        diags.push_back({0, what + " does not load as a " + (o.kind == ObjectKind::menu ? "menu" : "data form") +
                                " (kit error " + std::to_string(kit::kit_error) + ")"});
        continue;
      }
      const std::size_t size = kit::form_record_size(f);
      // Menus skip this test. A form must match exactly: 82 bytes of fields against a buffer_size
      // of 80 is reported, and so is 78.
      if (o.kind == ObjectKind::form && size != static_cast<std::size_t>(o.buffer_size))
        diags.push_back({0, what + ": its fields take " + std::to_string(size) + " bytes, the program's record has " +
                                std::to_string(o.buffer_size)});
      kit::form_free(f);
    }
    screenkit::dl_close(std::move(lib));
  }
  kit::kit_shutdown();
}

}  // namespace qv::vvdc
