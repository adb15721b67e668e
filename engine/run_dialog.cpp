#include "engine/run_dialog.h"

#include <string>

#include "common/bytes.h"
#include "common/yes_flag.h"
#include "engine/activity_run.h"
#include "engine/engine_state.h"
#include "engine/store_mode.h"
#include "platform/kit/kit_events.h"
#include "platform/kit/kit_form.h"
#include "platform/kit/kit_window.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/form_buffers.h"
#include "records/table_operations.h"
#include "screenkit/kit_calls.h"

namespace qv::engine {

std::int16_t store_mode_wanted = 0;

namespace {

constexpr const char* module = "qvcdemo";
constexpr status_code tables_failed = -53, activity_not_on_file = -54;
constexpr std::size_t shown_name = 25;  // the name field of "run_activity"

// F8 of the form-level key table chooses store mode while the dialog's first form runs; the
// binding found before is back on every way out of it.
class store_mode_binding {
 public:
  store_mode_binding()
      : table_(kit::evt_kit_table(kit::kit_table::form)), before_(kit::evt_key_find(table_, kit::kc_f8)) {
    kit::evt_key_bind(table_, kit::kc_f8, store_mode_key);
  }
  ~store_mode_binding() { kit::evt_key_bind(table_, kit::kc_f8, before_); }
  store_mode_binding(const store_mode_binding&) = delete;
  store_mode_binding& operator=(const store_mode_binding&) = delete;

 private:
  kit::event_table* table_;
  kit::kit_function before_;
};

// Runs work with the main menu off the screen, then shows the menu again at its current item.
template <class Work>
status_code with_menu_hidden(Work work) {
  records::app_state& a = records::app();
  kit::win_hide(a.menu_window);
  const status_code status = work();
  screenkit::must_show_window(a.menu_window, __LINE__, module);
  kit::form_show_current(a.main_menu);
  return status;
}

}  // namespace

int store_mode_key(kit::kit_call& c) {
  store_mode_wanted = 1;
  // The id typed so far is not asked about: the operator chose store mode instead.
  kit::form_set_kit_flags(c.frm, kit::kf_unchecked, true);
  kit::form_set_event(c.frm, kit::ev_accept);
  return 1;
}

status_code run_dialog() {
  if (records::db_open_all() != 0) return tables_failed;
  records::app_state& a = records::app();
  store_mode_wanted = 0;
  kit::event_code ended = 0;
  {
    store_mode_binding f8;
    screenkit::must_show_window(a.run_act_key_hel, __LINE__, module);
    ended = screenkit::must_run_form(0, a.run_activity_form, __LINE__, module);
    kit::win_hide(a.run_act_key_hel);
  }
  if (ended == kit::ev_escape) return 0;
  if (store_mode_wanted) return with_menu_hidden([] { return store_mode(""); });

  namespace at = records::run_activity_form_at;
  screenkit::must_display_form(a.run_activity_form, __LINE__, module);
  const std::string id = get_text(a.run_activity_buffer, at::id, at::name - at::id);
  if (records::db_find(id, records::QVACTIVS) != 0) {
    records::db_close_all();
    kit::form_down(a.run_activity_form);
    return activity_not_on_file;
  }
  poll_engine& engine = require_engine();
  load_activity(engine.activity);
  put_text(a.run_activity_buffer, at::name, at::end - at::name,
           records::text_of(engine.activity.name).substr(0, shown_name));
  kit::form_show_data(a.run_activity_form);

  const kit::event_code answered = screenkit::must_run_form(0, a.about_to_poll_form, __LINE__, module);
  kit::form_down(a.run_activity_form);
  if (answered == kit::ev_escape || !is_yes(static_cast<char>(a.about_to_poll_buffer[0]))) return 0;
  return with_menu_hidden([&] { return poll_activity(id); });
}

}  // namespace qv::engine
