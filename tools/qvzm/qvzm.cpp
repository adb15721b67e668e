// qvzm send DEVICE FILE...     sends the files by ZMODEM over the serial device
// qvzm receive DEVICE FOLDER   receives files by ZMODEM into the folder
//
// Options (before the command): --baud N (default 115200), --carrier (end the transfer
// when carrier detect drops), --verbose (every engine message on standard error).
// Exits 0 only when every file went across whole; 1 when a transfer failed; 2 on a usage
// error. Ctrl-C cancels both ends cleanly.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "link/serial_channel.h"
#include "link/transfer_hooks.h"
#include "link/zmodem.h"
#include "platform/serial/serial_port.h"
#include "tools/qvzm/progress_display.h"

namespace {

namespace fs = std::filesystem;

std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted = true; }

constexpr char kUsage[] =
    "usage: qvzm [--baud N] [--carrier] [--verbose] send DEVICE FILE...\n"
    "       qvzm [--baud N] [--carrier] [--verbose] receive DEVICE FOLDER\n"
    "  Sends or receives files by ZMODEM over a serial device (or a port of linesim).\n"
    "  --baud N    the line's speed (default 115200)\n"
    "  --carrier   end the transfer when carrier detect drops\n"
    "  --verbose   every engine message on standard error\n";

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

}  // namespace

int main(int argc, char** argv) {
  qv::CommandLine cl(argc, argv, "qvzm", kUsage);
  std::int32_t baud = 115200;
  bool watch_carrier = false;
  bool verbose = false;
  std::vector<std::string> words;  // the command, the device, the files or the folder
  while (cl.next()) {
    if (cl.is("--baud") && words.empty()) {
      baud = static_cast<std::int32_t>(cl.number(1, 10'000'000));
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
  if (words.empty()) cl.fail("no command (send or receive)");
  const std::string command = words[0];
  const bool sending = command == "send";
  if (!sending && command != "receive") cl.fail("unknown command " + command + " (send or receive)");
  if (words.size() < 2) cl.fail("no device named");
  const std::string device = words[1];
  std::vector<std::string> args(words.begin() + 2, words.end());
  if (sending && args.empty()) cl.fail("no file to send");
  if (!sending && args.size() != 1) cl.fail("receive takes one folder");

  // The engine takes its files as one list split at blanks, commas and semicolons.
  std::string names;
  if (sending) {
    for (const auto& f : args) {
      if (f.find_first_of(" ,;") != std::string::npos) {
        std::fprintf(stderr, "qvzm: %s: names with blanks, commas or semicolons cannot be sent\n", f.c_str());
        return 2;
      }
      std::error_code ec;
      if (!fs::is_regular_file(f, ec)) {
        std::fprintf(stderr, "qvzm: %s: no such file\n", f.c_str());
        return 1;
      }
      names += f + " ";
    }
  } else {
    std::error_code ec;
    if (!fs::is_directory(args[0], ec)) {
      std::fprintf(stderr, "qvzm: %s: no such folder\n", args[0].c_str());
      return 1;
    }
  }

  qv::serial::LineSettings settings{baud, 'N', 8, 1};
  if (qv::serial::check_settings(settings) != 0) {
    std::fprintf(stderr, "qvzm: baud rate %ld is not one the port runs\n", static_cast<long>(baud));
    return 2;
  }
  auto port = qv::serial::OpenDevicePort(device, 0, settings);
  if (port->last_status() != 0) {
    std::fprintf(stderr, "qvzm: %s: cannot open (serial kit code %d)\n", device.c_str(), port->last_status());
    return 1;
  }
  port->SetXonXoff(1);
  qv::SerialChannel line(*port);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // An interrupt is the operator's Escape, answered yes: the engine cancels the other end.
  qv::set_key_hooks([] { return interrupted.exchange(false); }, [] { return 27; });
  qv::set_abort_prompt_hook([] { return 1; });
  if (watch_carrier) qv::set_carrier_hook([&port] { return port->CarrierDetect() != 0 ? 1 : 0; });

  qv::qvzm::ProgressDisplay progress(sending ? "sending" : "receiving");
  auto idle = [&progress](qv::TransferContext& ctx) { progress.Update(ctx); };
  std::function<void(std::string_view)> message;
  if (verbose)
    message = [](std::string_view m) { std::fprintf(stderr, "qvzm: %.*s\n", static_cast<int>(m.size()), m.data()); };

  qv::TransferTally tally;
  std::int16_t status = sending ? qv::ZmodemSend(line, names, message, idle, qv::kEscape, &tally)
                                : qv::ZmodemReceive(line, message, idle, qv::kEscape, args[0], &tally);
  progress.Finish();
  port->Close();

  if (status != 0) {
    std::fprintf(stderr, "qvzm: %s (%d) after %d whole file(s)\n", Meaning(status), status, tally.files_done);
    return 1;
  }
  if (sending && tally.files_done != static_cast<int>(args.size())) {
    std::fprintf(stderr, "qvzm: %d of %zu file(s) went across; the receiver declined %d\n", tally.files_done,
                 args.size(), tally.files_skipped);
    return 1;
  }
  std::fprintf(stderr, "qvzm: %s %d file(s)\n", sending ? "sent" : "received", tally.files_done);
  return 0;
}
