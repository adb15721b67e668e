// linesim: serial lines and Hayes modems between programs, on pseudo-terminals.
//
//   linesim --dir DIR [options] (--cable A,B | --modem NAME[=NUMBER])... [-- COMMAND...]
//
// Each port NAME appears as DIR/NAME (give it to a program as QV_COMn) with its line status
// block DIR/NAME.lines beside it. The program prints "port NAME DEVICE" for each port and
// then "ready", and runs until it is interrupted or terminated; given a COMMAND, it runs that
// once the ports are ready and ends with it, with its exit status, so a script needs no wait.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "tools/linesim/dir_claim.h"
#include "tools/linesim/simulator.h"

extern char** environ;

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_signal(int) { stop_requested = 1; }

const char usage[] =
    "usage: linesim --dir DIR [options] (--cable A,B | --modem NAME[=NUMBER])... [-- COMMAND...]\n"
    "  Prints \"port NAME DEVICE\" for each port, then \"ready\", and runs until stopped; with a\n"
    "  COMMAND, runs it once the ports are ready and ends with it, with its exit status.\n"
    "  --cable A,B           a direct cable between ports A and B\n"
    "  --modem NAME[=NUMBER] a Hayes modem on port NAME, reached at NUMBER\n"
    "  --never-answers NAME  the modem on port NAME rings but never picks up\n"
    "  --baud N              hold each direction of a line to N baud (default: no limit)\n"
    "  --bits N              bits on the wire per character (default 10)\n"
    "  --latency-ms N        delay every byte by N milliseconds\n"
    "  --seed N              seed of the faults (default 1)\n"
    "  --flip P              chance per byte of one flipped bit\n"
    "  --burst P             chance per byte that a burst of noise starts\n"
    "  --burst-length N      bytes of a noise burst (default 8)\n"
    "  --drop P              chance per byte that it is lost\n"
    "  --cut-after N         lose the carrier after N data bytes\n"
    "  --log FILE            append the traffic log to FILE\n";

// A failure once the simulator runs is returned from main, so that it removes the ports it
// made: a link left behind would lead a later program to whatever pty takes its number.
int failed(const std::string& why) {
  std::fprintf(stderr, "linesim: %s\n", why.c_str());
  return 1;
}

double to_chance(const qv::CommandLine& cl, const std::string& text, const std::string& what) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !(v >= 0.0 && v <= 1.0))
    cl.fail(what + " takes a chance from 0 to 1, not \"" + text + "\"");
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::linesim;
  std::string dir;
  std::string log_path;
  LineConfig config;
  config.keep_data = false;  // the log file holds the data; memory holds only events
  std::vector<std::pair<std::string, std::string>> cables;
  std::vector<std::pair<std::string, ModemConfig>> modems;
  std::set<std::string> never_answers;
  std::vector<std::string> command;

  qv::CommandLine cl(argc, argv, "linesim", usage);
  while (cl.next()) {
    const std::string opt = cl.arg();
    if (opt == "--dir") {
      dir = cl.value();
    } else if (opt == "--cable") {
      std::string s = cl.value();
      auto comma = s.find(',');
      if (comma == std::string::npos) cl.fail("a cable is A,B: " + s);
      cables.emplace_back(s.substr(0, comma), s.substr(comma + 1));
    } else if (opt == "--modem") {
      std::string s = cl.value();
      auto eq = s.find('=');
      ModemConfig m;
      if (eq != std::string::npos) m.number = s.substr(eq + 1);
      modems.emplace_back(s.substr(0, eq), m);
    } else if (opt == "--never-answers") {
      never_answers.insert(cl.value());
    } else if (opt == "--baud") {
      config.baud = static_cast<std::int32_t>(cl.number(0, 10'000'000));
    } else if (opt == "--bits") {
      config.bits_per_char = static_cast<int>(cl.number(7, 12));
    } else if (opt == "--latency-ms") {
      config.latency_ns = cl.number(0, 60'000) * ns_per_ms;
    } else if (opt == "--seed") {
      config.faults.seed = static_cast<std::uint64_t>(cl.number(0, INT64_MAX));
    } else if (opt == "--flip") {
      config.faults.flip_rate = to_chance(cl, cl.value(), opt);
    } else if (opt == "--burst") {
      config.faults.burst_rate = to_chance(cl, cl.value(), opt);
    } else if (opt == "--burst-length") {
      config.faults.burst_length = static_cast<int>(cl.number(1, 65536));
    } else if (opt == "--drop") {
      config.faults.drop_rate = to_chance(cl, cl.value(), opt);
    } else if (opt == "--cut-after") {
      config.faults.cut_after = cl.number(0, INT64_MAX);
    } else if (opt == "--log") {
      log_path = cl.value();
    } else if (opt == "--") {
      command = cl.rest();
      if (command.empty()) cl.fail("no command after --");
    } else {
      cl.unknown();
    }
  }
  if (dir.empty()) cl.fail("--dir is needed");
  if (cables.empty() && modems.empty()) cl.fail("no cable and no modem");
  for (const auto& n : never_answers)
    if (std::none_of(modems.begin(), modems.end(), [&](const auto& m) { return m.first == n; }))
      cl.fail("--never-answers " + n + ": no modem on " + n);

  DirClaim claim(dir);
  if (!claim.held()) return failed(dir + ": " + claim.why());
  SteadySimClock clock;
  Simulator sim(dir, config, clock);
  if (!log_path.empty() && !sim.log().write_to(log_path)) return failed("cannot write " + log_path);

  std::vector<std::string> names;
  // Makes the port once; false (said) when it cannot be made.
  auto port = [&](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    if (!sim.add_port(name)) {
      failed("cannot make port " + name + " in " + dir);
      return false;
    }
    names.push_back(name);
    return true;
  };
  for (const auto& [a, b] : cables) {
    if (!port(a) || !port(b)) return 1;
    if (!sim.add_cable(a, b)) return failed("cannot join " + a + " and " + b);
  }
  for (auto& [name, m] : modems) {
    if (!port(name)) return 1;
    m.never_answers = never_answers.count(name) != 0;
    if (!sim.add_modem(name, m)) return failed("cannot put a modem on " + name);
  }

  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  for (const auto& n : names) std::printf("port %s %s\n", n.c_str(), sim.device(n).c_str());
  std::printf("ready\n");
  std::fflush(stdout);

  if (command.empty()) {
    while (!stop_requested) sim.step(50);
    return 0;
  }
  std::vector<char*> argv_c;
  for (auto& a : command) argv_c.push_back(a.data());
  argv_c.push_back(nullptr);
  pid_t child = -1;
  if (int rc = ::posix_spawnp(&child, argv_c[0], nullptr, nullptr, argv_c.data(), environ); rc != 0)
    return failed(command[0] + ": " + std::strerror(rc));
  // The line runs until the command ends; a stop asked of the simulator is passed on to it,
  // and the line still runs while it ends, so it can end its calls.
  bool passed_on = false;
  for (;;) {
    int st = 0;
    if (::waitpid(child, &st, WNOHANG) == child) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (stop_requested && !passed_on) {
      ::kill(child, SIGTERM);
      passed_on = true;
    }
    sim.step(50);
  }
}
