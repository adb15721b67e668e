// The kit's help window: the help text of the item the operator is on.
//
// F1 (and Alt-F1 for the window's other place, at the top of the screen instead of the
// bottom) opens it. The text comes from the help keyword of the current item: a keyword that
// begins with "*" names a block of the help memory file, any other keyword is itself the
// text. An item without a keyword, or whose block is not in the file, passes the request on:
// a region cell to its region, an item to its form, a sub-menu to the menu that called it;
// past the outermost the kit shows its own default text. Forms, regions and menus without a
// keyword carry "*DATA HELP", "*SCROLL HELP" or "*MENU HELP".
#pragma once

#include <string_view>

#include "platform/kit/kit_types.h"

namespace qv::kit {

// The memory file the help window reads (null: none, only plain keywords show).
int help_set_file(memory_file* mf);
memory_file* help_file();
// The help window, for its title and attributes.
window* kit_help_window();
// Shows the help for the moment's item (or form) and runs the help window until it is
// closed; `other_place` starts it in its other place. Returns the event that closed it.
event_code help_run(kit_call& c, bool other_place);
// The text the kit shows when no help is found.
inline constexpr std::string_view help_default_text = "No help is available here.";

}  // namespace qv::kit
