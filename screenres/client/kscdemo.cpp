#include "screenres/client/kscdemo.h"

#include <cstdio>
#include <sstream>

#include "common/dos_names.h"
#include "screenres/client/ksc_client.h"
#include "screenres/resident_block.h"

namespace qv::ksc {

namespace {

// The program's memory after its PSP.
constexpr std::uint16_t script_at = KscClient::bytes_needed;
constexpr std::uint16_t script_max = 0x2000;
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

constexpr std::string_view usage = "usage: KSCDEMO [DEMO | file]\r\n";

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
    for (std::size_t at = 0; at < out.size(); at += line_max) {
      std::string_view piece = std::string_view(out).substr(at, line_max);
      for (std::size_t i = 0; i < piece.size(); ++i)
        m_.memory().write8(pc::linear(segment_, static_cast<std::uint16_t>(line_at + i)), static_cast<std::uint8_t>(piece[i]));
      pc::Registers in;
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

std::string dos_reason(std::uint16_t error) {
  switch (error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    default: return "DOS error " + std::to_string(error);
  }
}

// Reads a script file of drive C: into the program's memory; an empty result and the
// reason when it cannot.
bool read_script_file(pc::Machine& m, std::uint16_t segment, const std::string& name, std::string& text,
                      std::string& reason) {
  m.memory().write_asciiz(pc::linear(segment, line_at), name.substr(0, line_max - 1));
  pc::Registers in;
  in.ax = 0x3D00;
  in.ds = segment;
  in.dx = line_at;
  pc::Registers out = m.call(0x21, in);
  if (out.carry()) {
    reason = dos_reason(out.ax);
    return false;
  }
  const std::uint16_t handle = out.ax;
  in.ax = 0x3F00;
  in.bx = handle;
  in.cx = script_max;
  in.dx = script_at;
  out = m.call(0x21, in);
  pc::Registers close;
  close.ax = 0x3E00;
  close.bx = handle;
  m.call(0x21, close);
  if (out.carry()) {
    reason = dos_reason(out.ax);
    return false;
  }
  if (out.ax == script_max) {
    reason = "longer than " + std::to_string(script_max) + " bytes";
    return false;
  }
  text = m.memory().read_string(pc::linear(segment, script_at), out.ax, '\0');
  return true;
}

std::string show(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return "\"" + s + "\"";
}

struct Cursor {
  int row = 0, column = 0;
};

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

// Sets one field of a script line (a number keeps its last two digits); false for a field
// the script language does not know.
bool set_field(KscClient& client, std::string_view name, std::string_view value) {
  auto two_digits = [&](std::uint16_t at) {
    bool all_digits = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
    if (all_digits) client.digits(at, (value.size() > 1 ? value[value.size() - 2] - '0' : 0) * 10 + (value.back() - '0'), 2);
    else client.chars(at, (std::string(value) + "  ").substr(0, 2));
  };
  if (name == "sel") client.selector(value.empty() ? ' ' : value[0]);
  else if (name == "row") two_digits(p1::row);
  else if (name == "col") two_digits(p1::column);
  else if (name == "len") two_digits(p1::length);
  else if (name == "sub") two_digits(p1::sub_code);
  else if (name == "type") client.chars(p1::field_type, value.substr(0, 1));
  else if (name == "opt") client.chars(p1::field_option, value.substr(0, 1));
  else if (name == "text") client.text(value);
  else return false;
  return true;
}

// Runs one script line; the log line, or an error text starting with "?".
std::string run_line(pc::Machine& m, KscClient& client, std::string_view line) {
  std::istringstream words{std::string(line)};
  std::string code;
  words >> code;
  if (upper_ascii(code) == "QUERY") {
    auto [ax, bx] = client.query();
    char text[48];
    std::snprintf(text, sizeof text, "query  AX=%04X BX=%04X", ax, bx);
    return text;
  }
  if (code.size() != 2) return "? a request code has two letters: " + code;
  client.reset();
  client.code(code);
  for (std::string word; words >> word;) {
    auto eq = word.find('=');
    std::string name = word.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (name == "text") {  // the rest of the line
      auto at = line.find("text=");
      value = std::string(line.substr(at + 5));
      set_field(client, name, value);
      break;
    }
    if (!set_field(client, name, value)) return "? unknown field " + name;
  }
  const Cursor before = read_cursor(m);
  const std::uint16_t status = client.call();
  const Cursor after = read_cursor(m);
  place_cursor(m, before);  // the log goes on where it was
  char text[160];
  std::snprintf(text, sizeof text, "%-4s %2u  reply %-4s alpha %-14s num %s  cur %02d,%02d", code.c_str(), status,
                show(client.reply()).c_str(), show(client.alpha_value().substr(0, 12)).c_str(),
                (client.numeric_value() + client.sign()).c_str(), after.row, after.column);
  return text;
}

int kscdemo_main(pc::Machine& m, const pc::ProgramStart& s) {
  Console console(m, s.code_segment);
  if (s.args.size() > 2) {
    console.say("KSCDEMO: one script at most\n", 2);
    console.say(usage, 2);
    return 2;
  }
  std::string name = s.args.size() > 1 ? s.args[1] : "DEMO";
  if (name == "--help" || name == "/?") {
    console.say(usage);
    return 0;
  }
  std::string script(builtin_script(upper_ascii(name)));
  if (script.empty()) {
    std::string reason;
    if (!read_script_file(m, s.code_segment, name, script, reason)) {
      console.say("KSCDEMO: " + name + ": " + reason + "\n", 2);
      return 1;
    }
  }
  if (!block_at_int65(m.memory()).signed_here()) {
    console.say("KSCDEMO: KSCSCREEN is not resident\n", 2);
    return 1;
  }
  // The resident hides the cursor below the screen; the log starts on the screen's last row.
  if (read_cursor(m).row >= 25) {
    place_cursor(m, Cursor{24, 0});
    console.say("\n");
  }
  KscClient client(m, s.code_segment);
  std::istringstream lines(script);
  int failures = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string logged = run_line(m, client, std::string_view(line).substr(first));
    if (logged.starts_with("?")) ++failures;
    console.say(logged + "\n");
  }
  return failures ? 1 : 0;
}

}  // namespace

std::string_view builtin_script(std::string_view name) { return name == "DEMO" ? demo_script : std::string_view{}; }

pc::Program kscdemo_program() {
  pc::Program p;
  p.name = "KSCDEMO";
  p.memory_bytes = memory_bytes;
  p.main = kscdemo_main;
  return p;
}

}  // namespace qv::ksc
