/*
 * Follows port writes to work out pitch and gate, and logs an event when the tone starts, stops or
 * has its divisor reloaded while sounding. Port 43h sets how the bytes at port 42h build the
 * divisor, and port 61h switches the tone; bios_beep uses all three in that order.
 */
#include "platform/pc/timer_speaker.h"

#include "platform/pc/keyboard_controller.h"

namespace qv::pc {

std::uint8_t TimerSpeaker::read(std::uint16_t port) {
  if (port == 0x61) {
    ++reads_;
    // Bit 4 is the refresh toggle and bit 5 the channel 2 output; busy loops watch them move.
    std::uint8_t v = static_cast<std::uint8_t>(port61_ & 0x0F);
    // Successive reads give 10h, 20h, 30h, 00h, driven by the read count and not by time.
    if (reads_ & 1) v |= 0x10;
    if (reads_ & 2) v |= 0x20;
    return v;
  }
  return 0xFF;
}

void TimerSpeaker::log(bool on) {
  SpeakerEvent e{now ? now() : 0, on, on ? hertz() : 0};
  events_.push_back(e);
  if (on_event) on_event(e);
}

void TimerSpeaker::write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x43:
      if ((value & 0xC0) == 0x80) {  // channel 2
        control_ = value;
        low_next_ = true;
      }
      break;
    case 0x42: {
      std::uint8_t access = static_cast<std::uint8_t>((control_ >> 4) & 0x03);
      if (access == 1) {
        divisor_ = value;
      } else if (access == 2) {
        divisor_ = static_cast<std::uint32_t>(value) << 8;
      } else if (low_next_) {
        latch_ = value;
        low_next_ = false;
        // Waits for the high byte, so no pitch is logged from half a divisor: 33h, then 05h, makes
        // 1331.
        return;
      } else {
        divisor_ = latch_ | (static_cast<std::uint32_t>(value) << 8);
        low_next_ = true;
      }
      if (sounding()) log(true);
      break;
    }
    case 0x61: {
      bool was = sounding();
      // The acknowledge happens as bit 7 falls, so it must be set first and then cleared.
      if ((port61_ & 0x80) && !(value & 0x80)) kbc_.acknowledge();
      port61_ = value;
      if (sounding() != was) log(sounding());
      break;
    }
    default:
      break;
  }
}

void TimerSpeaker::bios_beep() {
  write(0x43, 0xB6);
  write(0x42, 0x33);  // about 896 Hz
  write(0x42, 0x05);
  write(0x61, static_cast<std::uint8_t>(port61_ | 0x03));
  write(0x61, static_cast<std::uint8_t>(port61_ & ~0x03));
}

}  // namespace qv::pc
