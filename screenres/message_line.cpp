/*
 * Shows one message in the overlay of the bottom row, holds the operator there until an accepted
 * key comes, then takes the message off. The text passes through the shared work line, which
 * show_text displays, so each show is preceded by its own set_work_line.
 */
#include "screenres/message_line.h"

#include <string>

#include "screenres/colours.h"
#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/key_table.h"
#include "screenres/keys.h"
#include "screenres/overlay.h"
#include "screenres/redisplay.h"
#include "screenres/show_text.h"

namespace qv::ksc {

namespace {

constexpr int text_end = 55;      // the text fills the line up to column 54
constexpr std::string_view not_processed = "Not processed";

}  // namespace

std::uint16_t condition_message(const Resident& r, const Request* q, std::string_view text, int condition) {
  std::string line = " ";
  if (condition != 0) line += "Condition " + digits_text(static_cast<std::uint32_t>(condition), 4) + ": ";
  line += text;
  // Padding or cutting to 55 characters fixes where the 25-character prompt starts, so the line is
  // exactly 80 long and column 78, where the cursor waits, is one of its trailing blanks.
  line.resize(text_end, ' ');
  line += "Press ENTER to continue  ";
  set_work_line(r, line);
  const Window base = Window::of(r, -1);
  const int shown = show_text(r, base, message_row, 0, colour_lookup(r, "99999", 8, 1), ShowFlags{true, false, false});
  sound_bell(r);
  // A failed display returns before any key is read, so the operator is not held by an unseen
  // message.
  if (shown) return static_cast<std::uint16_t>(shown);
  for (;;) {
    const KeyEntry k = key_entry(r, read_key_at(r, q, message_row, message_key_column));
    if (k.action == 0 && k.key_class != key_class::not_allowed && k.key_class != key_class::data_character) break;
    sound_bell(r);
  }
  // The wording itself selects this path, so a caller must pass exactly this text to get it.
  if (text == not_processed) {
    set_work_line(r, std::string(work_line_length, ' '));
    const bool layer = q && to_layer(*q);
    return static_cast<std::uint16_t>(
        show_text(r, base, message_row, 0, colour_lookup(r, "99999", 0, 0), ShowFlags{true, layer, true}));
  }
  set_redisplay_range(r, message_row * screen_cols, (message_row + 1) * screen_cols);
  overlay_erase(r, base, message_row, 0, screen_cols);
  flush_screen(r);
  return 0;
}

}  // namespace qv::ksc
