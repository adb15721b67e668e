// The 8253 timer's channel 2 (ports 42h, 43h) and the system control port 61h that gates
// it onto the speaker. A tone sounds while bits 0 and 1 of port 61h are both set, at
// 1,193,182 / divisor Hz. Every start and stop is logged with the tick count, so tests can
// hear what a program beeped. Bit 7 of port 61h is the keyboard acknowledge.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::pc {

class KeyboardController;

struct SpeakerEvent {
  std::uint32_t tick = 0;    // BIOS tick count when it happened
  bool on = false;
  std::uint32_t hertz = 0;   // pitch while on
  friend bool operator==(const SpeakerEvent&, const SpeakerEvent&) = default;
};

class TimerSpeaker {
 public:
  static constexpr std::uint32_t input_hz = 1193182;

  explicit TimerSpeaker(KeyboardController& kbc) : kbc_(kbc) {}

  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

  bool sounding() const { return (port61_ & 0x03) == 0x03; }
  std::uint32_t hertz() const { return input_hz / (divisor_ ? divisor_ : 65536u); }
  const std::vector<SpeakerEvent>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  // A short beep as the BIOS gives it (full keyboard buffer, BEL on the screen).
  void bios_beep();

  std::function<std::uint32_t()> now;  // the tick count, for the log
  std::function<void(const SpeakerEvent&)> on_event;  // the host may make it audible

 private:
  void log(bool on);

  KeyboardController& kbc_;
  std::uint8_t port61_ = 0;
  std::uint32_t divisor_ = 0;
  std::uint8_t control_ = 0;
  bool low_next_ = true;
  std::uint16_t latch_ = 0;
  std::uint32_t reads_ = 0;
  std::vector<SpeakerEvent> events_;
};

}  // namespace qv::pc
