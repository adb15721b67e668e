// Key chords by name, for what a terminal cannot send: "ctrl+lshift+f10", "alt" (a tap of
// Alt alone), "ctrl+c", "rctrl+up". Modifiers: ctrl, rctrl, alt, ralt, shift or lshift,
// rshift. Keys: a-z, 0-9, f1-f12, enter, esc, tab, space, backspace, minus, equals, the grey
// keys up, down, left, right, home, end, pgup, pgdn, ins, del, and prtsc.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::pcshell {

// The scan-code bytes of the chord: modifiers pressed in order, the key pressed and
// released, modifiers released in reverse. Nothing for an unknown name.
std::optional<std::vector<std::uint8_t>> chord_bytes(std::string_view spec);

}  // namespace qv::pcshell
