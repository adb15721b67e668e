#define NCURSES_WIDECHAR 1
#include "platform/textscreen/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ncurses.h>
// term.h defines short macros (lines, columns, ...); it comes last and is used only through
// tigetstr.
#include <term.h>

#include "platform/textscreen/cp437.h"

namespace qv::ts {

namespace {

Terminal* g_live = nullptr;       // the one open terminal
SCREEN* g_screen = nullptr;
bool g_ran = false;               // a terminal was open in this process
struct termios g_saved_tio {};
bool g_have_tio = false;
char g_reset[128] = {};           // written by the signal handler: attributes off, cursor on
std::size_t g_reset_len = 0;

constexpr int fatal_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_old_actions[sizeof fatal_signals / sizeof fatal_signals[0]];

// Gives the terminal back from a signal handler: only async-signal-safe calls.
void restore_from_signal() {
  if (g_reset_len) {
    ssize_t n = ::write(STDOUT_FILENO, g_reset, g_reset_len);
    (void)n;
  }
  if (g_have_tio) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tio);
}

// Set when the program goes on after a stop (Ctrl-Z, then fg): ncurses entered the alternate
// screen again as it resumed, so the next poll leaves it.
volatile sig_atomic_t g_resumed = 0;
struct sigaction g_old_cont {};
void on_continue(int) { g_resumed = 1; }

void on_fatal_signal(int sig) {
  restore_from_signal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void restore_signal_actions() {
  for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
    ::sigaction(fatal_signals[i], &g_old_actions[i], nullptr);
  ::sigaction(SIGCONT, &g_old_cont, nullptr);
}

// The terminal's own strings for entering and leaving the alternate screen ("" when it has
// none), read once the terminal is known.
std::string g_enter_alt, g_leave_alt;
std::string g_to_bottom;  // the cursor to the start of the bottom line

std::string cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

void write_out(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// ncurses switches to the alternate screen on its first refresh and back at endwin, and it
// has no switch to stop that. We draw on the normal screen, as the PC did, so that the last
// screen (a fatal report above all) stays visible after the program ends: leave the
// alternate screen as soon as it was entered, and enter it again just before endwin, whose
// switch back then lands on the normal screen with what was drawn on it, the cursor on the
// bottom line as endwin leaves it.
void leave_alternate_screen() {
  std::fflush(stdout);
  write_out(g_leave_alt);
  clearok(curscr, TRUE);  // the normal screen holds other text: paint everything next time
}
void end_curses() {
  std::fflush(stdout);
  if (!g_enter_alt.empty()) write_out(g_to_bottom + g_enter_alt);
  endwin();
}

void on_exit() {
  if (g_live) end_curses();
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// PC colour number to curses colour number.
constexpr short pc_to_curses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void append(const std::string& s) {
  if (g_reset_len + s.size() >= sizeof g_reset) return;
  std::memcpy(g_reset + g_reset_len, s.data(), s.size());
  g_reset_len += s.size();
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open() {
  if (g_live || !::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
  std::setlocale(LC_CTYPE, "");
  if (::tcgetattr(STDIN_FILENO, &g_saved_tio) == 0) g_have_tio = true;

  // Our handlers go in before ncurses starts, so it leaves them alone.
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
    ::sigaction(fatal_signals[i], &sa, &g_old_actions[i]);
  struct sigaction cont {};
  cont.sa_handler = on_continue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &cont, &g_old_cont);
  if (!g_ran) std::atexit(on_exit);

  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    restore_signal_actions();
    return nullptr;
  }
  g_ran = true;
  g_enter_alt = cap("smcup");
  g_leave_alt = cap("rmcup");
  if (g_enter_alt.empty() || g_leave_alt.empty()) g_enter_alt.clear(), g_leave_alt.clear();

  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // we decode the sequences ourselves (key_decoder.h)
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);

  // What a fatal signal writes: attributes off, the cursor shown and put where endwin puts
  // it (the bottom line), so that the shell writes below the program's last screen.
  g_reset_len = 0;
  append(cap("sgr0"));
  append(cap("cnorm"));
  const std::string cup = cap("cup");
  const char* bottom = cup.empty() ? nullptr : tiparm(cup.c_str(), LINES - 1, 0);
  g_to_bottom = bottom ? bottom : "";
  append(g_to_bottom);

  auto t = std::make_unique<Terminal>(Key{});
  if (has_colors() && start_color() == OK) {
    t->colors_ = true;
    t->sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (short bg = 0; bg < 8; ++bg) {
      for (short fg = 0; fg < (t->sixteen_ ? 16 : 8); ++fg) {
        short pair = static_cast<short>(t->sixteen_ ? bg * 16 + fg + 1 : bg * 8 + fg + 1);
        short cfg = static_cast<short>(pc_to_curses[fg & 7] + (fg & 8));
        init_pair(pair, cfg, pc_to_curses[bg]);
      }
    }
  }
  clear();
  refresh();
  leave_alternate_screen();
  g_live = t.get();
  return t;
}

Terminal::~Terminal() {
  if (g_live != this) return;
  curs_set(1);
  end_curses();
  if (g_screen) delscreen(g_screen);
  g_screen = nullptr;
  g_live = nullptr;
  restore_signal_actions();
  if (g_have_tio) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tio);
  std::fflush(stdout);
}

void Terminal::clear_after_close() {
  if (g_live || !g_ran || !::isatty(STDOUT_FILENO)) return;
  std::fputs("\x1b[H\x1b[2J", stdout);
  std::fflush(stdout);
}

bool Terminal::too_small() const { return LINES < page_rows || COLS < page_cols; }

void Terminal::show_too_small() {
  erase();
  std::string msg = "This program needs a terminal of at least 80 columns by 25 rows; this one is " +
                    std::to_string(COLS) + " by " + std::to_string(LINES) +
                    ". Please make the window larger.";
  int width = COLS > 0 ? COLS : 1;
  int row = 0;
  for (std::size_t at = 0; at < msg.size() && row < LINES; at += static_cast<std::size_t>(width), ++row)
    mvaddnstr(row, 0, msg.c_str() + at, width);
  curs_set(0);
  refresh();
  small_shown_ = true;
  shown_valid_ = false;
}

void Terminal::draw_cell(int row, int col, Cell c, VideoMode mode) {
  attr_t a = A_NORMAL;
  short pair = 0;
  char32_t u = cp437_to_unicode(c.ch);
  if (mode == VideoMode::mono80) {
    std::uint8_t at = c.attr;
    if ((at & 0x77) == 0) u = U' ';  // invisible
    else if ((at & 0x77) == 0x70) a |= A_REVERSE;
    else if ((at & 0x07) == 0x01) a |= A_UNDERLINE;
    if (at & 0x08) a |= A_BOLD;
    if (at & 0x80) a |= A_BLINK;
    if (colors_) pair = 7 + 1;  // grey on black, in either table of pairs
  } else if (colors_) {
    int fg = c.attr & 0x0F;
    int bg = (c.attr >> 4) & 0x07;
    if (sixteen_) {
      pair = static_cast<short>(bg * 16 + fg + 1);
    } else {
      pair = static_cast<short>(bg * 8 + (fg & 7) + 1);
      if (fg & 8) a |= A_BOLD;
    }
    if (c.attr & 0x80) a |= A_BLINK;
  } else {
    if ((c.attr & 0x70) != 0) a |= A_REVERSE;
    if (c.attr & 0x08) a |= A_BOLD;
  }
  wchar_t wc[2] = {static_cast<wchar_t>(u), 0};
  cchar_t cc;
  setcchar(&cc, wc, a, pair, nullptr);
  mvadd_wch(row, col, &cc);
}

void Terminal::present(const TextPage& page) {
  for (int r = 0; r < page_rows; ++r)
    for (int c = 0; c < page_cols; ++c) wanted_.cells[static_cast<std::size_t>(r * page_cols + c)] = page.at(r, c);
  wanted_.mode = page.mode();
  wanted_.shape = page.cursor_shape();
  wanted_.cursor_row = page.cursor_row();
  wanted_.cursor_col = page.cursor_col();
  wanted_.valid = true;
  draw_wanted();
}

void Terminal::draw_wanted() {
  if (too_small()) {
    if (!small_shown_) show_too_small();
    return;
  }
  if (!wanted_.valid) return;
  if (shown_mode_ != wanted_.mode) shown_valid_ = false;
  if (small_shown_ || !shown_valid_) erase();  // the message, or what a resize left
  small_shown_ = false;
  shown_mode_ = wanted_.mode;
  for (int r = 0; r < page_rows; ++r) {
    for (int c = 0; c < page_cols; ++c) {
      const Cell cell = wanted_.cells[static_cast<std::size_t>(r * page_cols + c)];
      Cell& was = shown_[static_cast<std::size_t>(r * page_cols + c)];
      if (shown_valid_ && was == cell) continue;
      draw_cell(r, c, cell, wanted_.mode);
      was = cell;
    }
  }
  shown_valid_ = true;
  int row = wanted_.cursor_row, col = wanted_.cursor_col;
  bool off_page = row < 0 || row >= page_rows || col < 0 || col >= page_cols;
  if (wanted_.shape.hidden() || off_page) {
    curs_set(0);
  } else {
    curs_set(wanted_.shape.start <= 2 ? 2 : 1);
    move(row, col);
  }
  refresh();
}

void Terminal::beep() { ::beep(); }

void Terminal::read_input() {
  for (;;) {
    int ch = getch();
    if (ch == ERR) break;
    if (ch == KEY_RESIZE) {
      shown_valid_ = false;
      small_shown_ = false;
      resized_ = true;
      continue;
    }
    if (ch < 0 || ch > 255) continue;
    decoder_.feed(static_cast<std::uint8_t>(ch));
    last_byte_ms_ = now_ms();
  }
  if (decoder_.pending() && now_ms() - last_byte_ms_ >= escape_delay_ms) decoder_.delay_passed();
}

std::optional<std::uint16_t> Terminal::poll_key() {
  read_input();
  if (g_resumed) {
    g_resumed = 0;
    leave_alternate_screen();
    shown_valid_ = false;
    resized_ = true;  // shown again below
  }
  if (resized_) {
    // The program is waiting for a key and will not present again: show its page in the
    // new size (or the message) now.
    resized_ = false;
    draw_wanted();
  }
  if (too_small()) {
    if (!small_shown_) show_too_small();
    return std::nullopt;  // keys wait until the page can be seen
  }
  return decoder_.next();
}

}  // namespace qv::ts
