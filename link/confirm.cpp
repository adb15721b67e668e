#include "link/confirm.h"

#include "link/sec_timer.h"
#include "platform/kit/kit_screen.h"
#include "platform/kit/kit_window.h"
#include "screenkit/kit_calls.h"

namespace qv {
namespace {

constexpr int escape_key = 27;
constexpr int solid_blocks = 3;  // the kit's border style of solid blocks
constexpr const char* module = "confirm";

}  // namespace

std::int16_t confirm_abort() {
  kit::window* w = screenkit::must_define_window(11, 28, 3, 24, 0x18,
                                                 kit::border_style(solid_blocks), __LINE__, module);
  kit::win_set_shadow(w, 0, 0x17, 6);
  screenkit::must_show_window(w, __LINE__, module);
  kit::win_printf(w, "%s", "     Abort (y/n)?");
  sec_timer t;
  timer_start(t, 2);
  int answer = -1;
  while (answer < 0) {
    if (kit::key_ready() != 0) {
      // Bit 5 folds lower case onto upper case; it is the only bit cleared, so an extended
      // key (256 and above) stays out of reach of "Y" and "N".
      int k = kit::key_wait() & ~0x20;
      if (k == 'N') answer = 0;
      if (k == 'Y') answer = 1;
    } else if (timer_expired(t) != 0) {
      answer = 0;
    } else {
      link_clock().idle();
    }
  }
  kit::win_hide(w);
  kit::win_remove(w);
  return static_cast<std::int16_t>(answer);
}

KeyCheck check_abort_key() {
  if (kit::key_ready() == 0) return KeyCheck::none;
  if (kit::key_wait() == escape_key && confirm_abort() == 1) return KeyCheck::abort;
  return KeyCheck::dropped;
}

}  // namespace qv
