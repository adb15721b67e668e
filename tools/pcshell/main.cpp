// pcshell: the simulated PC in a terminal.
//
//   pcshell [--drive DIR] [--commands FILE] [--mono]
//
// DIR (default: the current folder) is drive C:. FILE holds shell commands, one a line
// (blank lines and lines starting with # are skipped); they run first, shown at the prompt
// as if typed. In a terminal the prompt then takes typed commands until EXIT; without a
// terminal the run ends after the list and the last screen is printed on standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/file_problem.h"
#include "common/tick_clock.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/machine.h"
#include "platform/pc/program_loader.h"
#include "platform/textscreen/terminal.h"
#include "tools/pcshell/command_shell.h"
#include "tools/pcshell/programs.h"
#include "tools/pcshell/hosts.h"

namespace {

using namespace qv;

struct Options {
  std::filesystem::path drive = ".";
  std::string commands;
  bool mono = false;
};

constexpr char usage[] =
    "usage: pcshell [--drive DIR] [--commands FILE] [--mono]\n"
    "  The simulated PC in the terminal, at a DOS-like prompt.\n"
    "  --drive DIR      the folder that is drive C: (default: the current folder)\n"
    "  --commands FILE  shell commands to run first, one a line (# starts a comment); without\n"
    "                   a terminal the run ends after them and the last screen is printed\n"
    "  --mono           a monochrome adapter (mode 7) instead of a colour one\n";

pc::MachineConfig config_for(const Options& o) {
  pc::MachineConfig c;
  c.drive_c = o.drive;
  c.mono_adapter = o.mono;
  c.start_ticks = system_tick_clock().ticks();
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  c.start_date = pc::DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  return c;
}

void print_screen_text(pc::Machine& m) {
  const ts::TextPage& page = m.video().display();
  std::vector<std::string> rows;
  for (int r = 0; r < ts::page_rows; ++r) {
    std::string line;
    for (int c = 0; c < ts::page_cols; ++c) {
      auto ch = page.at(r, c).ch;
      line.push_back(ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (const auto& r : rows) std::cout << r << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl(argc, argv, "pcshell", usage);
  Options o;
  while (cl.next()) {
    if (cl.is("--drive")) o.drive = cl.value();
    else if (cl.is("--commands")) o.commands = cl.value();
    else if (cl.is("--mono")) o.mono = true;
    else cl.unknown();
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.drive, ec)) {
    std::fprintf(stderr, "pcshell: %s: %s\n", o.drive.c_str(), ec ? ec.message().c_str() : "is not a folder");
    return 1;
  }
  if (::access(o.drive.c_str(), R_OK | X_OK) != 0) {
    std::fprintf(stderr, "pcshell: %s: %s\n", o.drive.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<std::string> lines;
  if (!o.commands.empty()) {
    if (const std::string why = file_problem(o.commands); !why.empty()) {
      std::fprintf(stderr, "pcshell: %s: %s\n", o.commands.c_str(), why.c_str());
      return 1;
    }
    std::ifstream in(o.commands);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      lines.push_back(line);
    }
  }

  std::unique_ptr<ts::Terminal> terminal = isatty(STDIN_FILENO) ? ts::Terminal::open() : nullptr;
  std::unique_ptr<pcshell::TerminalHost> live;
  // Without a terminal a run may take an hour of machine time, then it is stuck.
  pcshell::BatchHost batch(seconds_to_ticks(3600));
  std::string failure;
  int rc = 0;
  std::unique_ptr<pc::Machine> machine;
  for (bool again = true; again;) {
    again = false;
    machine = std::make_unique<pc::Machine>(config_for(o));
    pc::Machine& m = *machine;
    pcshell::add_programs(m.programs());
    if (terminal) {
      live = std::make_unique<pcshell::TerminalHost>(*terminal, *terminal);
      m.set_host_input(live.get());
      m.speaker().on_event = [&](const pc::SpeakerEvent& e) {
        if (e.on && e.hertz >= 20 && e.hertz <= 20000) terminal->beep();
      };
    } else {
      m.set_host_input(&batch);
    }
    try {
      pcshell::CommandShell shell(m);
      bool going = true;
      for (const auto& line : lines) {
        shell.echo(line);
        if (!(going = shell.run_line(line))) break;
      }
      while (going && terminal) going = shell.prompt_and_run();
    } catch (const pc::MachineReset&) {
      again = true;  // the machine starts afresh, without the command list
      lines.clear();
    } catch (const std::exception& e) {  // a machine fault, or a program's own failure
      failure = e.what();
      rc = 1;
    }
  }
  const bool had_terminal = terminal != nullptr;
  if (live) live->show(*machine);
  terminal.reset();
  if (!had_terminal || !failure.empty()) print_screen_text(*machine);
  if (!failure.empty()) std::fprintf(stderr, "pcshell: the machine stopped: %s\n", failure.c_str());
  return rc;
}
