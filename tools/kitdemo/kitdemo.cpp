// A small screen-kit program: a window, a form of two fields and a result box, for trying
// the kit by hand and for the end-to-end test that drives it in a terminal.
#include <cstdio>
#include <string>

#include "common/command_line.h"
#include "platform/kit/kit.h"
#include "screenkit/kit_calls.h"
#include "screenkit/screen_fatal.h"

using namespace qv::kit;

namespace {

constexpr char usage[] =
    "usage: qv_kitdemo [--fatal]\n"
    "  A window with a form of two fields: F10 (or Enter on the last field) accepts, Esc\n"
    "  leaves, F1 shows help.\n"
    "  --fatal  end at once as a failed screen call ends a program: the error window, then the\n"
    "           report on standard error below the shell's screen, exit code 1\n";

// A library that cannot be there, for --fatal.
constexpr char missing_library[] = "/dev/null/kitdemo.vvd";

}  // namespace

int main(int argc, char** argv) {
  qv::CommandLine cl(argc, argv, "qv_kitdemo", usage);
  bool fatal = false;
  while (cl.next()) {
    if (cl.is("--fatal")) fatal = true;
    else cl.unknown();
  }
  // Nothing may be drawn before this succeeds, and on failure the message can go straight to
  // standard error.
  if (!kit_startup()) {
    std::fprintf(stderr, "qv_kitdemo: needs a terminal on standard input and output (kit error %d)\n", kit_error);
    return 1;
  }
  qv::ts::TextPage* page = kit_page();
  // The background is written to the page itself, cell by cell over 25 rows of 80, and then
  // brought to the screen by the refresh.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) page->put(r, c, qv::ts::Cell{176, 0x31});
  screen_refresh();

  if (fatal) {
    // The error window has to be defined before the call that fails. /dev/null is not a folder, so
    // no path below it can be opened.
    qv::screenkit::define_error_window(__LINE__, "kitdemo");
    qv::screenkit::must_open_library(missing_library, __LINE__, "kitdemo");
  }

  window* title = win_define(0, 0, 1, 80, 0x02, nullptr);
  win_show(title);
  win_put_text_at(title, 0, 7, "Kit demo 1.0");

  // At 50 columns wide, starting at column 15 leaves 15 columns on either side of an 80-column
  // screen.
  form* f = form_create(form_kind::data, 6, 15, 8, 50, 0x1F, border_style(2), 0, 0);
  win_set_title(form_window(f), " Kit demo ", 0x1E, title_top_centre);
  win_set_shadow(form_window(f), 0, 0x08, 6);
  item_create_text(f, 1, 2, "Name:", 0);
  item* name = item_create_field(f, 1, 12, "XXXXXXXXXXXXXXXXXXXX", ft_text);
  item_set_help(name, "Type any name, then Tab.");
  item_create_text(f, 3, 2, "Number:", 0);
  item* number = item_create_field(f, 3, 12, "#####", ft_int);
  // The picture has room for five digits, but the range holds the value to 0 to 999.
  field_set_range(number, "0", "999");
  item_create_text(f, 5, 2, "F10 accepts, Esc leaves, F1 help", 0x17);
  std::string result;
  std::uint8_t record[23] = {};
  // The buffer has to stay alive while the form runs. Its bytes are not read here: the result
  // comes from the fields themselves.
  bind_record_buffer(f, record);
  event_code e = form_run(0, f);
  // Every event other than ev_accept is reported as leaving with Escape.
  if (e == ev_accept) result = "name=" + field_get_text(name) + " number=" + field_get_text(number);
  else result = "left with Escape";

  window* box = win_define(-1, -1, 4, 40, 0x70, border_style(1));
  win_set_shadow(box, 0, 0x08, 6);
  win_show(box);
  win_put_text_at(box, 0, -1, result);
  win_put_text_at(box, 1, -1, "Press any key ...");
  // Keeps the result box on screen until a key is pressed, since the next call takes the kit's
  // screen away.
  key_wait();
  screen_restore();
  kit_shutdown();
  // Printed only after the screen is restored and the kit shut down, so the line lands in the
  // shell's normal output. The exit code is 0 for Escape too.
  std::printf("kitdemo: %s\n", result.c_str());
  return 0;
}
