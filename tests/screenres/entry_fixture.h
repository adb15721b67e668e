// Requests that read keys: keys typed one a round while the resident waits, what the
// message line showed at each wait, the beeps, and the values the client got back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/bios_video.h"
#include "platform/pc/scan_codes.h"
#include "platform/textscreen/bios_keys.h"
#include "tests/screenres/screen_fixture.h"

namespace qv::ksc::testing {

// Keys written as text: characters as they are, and {Name} for the others (Enter, Esc,
// Tab, Backspace, CtrlEnter, CtrlU, CtrlZ, F1-F10, AltF9, AltX, Alt1, ShiftTab, Up, Down,
// Left, Right, Ins, Del, PgDn, Home, PrtSc, AltTap, Cp437: a character 80h-FFh).
struct Typed {
  bool scan = false;  // raw scan-code bytes (PrtSc, AltTap)
  std::uint16_t word = 0;
  std::vector<std::uint8_t> bytes;
};

inline std::vector<Typed> parse_keys(std::string_view keys) {
  static const std::map<std::string, std::uint16_t, std::less<>> named = {
      {"Enter", key::enter}, {"Esc", key::esc}, {"Tab", key::tab}, {"Backspace", key::backspace},
      {"CtrlEnter", key::ctrl_enter}, {"CtrlU", key::ctrl_u}, {"CtrlZ", key::ctrl_z}, {"F1", key::f1},
      {"F4", key::f4}, {"F5", key::f5}, {"F8", key::f8}, {"F9", key::f9}, {"F10", key::f10},
      {"AltF9", key::alt_f9}, {"AltX", key::alt_x}, {"Alt1", key::alt_1}, {"ShiftTab", key::shift_tab},
      {"Up", key::up}, {"Down", key::down}, {"Left", key::left}, {"Right", key::right}, {"Ins", key::ins},
      {"Del", key::del}, {"PgDn", key::pgdn}, {"Home", key::home}};
  std::vector<Typed> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '{') {
      out.push_back({false, ts::bios_word_for_char(static_cast<std::uint8_t>(keys[i])), {}});
      continue;
    }
    const std::size_t close = keys.find('}', i);
    const std::string_view name = keys.substr(i + 1, close - i - 1);
    if (name == "PrtSc") out.push_back({true, 0, {0xE0, 0x37, 0xE0, 0xB7}});
    else if (name == "AltTap") out.push_back({true, 0, {0x38, 0xB8}});
    else if (name == "Cp437") out.push_back({true, 0, pc::alt_keypad_bytes(0x82)});  // a character no key gives
    else if (auto it = named.find(name); it != named.end()) out.push_back({false, it->second, {}});
    else ADD_FAILURE() << "no key named " << name;
    i = close;
  }
  return out;
}

// Runs of blanks as one, none at the ends.
inline std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Outcome {
  std::uint16_t status = 0;
  std::string reply, alpha, numeric;  // alpha without its trailing blanks; numeric with the sign
  char answer = ' ';
  int beeps = 0;
  std::string messages;  // what the message line showed at the waits, "|" between
};

class EntryMachine : public ScreenMachine {
 public:
  explicit EntryMachine(std::string_view options = "", pc::MachineConfig c = {}) : ScreenMachine(options, std::move(c)) {}

  std::string message_line() { return squeezed(text_at(23, 0, 80)); }

  // Queues the keys, each typed at a wait after the message line was looked at; a wait with
  // none left ends the test's machine.
  void type(std::string_view keys) {
    for (const Typed& t : parse_keys(keys)) {
      input().then([this](pc::Machine&) { seen(); });
      if (t.scan) input().bytes(t.bytes);
      else input().key(t.word);
    }
    input().tick_when_empty(50);
  }

  // The request with the client's blocks as the line sets them, typing the keys at its
  // waits; the keys `ahead` are typed before it starts.
  Outcome run(std::string_view line, std::string_view keys, std::string_view ahead = "") {
    EXPECT_EQ(prepare_request(client(), line), "") << line;
    for (const Typed& t : parse_keys(ahead)) {
      if (t.scan) m().keyboard().send(t.bytes);
      else m().type_key(t.word);
    }
    return during(keys, [this] { return client().call(); });
  }
  // Anything that waits for keys, with the keys typed at its waits.
  Outcome during(std::string_view keys, const std::function<std::uint16_t()>& action) {
    type(keys);
    messages_.clear();
    m().speaker().clear_events();
    Outcome o;
    o.status = action();
    o.reply = client().reply();
    o.alpha = client().alpha_value();
    while (!o.alpha.empty() && o.alpha.back() == ' ') o.alpha.pop_back();
    o.numeric = client().numeric_value() + client().sign();
    o.answer = client().p1().ch(p1::answer);
    for (const auto& e : m().speaker().events()) o.beeps += e.on;
    for (std::size_t i = 0; i < messages_.size(); ++i) o.messages += (i ? "|" : "") + messages_[i];
    return o;
  }

 private:
  void seen() {
    const std::string line = message_line();
    if (!line.empty() && (messages_.empty() || messages_.back() != line)) messages_.push_back(line);
  }
  std::vector<std::string> messages_;
};

class EntryTest : public ::testing::Test, public EntryMachine {
 protected:
  void SetUp() override { ASSERT_TRUE(installed); }
};

}  // namespace qv::ksc::testing
