// The BIOS keyboard: the INT 09h handler that turns scan codes from port 60h into shift
// state and key words in the BIOS ring, and the INT 16h service that programs read keys
// through (functions 00h, 01h, 02h, 10h, 11h).
#pragma once

#include <cstdint>
#include <optional>

namespace qv::pc {

class Machine;

class BiosKeyboard {
 public:
  explicit BiosKeyboard(Machine& m) : m_(m) {}
  void install();

  // The ring in the BIOS data area, as INT 09h fills it and INT 16h empties it.
  bool ring_put(std::uint16_t key_word);  // false when full (the key is dropped)
  std::optional<std::uint16_t> ring_peek() const;
  std::optional<std::uint16_t> ring_take();
  int ring_count() const;
  bool ring_full() const;  // the next key would be dropped
  void ring_clear();

  std::uint32_t dropped_keys() const { return dropped_; }

  // How the old functions (00h, 01h) see a key word: nullopt for keys that only the
  // extended functions report.
  static std::optional<std::uint16_t> old_view(std::uint16_t key_word);
  static std::uint16_t extended_view(std::uint16_t key_word);

 private:
  void int09();
  void int16();
  void make_key(std::uint8_t s, bool grey);
  std::optional<std::uint16_t> next_for(bool extended, bool remove);

  Machine& m_;
  std::uint32_t dropped_ = 0;
};

}  // namespace qv::pc
