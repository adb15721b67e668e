// The colour adapter's status port 3DAh and mode-control port 3D8h. Bit 3 of the status is
// the vertical retrace and bit 0 the display-enable gap; both move with every read, so a
// program that waits for the retrace before it writes video memory gets through at once.
// Bit 3 of the mode-control value switches the display on and off.
#pragma once

#include <cstdint>

namespace qv::pc {

class CrtPorts {
 public:
  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

  std::uint8_t mode_control() const { return mode_control_; }
  bool display_enabled() const { return (mode_control_ & 0x08) != 0; }
  void set_mode_control(std::uint8_t v) { mode_control_ = v; }  // by the BIOS on a mode set

 private:
  std::uint32_t reads_ = 0;
  std::uint8_t mode_control_ = 0x29;
};

}  // namespace qv::pc
