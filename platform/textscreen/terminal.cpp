#define NCURSES_WIDECHAR 1
#include "platform/textscreen/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
// What a fatal signal writes: attributes and colours off, the cursor shown, the alternate
// screen left (so the shell's screen comes back).
char g_reset[160] = {};
std::size_t g_reset_len = 0;

// Standard error, while it is the terminal the page is drawn on, is held in an anonymous file
// and written out once the shell's screen is back: a report written meanwhile (a fatal error
// on the way out) would be drawn over the page and vanish with the alternate screen.
int g_held_err = -1;   // the file that collects it
int g_saved_err = -1;  // the real standard error

constexpr int fatal_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_old_actions[sizeof fatal_signals / sizeof fatal_signals[0]];

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void hold_stderr() {
  struct stat out {}, err {};
  if (!::isatty(STDERR_FILENO) || ::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0 ||
      out.st_rdev != err.st_rdev)
    return;
  int held = ::memfd_create("qv-held-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  std::fflush(stderr);
  g_saved_err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_saved_err < 0 || ::dup2(held, STDERR_FILENO) < 0) {
    ::close(held);
    if (g_saved_err >= 0) ::close(g_saved_err);
    g_saved_err = -1;
    return;
  }
  g_held_err = held;
}

// Puts standard error back and writes out what it held. Async-signal-safe.
void release_stderr() {
  if (g_held_err < 0) return;
  const int held = g_held_err;
  g_held_err = -1;
  ::dup2(g_saved_err, STDERR_FILENO);
  ::close(g_saved_err);
  g_saved_err = -1;
  char buf[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(held, buf, sizeof buf, at)) > 0; at += n) write_all(STDERR_FILENO, buf, static_cast<std::size_t>(n));
  ::close(held);
}

// Gives the terminal back from a signal handler: only async-signal-safe calls.
void restore_from_signal() {
  write_all(STDOUT_FILENO, g_reset, g_reset_len);
  if (g_have_tio) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tio);
  release_stderr();
}

void on_fatal_signal(int sig) {
  restore_from_signal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void restore_signal_actions() {
  for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
    ::sigaction(fatal_signals[i], &g_old_actions[i], nullptr);
}

std::string cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

// The end of every way out but a signal: ncurses restores the attributes and colours, puts
// the cursor on the bottom line and leaves the alternate screen; then what standard error
// held is written below the shell's screen.
void end_curses() {
  std::fflush(stdout);
  endwin();
  std::fflush(stdout);
  release_stderr();
}

void on_exit() {
  if (g_live) end_curses();
}

// Shows what was drawn, then sets the terminal's attributes and colours back to its defaults:
// between updates it rests in them, so what the terminal fills on its own (the lines a resize
// adds, to the shell's screen too) is not painted in the page's last colour.
void update() {
  wrefresh(stdscr);
  vid_attr(A_NORMAL, 0, nullptr);
  std::fflush(stdout);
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
  if (!g_ran) std::atexit(on_exit);

  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    restore_signal_actions();
    return nullptr;
  }
  g_ran = true;

  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // we decode the sequences ourselves (key_decoder.h)
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);

  g_reset_len = 0;
  for (const char* name : {"sgr0", "op", "cnorm", "rmcup"}) append(cap(name));
  auto t = std::make_unique<Terminal>(Key{});
  if (has_colors() && start_color() == OK) {
    // Pair 0, in which the terminal rests between updates, is the terminal's own colours;
    // every cell of a page is drawn in a pair of its own.
    use_default_colors();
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
  update();  // onto the alternate screen
  hold_stderr();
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

bool Terminal::too_small() const { return LINES < page_rows || COLS < page_cols; }

void Terminal::show_too_small() {
  erase();
  std::string msg = "This program needs a terminal of at least 80 columns by 25 rows; this one is " +
                    std::to_string(COLS) + " by " + std::to_string(LINES) +
                    ". Please make the window larger.";
  // Broken at blanks where a word fits on the line.
  const std::size_t width = COLS > 0 ? static_cast<std::size_t>(COLS) : 1;
  std::size_t at = 0;
  for (int row = 0; at < msg.size() && row < LINES; ++row) {
    std::size_t len = std::min(width, msg.size() - at);
    if (at + len < msg.size()) {
      const std::size_t blank = msg.rfind(' ', at + len);
      if (blank != std::string::npos && blank > at) len = blank - at;
    }
    mvaddnstr(row, 0, msg.c_str() + at, static_cast<int>(len));
    at += len;
    while (at < msg.size() && msg[at] == ' ') ++at;
  }
  curs_set(0);
  update();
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
  update();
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
  if (resized_) {
    // The program is waiting for a key and will not present again: show its page in the
    // new size (or the message) now.
    resized_ = false;
    draw_wanted();
  }
  if (too_small()) {
    if (!small_shown_) show_too_small();
    // Keys typed at the message are not for the page, which cannot be seen.
    decoder_.delay_passed();
    while (decoder_.next()) {
    }
    return std::nullopt;
  }
  return decoder_.next();
}

}  // namespace qv::ts
