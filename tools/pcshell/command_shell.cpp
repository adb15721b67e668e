/*
 * Interprets command lines for a simulated PC, either typed at its prompt or handed to run_line
 * directly. run_line splits off the first word, tries the built-in commands and otherwise starts a
 * program by that name. Output goes through print, one DOS call per character, so it takes the
 * same path as a program's own. The buffer allocated in the constructor is used by prompt_and_run
 * for each typed line. Apart from EXIT, a command that fails prints a message and the shell
 * carries on.
 */
#include "tools/pcshell/command_shell.h"

#include <cstdio>
#include <map>

#include "common/dos_names.h"
#include "common/tick_clock.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_drive.h"
#include "platform/pc/dos_errors.h"
#include "platform/pc/dos_memory.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"
#include "platform/pc/program_loader.h"
#include "platform/textscreen/text_page.h"
#include "tools/pcshell/chords.h"
#include "tools/pcshell/dir_listing.h"

namespace qv::pcshell {

namespace {

// The capacity given to DOS counts the closing carriage return, so 126 characters can be typed.
constexpr std::uint8_t line_max = 127;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The result is cut at 159 characters. Arguments reach snprintf unchanged, so their types must fit
// the format, and strings must be passed as C strings.
std::string format(const char* fmt, auto... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

CommandShell::CommandShell(pc::Machine& m) : m_(m) {
  pc::Registers in;
  // Function 48h allocates 10h paragraphs, 256 bytes, and returns their segment in AX. The input
  // area needs 2 + 127 = 129 of them.
  in.ax = 0x4800;
  in.bx = 0x10;
  buffer_ = m_.call(0x21, in).ax;
}

void CommandShell::print(std::string_view text) {
  for (char c : text) {
    pc::Registers in;
    in.ax = 0x0200;
    if (c == '\n') {
      in.dx = '\r';
      m_.call(0x21, in);
    }
    // The cast to an unsigned byte keeps characters above 7Fh from being sign-extended into DH.
    in.dx = static_cast<std::uint8_t>(c);
    m_.call(0x21, in);
  }
}

void CommandShell::prompt() {
  // The folder is asked for at each prompt, so a change made by a program shows at once.
  print("C:\\" + m_.dos().drive().current_folder() + ">");
}

void CommandShell::echo(std::string_view line) {
  prompt();
  print(line);
  print("\n");
}

bool CommandShell::prompt_and_run() {
  prompt();
  pc::Memory& mem = m_.memory();
  // The input area starts with the capacity, which must be set before the call. DOS fills in the
  // length at offset 1 and the text from offset 2.
  mem.write8(pc::linear(buffer_, 0), line_max);
  pc::Registers in;
  in.ax = 0x0A00;
  in.ds = buffer_;
  in.dx = 0;
  m_.call(0x21, in);
  print("\n");
  // The length DOS returns leaves out the carriage return, so the string is just what was typed.
  std::string line = mem.read_string(pc::linear(buffer_, 2), mem.read8(pc::linear(buffer_, 1)));
  return run_line(line);
}

bool CommandShell::run_line(std::string_view line) {
  line = trim(line);
  if (line.empty()) return true;
  auto cut = line.find_first_of(" \t");
  std::string_view word = line.substr(0, cut);
  // The rest keeps its leading blank, so "prog -u" passes " -u" on as the tail. The built-in
  // commands skip or trim it themselves.
  std::string_view rest = cut == std::string_view::npos ? std::string_view{} : line.substr(cut);
  std::string cmd = upper_ascii(word);
  if (cmd == "EXIT") return false;
  // Built-in names are tested before programs, so a program with one of these names cannot be
  // started from here. The comparison uses the upper-cased copy, while run_program gets the word
  // as typed.
  if (cmd == "MEM") mem();
  else if (cmd == "DIR") dir(rest);
  else if (cmd == "KEY") key(rest);
  else if (cmd == "WAIT") wait(rest);
  else if (cmd == "TIME") time(rest);
  else if (cmd == "HELP") help();
  else run_program(word, rest);
  return true;
}

void CommandShell::run_program(std::string_view name, std::string_view tail) {
  // Function 03h of INT 10h returns the cursor row in DH and the column in DL. It is read before
  // the program runs, to have a place to go back to.
  pc::Registers where;
  where.ax = 0x0300;
  where = m_.call(0x10, where);
  auto result = m_.programs().exec(name, tail);
  // A resident may hide the cursor below the screen; the shell's lines go on where they were.
  pc::Registers now;
  now.ax = 0x0300;
  if (m_.call(0x10, now).dh() >= ts::page_rows) {
    where.ax = 0x0200;
    where.bx = 0;
    // where still holds the row and column in DX from the first call, so function 02h puts the
    // cursor back there.
    m_.call(0x10, where);
  }
  // The two common errors have their own words and must be tested before the general case, which
  // would take them too.
  if (result.error == pc::dos_error::file_not_found) print("Bad command or file name\n");
  else if (result.error == pc::dos_error::insufficient_memory) print("Not enough memory\n");
  else if (result.error) print(format("Cannot run %.*s: error %u\n", static_cast<int>(name.size()), name.data(), result.error));
  // Programs that say nothing report through their exit code alone, so the shell shows it.
  else print(format("Exit code %u%s\n", result.exit_code,
                    result.how == pc::TerminationType::resident ? " (stays resident)" : ""));
}

void CommandShell::mem() {
  auto& arena = m_.dos().memory().arena();
  // Neighbouring free blocks show as the one block that the next allocation makes of them.
  std::vector<pc::MemoryBlock> blocks;
  // The merge works on copies and leaves the arena as it is. The 1 is the control block between
  // two neighbours, which becomes usable when they join: free blocks of 4 and 6 paragraphs show as
  // 11, or 176 bytes.
  for (const auto& b : arena.blocks()) {
    if (b.owner == 0 && !blocks.empty() && blocks.back().owner == 0)
      blocks.back().paragraphs = static_cast<std::uint16_t>(blocks.back().paragraphs + 1 + b.paragraphs);
    else
      blocks.push_back(b);
  }
  // A block that is its own owner is a program's main block and carries its name. The names are
  // gathered in a pass of their own because a block can be listed before the program that owns it.
  std::map<std::uint16_t, std::string> names;
  for (const auto& b : blocks)
    if (b.owner == b.segment) names[b.owner] = b.name;
  print("Segment    Bytes  Owner     Use\n");
  for (const auto& b : blocks) {
    std::string owner, use;
    if (b.owner == 0) {
      use = "free";
    } else if (b.owner == pc::MemoryArena::dos_owner) {
      owner = "DOS";
      use = "system";
    } else {
      // An owner with no main block in the list is shown by its segment in hex.
      owner = names.count(b.owner) ? names[b.owner] : format("%04X", b.owner);
      use = b.owner == b.segment ? "program" : "data";
      // The owner's PSP holds the segment of its environment, so a block that matches that word is
      // not plain data.
      if (m_.memory().read16(pc::linear(b.owner, pc::psp::environment)) == b.segment) use = "environment";
    }
    // A paragraph is 16 bytes, so a size can reach 1,048,560, which needs more than 16 bits and
    // just fills the seven columns.
    print(format("  %04X  %7u  %-8s  %s\n", b.segment, static_cast<unsigned>(b.paragraphs) * 16u,
                 owner.c_str(), use.c_str()));
  }
  if (arena.check() != 0) print("Memory control blocks destroyed\n");
  print(format("Largest free block: %u bytes\n", static_cast<unsigned>(arena.largest_free()) * 16u));
}

void CommandShell::dir(std::string_view args) {
  args = trim(args);
  // Without a blank, find_first_of returns npos and the whole text is taken. A shorter arg
  // therefore means a second word: "DIR a b" is refused, naming b.
  const std::string_view arg = args.substr(0, args.find_first_of(" \t"));
  if (arg.size() < args.size()) {
    print("Too many parameters - " + std::string(trim(args.substr(arg.size()))) + "\n");
    return;
  }
  if (!arg.empty() && arg[0] == '/') {
    print("Invalid switch - " + std::string(arg) + "\n");
    return;
  }
  const DirListing listing = list_dir(m_.dos().drive(), arg);
  // The error is tested before the heading, so a search that finds nothing prints its message
  // alone.
  if (!listing.error.empty()) {
    print(listing.error + "\n");
    return;
  }
  print(" Directory of " + listing.folder + "\n\n");
  std::size_t files = 0, folders = 0;
  std::uintmax_t bytes = 0;
  for (const auto& e : listing.entries) {
    const std::string size = e.folder ? "<DIR>" : format("%llu", static_cast<unsigned long long>(e.size));
    print(format("%-8s %-3s %12s\n", e.base.c_str(), e.ext.c_str(), size.c_str()));
    // Folders are counted apart and add nothing to the byte total.
    if (e.folder) ++folders;
    else ++files, bytes += e.size;
  }
  print(format("%8zu file(s) %14llu bytes\n%8zu dir(s)\n", files, static_cast<unsigned long long>(bytes), folders));
}

void CommandShell::key(std::string_view args) {
  std::size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && args[i] == ' ') ++i;
    std::size_t start = i;
    while (i < args.size() && args[i] != ' ') ++i;
    // Only blanks were left, so the list is done.
    if (i == start) break;
    std::string_view spec = args.substr(start, i - start);
    auto bytes = chord_bytes(spec);
    if (!bytes) {
      print("Unknown key: " + std::string(spec) + "\n");
      return;
    }
    // Each chord is sent as soon as it is read. If a later name is unknown, the chords before it
    // have already gone to the keyboard.
    m_.keyboard().send(*bytes);
  }
}

void CommandShell::wait(std::string_view args) {
  args = trim(args);
  // With no argument n stays 0 and the loop below ends without idling.
  std::uint32_t n = 0;
  for (char c : args) {
    if (c < '0' || c > '9') {
      print("WAIT needs a number of ticks (18 make a second)\n");
      return;
    }
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > TickClock::ticks_per_day) break;
  }
  const std::uint32_t start = m_.ticks();
  while (ticks_between(start, m_.ticks()) < n) m_.idle();
}

void CommandShell::time(std::string_view args) {
  args = trim(args);
  pc::Registers in;
  if (args.empty()) {
    // Function 2Ch returns the hour in CH, minutes in CL, seconds in DH and hundredths in DL.
    in.ax = 0x2C00;
    pc::Registers t = m_.call(0x21, in);
    print(format("Current time is %2u:%02u:%02u.%02u\n", t.ch(), t.cl(), t.dh(), t.dl()));
    return;
  }
  // 1 or 2 digits, a colon, 2 digits; -1 for anything else.
  auto number = [](std::string_view s, std::size_t min_len) {
    // Minutes need both digits but hours do not: "9:05" is accepted and "9:5" is not. "12:30:15"
    // fails as well, since what follows the first colon is five characters long.
    if (s.size() < min_len || s.size() > 2) return -1;
    int n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  auto colon = args.find(':');
  int hours = colon == std::string_view::npos ? -1 : number(args.substr(0, colon), 1);
  int minutes = colon == std::string_view::npos ? -1 : number(args.substr(colon + 1), 2);
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
    print("TIME needs hh:mm, from 00:00 to 23:59\n");
    return;
  }
  // The tick count that DOS would set for that time, through the BIOS.
  std::uint32_t t = seconds_to_ticks(static_cast<std::uint32_t>(hours * 3600 + minutes * 60));
  // Function 01h of INT 1Ah takes the count in CX:DX. It needs both words: 23:59 is 86,340
  // seconds, about 1.57 million ticks.
  in.ax = 0x0100;
  in.cx = static_cast<std::uint16_t>(t >> 16);
  in.dx = static_cast<std::uint16_t>(t);
  m_.call(0x1A, in);
}

void CommandShell::help() {
  print("Commands: MEM, DIR [name], KEY chord..., WAIT ticks, TIME [hh:mm], HELP, EXIT, or a program:\n ");
  // The names come from the machine's own program list, so a newly registered program appears here
  // without a change.
  for (const auto& name : m_.programs().names()) print(" " + name);
  print("\nIn the terminal, Ctrl+] adds Ctrl+Left Shift to the next key; Ctrl+] a taps Alt alone\n"
        "and Ctrl+] p is Print Screen.\n");
}

}  // namespace qv::pcshell
