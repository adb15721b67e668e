/*
 * Turns a chord written as names joined by plus signs into the bytes a PC keyboard would send.
 * chord_bytes splits the upper-cased text, looks each part up first among the modifiers and then
 * through key_named, and collects the results before it emits anything. press then writes the
 * presses and releases, so a bad name anywhere gives no bytes at all.
 */
#include "tools/pcshell/chords.h"

#include <array>
#include <string>

#include "common/dos_names.h"
#include "platform/textscreen/bios_keys.h"

namespace qv::pcshell {

namespace {

// A key found by name. grey marks the keys whose scan code is sent after an E0h prefix, which is
// all that tells RCTRL from CTRL, or PRTSC from KEYPADSTAR.
struct Named {
  std::string_view name;
  std::uint8_t scan;
  bool grey;
};

constexpr std::array<Named, 7> modifiers = {{{"CTRL", 0x1D, false},
                                             {"RCTRL", 0x1D, true},
                                             {"ALT", 0x38, false},
                                             {"RALT", 0x38, true},
                                             {"SHIFT", 0x2A, false},
                                             {"LSHIFT", 0x2A, false},
                                             {"RSHIFT", 0x36, false}}};

// F11 and F12 are listed here because their codes do not continue the run of F1 to F10, which
// key_named computes.
constexpr std::array<Named, 21> keys = {{{"ENTER", 0x1C, false}, {"ESC", 0x01, false},
                                         {"TAB", 0x0F, false},   {"SPACE", 0x39, false},
                                         {"BACKSPACE", 0x0E, false}, {"MINUS", 0x0C, false},
                                         {"EQUALS", 0x0D, false}, {"F11", 0x57, false},
                                         {"F12", 0x58, false},   {"UP", 0x48, true},
                                         {"DOWN", 0x50, true},   {"LEFT", 0x4B, true},
                                         {"RIGHT", 0x4D, true},  {"HOME", 0x47, true},
                                         {"END", 0x4F, true},    {"PGUP", 0x49, true},
                                         {"PGDN", 0x51, true},   {"INS", 0x52, true},
                                         {"DEL", 0x53, true},    {"PRTSC", 0x37, true},
                                         {"KEYPADSTAR", 0x37, false}}};

// Expects upper-case text. The table is searched first, then single letters and digits, then F1 to
// F10.
std::optional<Named> key_named(const std::string& up) {
  for (const auto& k : keys)
    if (up == k.name) return k;
  // Letters and digits: the key that types them on the US layout.
  if (up.size() == 1 && ((up[0] >= 'A' && up[0] <= 'Z') || (up[0] >= '0' && up[0] <= '9'))) {
    // A BIOS key word has the scan code in its high byte and the character in its low byte. The
    // letter is lowered first, so the lookup is for the unshifted key: C becomes c, with scan code
    // 2Eh.
    const auto ch = static_cast<std::uint8_t>(up[0] >= 'A' ? up[0] - 'A' + 'a' : up[0]);
    return Named{"", static_cast<std::uint8_t>(ts::bios_word_for_char(ch) >> 8), false};
  }
  if (up.size() >= 2 && up[0] == 'F') {
    int n = 0;
    for (std::size_t i = 1; i < up.size(); ++i) {
      if (up[i] < '0' || up[i] > '9') return std::nullopt;
      n = n * 10 + (up[i] - '0');
    }
    // F10 gives n = 10 and so 3Bh + 9 = 44h. F0 and numbers above 10 that the table lacks fall
    // through to no key.
    if (n >= 1 && n <= 10) return Named{"", static_cast<std::uint8_t>(0x3B + n - 1), false};
  }
  return std::nullopt;
}

void press(std::vector<std::uint8_t>& out, const Named& k, bool release) {
  if (k.grey) out.push_back(0xE0);
  // A release is the scan code with bit 7 set: 1Dh pressed, 9Dh released. A grey key has its
  // prefix before both.
  out.push_back(static_cast<std::uint8_t>(k.scan | (release ? 0x80 : 0)));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> chord_bytes(std::string_view spec) {
  std::vector<Named> mods;
  std::optional<Named> key;
  std::string up = upper_ascii(spec);
  std::size_t start = 0;
  // The test is <= so that an empty part after a final plus is still seen: "ctrl+" is refused, and
  // so is an empty text. After the last part, start is set past the size to end the loop.
  while (start <= up.size()) {
    auto plus = up.find('+', start);
    std::string part = up.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    start = plus == std::string::npos ? up.size() + 1 : plus + 1;
    if (part.empty()) return std::nullopt;
    const Named* mod = nullptr;
    for (const auto& m : modifiers)
      if (part == m.name) mod = &m;
    // A modifier counts only before the key. In "c+ctrl" the second part falls through to the test
    // below and the chord is refused.
    if (mod && !key) {
      mods.push_back(*mod);
      continue;
    }
    if (key) return std::nullopt;  // one key per chord, and it comes last
    key = key_named(part);
    if (!key) return std::nullopt;
  }
  if (!key && mods.empty()) return std::nullopt;
  std::vector<std::uint8_t> out;
  // For "ctrl+c" the bytes are 1D 2E AE 9D; for "alt" alone they are 38 B8.
  for (const auto& m : mods) press(out, m, false);
  if (key) {
    press(out, *key, false);
    press(out, *key, true);
  }
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) press(out, *it, true);
  return out;
}

}  // namespace qv::pcshell
