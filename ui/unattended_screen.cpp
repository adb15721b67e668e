#include "ui/unattended_screen.h"

#include "platform/kit/kit_error.h"
#include "platform/kit/kit_screen.h"
#include "platform/textscreen/bios_keys.h"

namespace qv::ui {
namespace {

bool without_terminal = false;

}  // namespace

std::optional<std::uint16_t> UnattendedKeys::poll_key() {
  if (!asked_) return std::nullopt;
  asked_ = false;
  const int key = next_is_escape_ ? kit::kc_esc : kit::kc_enter;
  next_is_escape_ = !next_is_escape_;
  return ts::bios_key_word(key);
}

bool UnattendedKeys::exhausted() {
  asked_ = true;
  return false;
}

int start_screen() {
  if (kit::kit_startup()) return 1;
  if (kit::kit_error != kit::ke_open) return 0;
  // Kept for the whole run: the kit draws into and reads from them until the program ends.
  static ts::MemoryRenderer screen;
  static UnattendedKeys keys;
  kit::kit_devices devices;
  devices.renderer = &screen;
  devices.keys = &keys;
  if (!kit::kit_startup(devices)) return 0;
  without_terminal = true;
  return 1;
}

bool unattended() { return without_terminal; }

}  // namespace qv::ui
