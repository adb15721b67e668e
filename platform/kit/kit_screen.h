// Starting and ending the screen kit, the whole screen, the hardware cursor, kit memory, keys
// and the tick clock.
//
// The kit draws into a text page and reads keys through the textscreen layer: on a real
// terminal by default, or on the devices a test gives it (a memory renderer, a scripted key
// queue, a manual tick clock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

#include "common/tick_clock.h"
#include "platform/kit/kit_types.h"
#include "platform/textscreen/renderer.h"
#include "platform/textscreen/text_page.h"

namespace qv::kit {

struct kit_devices {
  ts::TextPage* page = nullptr;       // null: a page of the kit's own
  ts::Renderer* renderer = nullptr;   // null: the terminal (renderer and keys come together)
  ts::KeyInput* keys = nullptr;       // null: the terminal
  TickClock* clock = nullptr;         // null: the system clock
  std::function<std::tm()> today;     // today's date (tm_year, tm_mon, tm_mday); empty: local date
  std::size_t memory_limit = 0;       // bytes the kit may hand out and build with; 0: 4 MiB
};

// Starts the kit on the terminal. 1, or 0 with kit_error set (ke_open when standard input and
// output are no terminal). A second start without a shutdown in between is refused.
int kit_startup();
// Starts the kit on the given devices (which must outlive the kit).
int kit_startup(const kit_devices& devices);
// Frees every window, form, table and block and gives the terminal back. Safe to call when
// the kit is not started.
void kit_shutdown();
bool kit_started();

// Clears the whole screen: every window is taken off it (they stay defined) and the page is
// blank in attribute 07h. After kit_shutdown it does nothing: the shell's screen is back.
void screen_restore();
// 3 (colour) or 7 (monochrome): the video mode found at start.
int current_video_mode();
// The adapter: 1 MDA, 2 CGA, 4 EGA, 16 VGA.
int adapter_type();
int screen_rows();     // 25
int screen_columns();  // 80
// The page the kit draws into, for code that writes it directly (the backdrop). Call
// screen_refresh() afterwards; cells under no window take what was written.
ts::TextPage* kit_page();
// Shows the page on the renderer now.
void screen_refresh();

// The hardware cursor. cursor_get gives 0, 0 when the kit is not started; cursor_set then does
// nothing.
void cursor_get(int& row, int& col);
void cursor_set(int row, int col);

// Memory: a zeroed block of `bytes` bytes, or null with kit_error 1 when the kit's budget is
// used up. mem_free takes only blocks from mem_get (anything else is ignored).
std::uint8_t* mem_get(std::uint16_t bytes);
void mem_free(void* block);

// Keys: key_wait waits for a key and returns its key code; key_ready says whether one is
// waiting (without taking it). Both show the screen first.
key_code key_wait();
int key_ready();

// The tick clock: the count since midnight, and a wait of `ticks` ticks (showing the screen).
std::uint32_t tick_count();
void tick_delay(int ticks);
using qv::ticks_between;

}  // namespace qv::kit
