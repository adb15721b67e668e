// pcshell: the simulated PC in a terminal.
//
//   pcshell [--drive DIR] [--commands FILE] [--mono]
//
// DIR (default: the current folder) is drive C:. FILE holds shell commands, one a line
// (blank lines and lines starting with # are skipped); they run first, shown at the prompt
// as if typed. In a terminal the prompt then takes typed commands until EXIT; without a
// terminal the run ends after the list and the last screen is printed on standard output.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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

int usage() {
  std::fprintf(stderr, "usage: pcshell [--drive DIR] [--commands FILE] [--mono]\n");
  return 2;
}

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
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--drive" && i + 1 < argc) o.drive = argv[++i];
    else if (a == "--commands" && i + 1 < argc) o.commands = argv[++i];
    else if (a == "--mono") o.mono = true;
    else return usage();
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.drive, ec)) {
    std::fprintf(stderr, "pcshell: %s is not a folder\n", o.drive.string().c_str());
    return 2;
  }
  std::vector<std::string> lines;
  if (!o.commands.empty()) {
    std::ifstream in(o.commands);
    if (!in) {
      std::fprintf(stderr, "pcshell: cannot read %s\n", o.commands.c_str());
      return 2;
    }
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
