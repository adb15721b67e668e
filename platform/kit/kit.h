// The screen kit: windows, data forms and menus, event tables, scrolling regions, choice
// lists and the help window, with time, date and text helpers, drawn into the text page of
// platform/textscreen. Include this header for all of it.
#pragma once

#include "platform/kit/kit_error.h"
#include "platform/kit/kit_events.h"
#include "platform/kit/kit_form.h"
#include "platform/kit/kit_help.h"
#include "platform/kit/kit_screen.h"
#include "platform/kit/kit_text.h"
#include "platform/kit/kit_types.h"
#include "platform/kit/kit_window.h"
