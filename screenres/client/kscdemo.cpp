/*
 * Runs a request script against the resident screen handler and logs one line per step. The main
 * routine takes the script from a built-in text or a file, makes sure the resident answers at INT
 * 65h, opens the log if one is named, and then feeds the script line by line to a single client
 * object. Files, console output, keys and cursor all go through DOS and BIOS interrupts, with
 * their data passed in the program's own segment. That segment holds the client's request blocks
 * first, then the script buffer, then one small buffer shared by output text and file names.
 */
#include "screenres/client/kscdemo.h"

#include <cstdio>
#include <sstream>

#include "common/dos_names.h"
#include "screenres/client/ksc_client.h"
#include "screenres/client/request_script.h"
#include "screenres/resident_block.h"

namespace qv::ksc {

namespace {

// The program's memory after its PSP.
constexpr std::uint16_t script_at = KscClient::bytes_needed;
// A read that fills this buffer completely is refused, so the longest script accepted is 8191
// bytes.
constexpr std::uint16_t script_max = 0x2000;
// Both console output and file names pass through this buffer, so its contents last only until the
// next DOS write or open.
constexpr std::uint16_t line_at = script_at + script_max;
constexpr std::uint16_t line_max = 0x80;
constexpr std::uint32_t memory_bytes = line_at + line_max + 0x100;

constexpr std::string_view demo_script =
    "# The query, the small requests, and requests the resident refuses\n"
    "query\n"
    "EC\n"
    "SY\n"
    "CC row=10 col=05\n"
    "CO row=00\n"
    "CO row=01\n"
    "MD\n"
    "AS\n"
    "ZZ\n"
    "dl sel=1 row=01 col=01 len=05 text=HELLO\n"
    "dm sel=1\n"
    "DF sel=1 row=01 col=01 len=05\n";

// The case of a request code matters: the handler receives "dl" and "DL" as written, and this
// script uses both. In the FW line, block=16,45,30,1,32 gives row, column, width and the two
// junction columns, and "|" separates the text lines, each padded to 30 characters.
constexpr std::string_view windows_script =
    "# A heading and literals in several colours on the base screen\n"
    "CS row=01 col=01 tcol=00015 text=\"                 Store polling - windows and colours\"\n"
    "DL row=03 col=03 len=32 tcol=00014 text=\"Yellow on black: a literal\"\n"
    "DL row=04 col=03 len=32 tcol=00031 text=\"White on blue: another one\"\n"
    "DL row=05 col=03 len=32 tcol=00079 text=\"White on red: and a third\"\n"
    "DL row=06 col=03 len=32 type=R text=\"Field type R: the entry colour\"\n"
    "# A titled window with text lines\n"
    "WW sel=1 sub=01 top=08 bottom=14 left=03 right=40 title=\"Store 0042\" wcol=00016 tcol=00014\n"
    "WL sel=1 row=01 col=02 len=25 text=\"Polled at       02:15\"\n"
    "WL sel=1 row=02 col=02 len=25 text=\"Files sent         12\"\n"
    "WL sel=1 row=03 col=02 len=25 text=\"Files fetched       3\"\n"
    "# Lower-case text lies over the windows until RS takes it away\n"
    "dl row=11 col=20 len=36 tcol=00112 text=\"lower-case text over the window\"\n"
    "dl row=22 col=03 len=40 tcol=00010 text=\"and more of it on row 22\"\n"
    "wait\n"
    "RS row=11 col=22\n"
    "# A text block in window 4, hanging from the line above it\n"
    "DL row=15 col=45 len=32 tcol=00011 text=\"--------------------------------\"\n"
    "FW sel=4 row=01 block=16,45,30,1,32 lines=\"Choose a store|  0042  North Street|  0043  Harbour Road|  0044  Mill Lane\"\n"
    "wait\n"
    "# A pop-up window over everything; closing it gives the screen back as it was\n"
    "WW sel=P sub=01 top=04 bottom=21 left=10 right=70 title=\"Pop-up\" wcol=00064\n"
    "WL sel=P row=02 col=03 len=40 text=\"A pop-up window over everything\"\n"
    "wait\n"
    "WW sel=P sub=02\n"
    "wait\n"
    "# A pushed level: the picture is its base screen; popping it brings back the level below\n"
    "WW sub=07\n"
    "WW sel=2 sub=01 top=18 bottom=23 left=20 right=60 title=\"In the pushed level\"\n"
    "WL sel=2 row=02 col=02 len=36 text=\"WW 8 takes this level away\"\n"
    "wait\n"
    "WW sub=08\n";

constexpr std::string_view form_script =
    "# A form in a window: a text field, a date field and an amount field\n"
    "CS row=01 col=01 tcol=00015 text=\"                     Store 0042 - delivery note\"\n"
    "WW sel=1 sub=01 top=05 bottom=15 left=12 right=68 title=\"Delivery\" wcol=00016 tcol=00014\n"
    "WL sel=1 row=02 col=03 len=12 text=\"Customer\"\n"
    "WL sel=1 row=04 col=03 len=12 text=\"Delivered\"\n"
    "WL sel=1 row=06 col=03 len=12 text=\"Amount\"\n"
    "WL sel=1 row=08 col=03 len=12 text=\"Reference\"\n"
    "DL row=18 col=05 len=72 tcol=00007 text=\"Type each field and press Enter; the date as mmddyy\"\n"
    "IN sel=1 row=02 col=16 len=24 type=A\n"
    "IN sel=1 row=04 col=16 type=D\n"
    "IN sel=1 row=06 col=16 len=08 type=2 opt=-\n"
    "CQ sel=N\n"
    "DL row=18 col=05 len=72 tcol=00007 text=\"Print Screen (Ctrl+] p in the host shell) ends the next field\"\n"
    "IN sel=1 row=08 col=16 len=10 type=L\n"
    "DL row=18 col=05 len=72 tcol=00007 text=\"Tap Alt alone (Ctrl+] a) for the key request\"\n"
    "IK\n"
    "DL row=18 col=05 len=72 tcol=00007 text=\" \"\n"
    "DM text=\"Delivery note saved\"\n"
    "WW sel=1 sub=02\n";

constexpr std::string_view usage = "usage: KSCDEMO [DEMO | WINDOWS | FORM | file] [log-file]\r\n";

// DOS reads the text to write from DS:DX, so each piece is first copied from the host string into
// the program's memory.
class Console {
 public:
  Console(pc::Machine& m, std::uint16_t segment) : m_(m), segment_(segment) {}
  // Text through DOS to a handle, "\n" as CR LF.
  void say(std::string_view text, std::uint16_t handle = 1) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    // Writes at most 128 bytes at a time, the size of the line buffer. A text of 300 characters
    // after the CR LF expansion goes out as 128, 128 and 44.
    for (std::size_t at = 0; at < out.size(); at += line_max) {
      std::string_view piece = std::string_view(out).substr(at, line_max);
      for (std::size_t i = 0; i < piece.size(); ++i)
        m_.memory().write8(pc::linear(segment_, static_cast<std::uint16_t>(line_at + i)), static_cast<std::uint8_t>(piece[i]));
      pc::Registers in;
      // AH = 40h is the DOS write call: handle in BX, byte count in CX, data at DS:DX.
      in.ax = 0x4000;
      in.bx = handle;
      in.cx = static_cast<std::uint16_t>(piece.size());
      in.ds = segment_;
      in.dx = line_at;
      m_.call(0x21, in);
    }
  }

 private:
  pc::Machine& m_;
  std::uint16_t segment_;
};

// Names the common DOS errors for the messages; other codes are shown by number, as in "DOS error
// 15".
std::string dos_reason(std::uint16_t error) {
  switch (error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    default: return "DOS error " + std::to_string(error);
  }
}

// Opens (3Dh) or creates (3Ch) a file of drive C: by name: its handle, or the reason.
bool open_by_name(pc::Machine& m, std::uint16_t segment, const std::string& name, std::uint16_t function,
                  std::uint16_t& handle, std::string& reason) {
  // The name is cut to 127 characters so that its terminating zero still fits in the 128-byte
  // buffer.
  m.memory().write_asciiz(pc::linear(segment, line_at), name.substr(0, line_max - 1));
  pc::Registers in;
  // The function number belongs in AH, so 3Dh becomes AX = 3D00h. The zero in AL opens for
  // reading; for 3Ch the zero in CX asks for a file with normal attributes.
  in.ax = static_cast<std::uint16_t>(function << 8);
  in.cx = 0;
  in.ds = segment;
  in.dx = line_at;
  pc::Registers out = m.call(0x21, in);
  // On carry AX holds the error code, otherwise the new handle. `handle` is left alone on failure.
  if (out.carry()) {
    reason = dos_reason(out.ax);
    return false;
  }
  handle = out.ax;
  return true;
}

void close_handle(pc::Machine& m, std::uint16_t handle) {
  pc::Registers close;
  close.ax = 0x3E00;
  close.bx = handle;
  m.call(0x21, close);
}

// Reads a script file of drive C: into the program's memory; an empty result and the
// reason when it cannot.
bool read_script_file(pc::Machine& m, std::uint16_t segment, const std::string& name, std::string& text,
                      std::string& reason) {
  std::uint16_t handle = 0;
  if (!open_by_name(m, segment, name, 0x3D, handle, reason)) return false;
  pc::Registers in;
  in.ax = 0x3F00;
  in.bx = handle;
  in.cx = script_max;
  in.ds = segment;
  in.dx = script_at;
  pc::Registers out = m.call(0x21, in);
  // Closed before the result is examined, so the handle is released on the error paths too. The
  // read's registers are already kept in `out`.
  close_handle(m, handle);
  if (out.carry()) {
    reason = dos_reason(out.ax);
    return false;
  }
  // A full buffer cannot be told apart from a longer file, so it counts as too long rather than
  // running a script that might be cut off.
  if (out.ax == script_max) {
    reason = "longer than " + std::to_string(script_max) + " bytes";
    return false;
  }
  text = m.memory().read_string(pc::linear(segment, script_at), out.ax, '\0');
  return true;
}

// Quotes a blank-padded field for the log without its trailing blanks; a field of blanks only
// shows as "".
std::string show(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return "\"" + s + "\"";
}

struct Cursor {
  int row = 0, column = 0;
};

// BIOS INT 10h, AH = 03h, answers the row in DH and the column in DL, both counted from 0.
Cursor read_cursor(pc::Machine& m) {
  pc::Registers in;
  in.ax = 0x0300;
  pc::Registers out = m.call(0x10, in);
  return Cursor{out.dh(), out.dl()};
}

void place_cursor(pc::Machine& m, Cursor c) {
  pc::Registers in;
  in.ax = 0x0200;
  in.set_dh(static_cast<std::uint8_t>(c.row));
  in.set_dl(static_cast<std::uint8_t>(c.column));
  m.call(0x10, in);
}

// Runs one script line; the log line, or an error text starting with "?".
std::string run_line(pc::Machine& m, KscClient& client, std::string_view line) {
  // Only this copy is upper-cased, to recognise the two script commands in either case. The
  // request itself is prepared from the untouched line, since the case of its code is significant.
  const std::string word = upper_ascii(std::string(line.substr(0, line.find_first_of(" \t"))));
  if (word == "QUERY") {
    auto [ax, bx] = client.query();
    char text[48];
    std::snprintf(text, sizeof text, "query  AX=%04X BX=%04X", ax, bx);
    return text;
  }
  if (word == "WAIT") {  // for a key, so that the screen can be looked at
    // INT 16h with AH = 00h waits until a key is pressed and takes it from the buffer, so that key
    // does not reach the next request.
    pc::Registers in;
    in.ax = 0x0000;
    m.call(0x16, in);
    return "wait";
  }
  // A line that cannot be prepared is never issued; its error text becomes the log line.
  if (std::string error = prepare_request(client, line); !error.empty()) return error;
  const Cursor before = read_cursor(m);
  const std::uint16_t status = client.call();
  // The position the request left is recorded for the log before the cursor moves back. Swapping
  // these two steps would log the old position each time.
  const Cursor after = read_cursor(m);
  place_cursor(m, before);  // the log goes on where it was
  // Taking two characters is enough, as preparation has already refused a code of any other
  // length.
  const std::string code(line.substr(0, 2));
  char text[160];
  std::snprintf(text, sizeof text, "%-4s %2u  reply %-4s alpha %-22s num %s  ans %c  cur %02d,%02d", code.c_str(),
                status, show(client.reply()).c_str(), show(client.alpha_value().substr(0, 20)).c_str(),
                (client.numeric_value() + client.sign()).c_str(), client.p1().ch(p1::answer), after.row,
                after.column);
  return text;
}

// Exit code 0 means every script line could be run, 1 a missing resident, a file error or a bad
// script line, and 2 too many arguments.
int kscdemo_main(pc::Machine& m, const pc::ProgramStart& s) {
  Console console(m, s.code_segment);
  // The resident hides the cursor below the screen; what this program says starts on the
  // screen's last row.
  if (read_cursor(m).row >= 25) {
    // Rows count from 0, so 24 is the last of 25. The newline there scrolls the screen up and
    // leaves a fresh line for the output.
    place_cursor(m, Cursor{24, 0});
    console.say("\n");
  }
  if (s.args.size() > 3) {
    console.say("KSCDEMO: a script and a log file at most\n", 2);
    console.say(usage, 2);
    return 2;
  }
  std::string name = s.args.size() > 1 ? s.args[1] : "DEMO";
  if (name == "--help" || name == "/?") {
    console.say(usage);
    return 0;
  }
  // Built-in names are tried first and in either case, so a file called DEMO, WINDOWS or FORM is
  // not reached by that bare name.
  std::string script(builtin_script(upper_ascii(name)));
  if (script.empty()) {
    std::string reason;
    if (!read_script_file(m, s.code_segment, name, script, reason)) {
      console.say("KSCDEMO: " + name + ": " + reason + "\n", 2);
      return 1;
    }
  }
  // Must come before the client issues anything, as INT 65h belongs to the resident only if its
  // block is there. It also comes before the log is created, so a run without the resident leaves
  // no log file behind.
  if (!block_at_int65(m.memory()).signed_here()) {
    console.say("KSCDEMO: KSCSCREEN is not resident\n", 2);
    return 1;
  }
  // With a log file the screen shows only what the requests draw.
  std::uint16_t log = 1;
  if (s.args.size() > 2) {
    std::string reason;
    if (!open_by_name(m, s.code_segment, s.args[2], 0x3C, log, reason)) {
      console.say("KSCDEMO: " + s.args[2] + ": " + reason + "\n", 2);
      return 1;
    }
  }
  // The client takes the start of the segment, below the script buffer. The script is by now a
  // host string, so requests and log output cannot disturb it.
  KscClient client(m, s.code_segment);
  std::istringstream lines(script);
  int failures = 0;
  for (std::string line; std::getline(lines, line);) {
    // Lines are split at LF, so a file with CR LF endings leaves a CR that would otherwise become
    // part of the last value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string logged = run_line(m, client, std::string_view(line).substr(first));
    // Only lines that could not be prepared count as failures. A status the resident returns is
    // just logged, so DEMO can include requests it refuses and still end with 0.
    if (logged.starts_with("?")) ++failures;
    console.say(logged + "\n", log);
  }
  // Handle 1 is standard output, which this program did not open and so does not close.
  if (log != 1) close_handle(m, log);
  return failures ? 1 : 0;
}

}  // namespace

// The match is exact, so callers pass the name in upper case; the empty view tells them to look
// for a file instead.
std::string_view builtin_script(std::string_view name) {
  if (name == "DEMO") return demo_script;
  if (name == "WINDOWS") return windows_script;
  if (name == "FORM") return form_script;
  return {};
}

pc::Program kscdemo_program() {
  pc::Program p;
  p.name = "KSCDEMO";
  // Covers the request blocks, the script buffer and the line buffer, plus 100h bytes beyond them.
  p.memory_bytes = memory_bytes;
  p.main = kscdemo_main;
  return p;
}

}  // namespace qv::ksc
