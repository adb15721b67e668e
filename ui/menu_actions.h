// The six actions of the main menu: the store, file-list and activity editors, the run dialog,
// this PC's line settings and the way out. Each editor loads its form on first use, runs it
// with its key table until Escape, and closes the tables it opened.
#pragma once

#include "platform/kit/kit_types.h"

namespace qv::ui {

int upd_store(kit::kit_call& c);
int upd_file_list(kit::kit_call& c);
int upd_act_list(kit::kit_call& c);
// The settings form; an accept (or Escape answered yes to "Save Changes") writes "qvsetup.cfg".
int store_setup(kit::kit_call& c);
// The run dialog; -53 when the tables cannot be opened, else 1 whatever the dialog's status.
int run_activity(kit::kit_call& c);
// Ends the main menu.
int exit_quorvane(kit::kit_call& c);

}  // namespace qv::ui
