#include "ui/interactive_run.h"

#include <cstdio>

#include "ui/exit_status.h"
#include "ui/run_choice.h"

namespace qv::ui {

// The main menu is not part of this build yet: say so, and which runs there are.
void interactive_run(bool) {
  std::fprintf(stderr, "quorvane: the main menu is not built yet\n%s", quorvane_usage);
  exit_with_status(2);
}

}  // namespace qv::ui
