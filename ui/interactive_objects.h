// What the interactive run loads before its menu: the help text and choice lists, the settings,
// and from the screen library the main menu with the windows and forms that the menu's actions
// use at once (the three record editors load theirs on first use). Every object goes into the
// application state.
#pragma once

namespace qv::ui {

// Loads them (a failing kit call ends the program), with "Loading - Please wait" on the screen
// meanwhile.
void load_interactive_objects();
// Frees what the run loaded: the main menu, the forms that are loaded among "stores",
// "file_list", "act_list", "run_activity" and "set_up", and the choice lists.
void free_interactive_objects();

}  // namespace qv::ui
