// qvzm send DEVICE FILE...     sends the files by ZMODEM over the serial device
// qvzm receive DEVICE FOLDER   receives files by ZMODEM into the folder
//
// Options (before the command): --baud N (default 115200), --carrier (end the transfer
// when carrier detect drops), --verbose (every engine message on standard error).
// Exits 0 only when every file went across whole; 1 when a transfer failed or a file was
// skipped (each named); 2 on a usage error. Ctrl-C cancels both ends cleanly.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/file_problem.h"
#include "link/serial_channel.h"
#include "link/transfer_hooks.h"
#include "link/zmodem.h"
#include "platform/serial/serial_port.h"
#include "tools/qvzm/progress_display.h"

namespace {

namespace fs = std::filesystem;

// Set by the signal handler and cleared by the key hook in main, which passes it to the engine as
// one key press.
std::atomic<bool> interrupted{false};

// Does nothing but set the flag, since little else may be done inside a signal handler. The
// cancelling itself happens later, when the engine asks for a key.
void OnSignal(int) { interrupted = true; }

constexpr char kUsage[] =
    "usage: qvzm [--baud N] [--carrier] [--verbose] send DEVICE FILE...\n"
    "       qvzm [--baud N] [--carrier] [--verbose] receive DEVICE FOLDER\n"
    "  Sends or receives files by ZMODEM over a serial device (or a port of linesim). Exits 0\n"
    "  when every file went across whole, 1 when one failed or was skipped.\n"
    "  --baud N    the line's speed: 300 ... 115200 (default 115200)\n"
    "  --carrier   end the transfer when carrier detect drops\n"
    "  --verbose   every engine message on standard error\n";

constexpr std::int32_t kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The two timeouts share one text. A status not listed gets the general text, and main prints the
// number beside it.
const char* Meaning(int status) {
  switch (status) {
    case qv::kXferNoBuffer: return "a file could not be read";
    case qv::kXferOpenFailed: return "a file could not be opened or created";
    case qv::kXferUserAbort: return "interrupted";
    case qv::kXferRemoteAbort: return "cancelled by the other end";
    case qv::kXferWriteFailed: return "writing the received data failed";
    case qv::kXferTooManyErrors: return "too many errors on the line";
    case qv::kXferBufferTimeout:
    case qv::kXferCharTimeout: return "the line took no data (or carrier was lost)";
    case qv::kXferRemoteProtocol: return "the other end broke the protocol";
    case qv::kXferCarrierLost: return "carrier lost";
    default: return "transfer failed";
  }
}

// The system's reason a device cannot be a port, in words.
std::string PortProblem(const qv::serial::SerialPort& port) {
  // Zero means the system gave no reason, so the serial kit's own code is shown instead.
  switch (port.system_error()) {
    case 0: return "cannot open (serial kit code " + std::to_string(port.last_status()) + ")";
    case ENOTTY: return "not a terminal";
    case EBUSY: return "in use by another program";
    default: return std::strerror(port.system_error());
  }
}

// "300, 600, ... or 115200": the rates a port runs.
std::string Rates() {
  std::string r;
  for (std::size_t i = 0; i < std::size(kRates); ++i)
    r += (i == 0 ? "" : i + 1 == std::size(kRates) ? " or " : ", ") + std::to_string(kRates[i]);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qv::CommandLine cl(argc, argv, "qvzm", kUsage);
  std::int32_t baud = 115200;
  bool watch_carrier = false;
  bool verbose = false;
  std::vector<std::string> words;  // the command, the device, the files or the folder
  // Options count only before the first word. Once the command is in words, everything goes to the
  // list, so in "send DEVICE --verbose" the last word is taken as a file name.
  while (cl.next()) {
    if (cl.is("--baud") && words.empty()) {
      const std::string v = cl.value();
      // Zero stands for "no match" while the table is searched. The comparison is on text, so
      // "9600" is found but "09600" is refused.
      baud = 0;
      for (std::int32_t r : kRates)
        if (v == std::to_string(r)) baud = r;
      if (baud == 0) cl.fail("--baud takes " + Rates() + ", not \"" + v + "\"");
    } else if (cl.is("--carrier") && words.empty()) {
      watch_carrier = true;
    } else if (cl.is("--verbose") && words.empty()) {
      verbose = true;
    } else if (cl.positional() || !words.empty()) {
      words.push_back(cl.arg());
    } else {
      cl.unknown();
    }
  }
  // The next line reads words[0] and later ones words[1], so these checks rely on cl.fail not
  // coming back.
  if (words.empty()) cl.fail("no command (send or receive)");
  const std::string command = words[0];
  const bool sending = command == "send";
  if (!sending && command != "receive") cl.fail("unknown command " + command + " (send or receive)");
  if (words.size() < 2) cl.fail("no device named");
  const std::string device = words[1];
  std::vector<std::string> args(words.begin() + 2, words.end());
  if (sending && args.empty()) cl.fail("no file to send");
  if (!sending && args.size() != 1) cl.fail("receive takes one folder");

  // The engine takes its files as one list split at blanks, commas and semicolons, and sends
  // each under its name without the path, which must fit the other end's name buffer.
  std::string names;
  // Everything about the files is checked before the port is opened, so a bad name ends the
  // program without touching the line.
  if (sending) {
    for (const auto& f : args) {
      if (f.find_first_of(" ,;") != std::string::npos)
        cl.fail(f + ": names with blanks, commas or semicolons cannot be sent");
      if (qv::StripPath(f).size() > qv::kXferNameMax)
        cl.fail(f + ": a name longer than " + std::to_string(qv::kXferNameMax) + " characters cannot be sent");
      if (std::string why = qv::file_problem(f); !why.empty()) {
        std::fprintf(stderr, "qvzm: %s: %s\n", f.c_str(), why.c_str());
        return 1;
      }
      // Each name ends in a blank, which the engine splits at: a.txt and b.txt become "a.txt b.txt
      // ". This is why the names were refused above when they hold a separator themselves.
      names += f + " ";
    }
  } else {
    std::error_code ec;
    // The error_code forms do not throw, so a path that cannot be examined ends in a message
    // rather than an exception.
    if (!fs::is_directory(args[0], ec)) {
      std::fprintf(stderr, "qvzm: %s: %s\n", args[0].c_str(), fs::exists(args[0], ec) ? "not a folder" : "no such folder");
      return 1;
    }
    // Creating a file in a folder needs both write and search permission on it, hence the two
    // flags together.
    if (::access(args[0].c_str(), W_OK | X_OK) != 0) {
      std::fprintf(stderr, "qvzm: %s: %s\n", args[0].c_str(), std::strerror(errno));
      return 1;
    }
  }

  // The port comes back as an object even when opening failed; last_status tells, and PortProblem
  // reads the reason from the same object.
  auto port = qv::serial::OpenDevicePort(device, 0, qv::serial::LineSettings{baud, 'N', 8, 1});
  if (port->last_status() != 0) {
    std::fprintf(stderr, "qvzm: %s: %s\n", device.c_str(), PortProblem(*port).c_str());
    return 1;
  }
  port->SetXonXoff(1);
  // Built on the open port and refers to it, so port has to outlive line.
  qv::SerialChannel line(*port);

  // The braces zero sa_flags, so SA_RESTART is not set and a blocking system call may return early
  // with EINTR when the signal comes.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // An interrupt is the operator's Escape, answered yes: the engine cancels the other end.
  qv::set_key_hooks([] { return interrupted.exchange(false); }, [] { return 27; });
  // Answers the engine's question whether to abort with yes, since there is nobody to ask; without
  // it the Escape above would be only half the answer.
  qv::set_abort_prompt_hook([] { return 1; });
  // Installed only with --carrier. The hook holds port by reference and turns the port's carrier
  // reading into exactly 0 or 1.
  if (watch_carrier) qv::set_carrier_hook([&port] { return port->CarrierDetect() != 0 ? 1 : 0; });

  qv::qvzm::ProgressDisplay progress(sending ? "sending" : "receiving");
  // The engine calls this while it works; it holds progress by reference, so progress must live
  // until the transfer returns.
  auto idle = [&progress](qv::TransferContext& ctx) { progress.Update(ctx); };
  // Stays an empty function without --verbose, and is passed to the engine in that state.
  std::function<void(std::string_view)> message;
  if (verbose)
    message = [](std::string_view m) { std::fprintf(stderr, "qvzm: %.*s\n", static_cast<int>(m.size()), m.data()); };

  qv::TransferTally tally;
  const auto start = std::chrono::steady_clock::now();
  std::int16_t status = sending ? qv::ZmodemSend(line, names, message, idle, qv::kEscape, &tally)
                                : qv::ZmodemReceive(line, message, idle, qv::kEscape, args[0], &tally);
  // Taken straight after the transfer, so that the "no receiver answered" message below gives the
  // time spent in the engine.
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  // Comes before every message below: on a terminal the progress line has no line end yet, and a
  // message would be written onto it.
  progress.Finish();
  port->Close();

  for (const auto& s : tally.skipped) std::fprintf(stderr, "qvzm: skipped %s\n", s.c_str());
  if (status != 0) {
    // The most telling reason is tried first. An other end never heard from explains too many
    // errors better than the line does; next comes a file with a system error; the status in words
    // is what remains.
    if (!tally.heard && status == qv::kXferTooManyErrors) {
      std::fprintf(stderr, "qvzm: no %s answered within %lld s\n", sending ? "receiver" : "sender",
                   static_cast<long long>(waited.count()));
    } else if (!tally.failed_file.empty() && tally.file_error != 0) {
      std::fprintf(stderr, "qvzm: %s: %s\n", tally.failed_file.c_str(), std::strerror(tally.file_error));
    } else {
      std::fprintf(stderr, "qvzm: %s (%d) after %d whole file(s)\n", Meaning(status), status, tally.files_done);
    }
    return 1;
  }
  // A sender can end with status 0 though files were declined. With three files named and two gone
  // across, this prints "2 of 3" and exits 1.
  if (sending && tally.files_done != static_cast<int>(args.size())) {
    std::fprintf(stderr, "qvzm: %d of %zu file(s) went across; the receiver declined %d\n", tally.files_done,
                 args.size(), tally.files_skipped);
    return 1;
  }
  std::fprintf(stderr, "qvzm: %s %d file(s)%s\n", sending ? "sent" : "received", tally.files_done,
               tally.skipped.empty() ? "" : ", and skipped what is named above");
  // Skipped files were named above; a good status with such names still exits 1, so a script
  // notices the gap.
  return tally.skipped.empty() ? 0 : 1;
}
