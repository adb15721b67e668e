/*
 * Loads the text that start-up hands to the kit. The help text is owned by a function-local static
 * and lent to the help window, while the choice file belongs to the caller.
 */
#include "screenkit/keyword_files.h"

#include "platform/kit/kit_help.h"
#include "platform/kit/kit_window.h"
#include "screenkit/kit_calls.h"

namespace qv::screenkit {

namespace {

// The help text read at start-up; the kit's help window reads it until the program ends.
std::unique_ptr<kit::memory_file>& help_text() {
  static std::unique_ptr<kit::memory_file> mf;
  return mf;
}

}  // namespace

kit::memory_file* help_load(const std::string& path, std::uint16_t rows) {
  auto mf = kit::memfile_define(rows, help_width);
  if (!mf || !kit::mf_rd(path, *mf)) return nullptr;
  // The move below leaves the object's address unchanged, so this raw pointer stays good. On a
  // second load the window is switched to the new text before the assignment destroys the old.
  kit::help_set_file(mf.get());
  help_text() = std::move(mf);
  return help_text().get();
}

kit::memory_file* load_help_text(const std::string& path) {
  kit::memory_file* mf = help_load(path, help_rows);
  if (mf) mf->set_options(mf->options() | kit::mf_scroll_past_end);
  // The title is set even when the load failed and `mf` is null.
  if (kit::window* w = kit::kit_help_window()) kit::win_set_title(w, " Help Information ", 3, kit::title_top_centre);
  return mf;
}

std::unique_ptr<kit::memory_file> load_choice_file(int line, const char* module, const std::string& path) {
  auto mf = must_define_memfile(choice_rows, choice_width, line, module);
  must_read_memfile(path, *mf, line, module);
  return mf;
}

}  // namespace qv::screenkit
