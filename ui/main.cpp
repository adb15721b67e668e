// quorvane, the store-polling program: its entry. Start-up is shared by every run; the first
// argument then chooses store mode, the key rebuild, a batch run or the main menu.
#include <cstdio>
#include <string_view>

#include "ui/interactive_run.h"
#include "ui/run_choice.h"
#include "ui/start_up.h"
#include "ui/unattended_runs.h"

int main(int argc, char** argv) {
  using namespace qv::ui;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(quorvane_usage, stdout);
    return 0;
  }
  const run_choice choice = choose_run(argc, argv);
  const started start = start_up();
  switch (choice.kind) {
    case run_kind::store_mode:
      run_store_mode(choice.argument);
    case run_kind::rebuild:
      run_rebuild();
    case run_kind::batch:
      run_batch(choice.argument, start.database_failed);
    case run_kind::interactive:
      break;
  }
  interactive_run(start);
}
