#include "platform/pc/crt_ports.h"

namespace qv::pc {

std::uint8_t CrtPorts::read(std::uint16_t port) {
  if (port != 0x3DA) return 0xFF;
  ++reads_;
  // One read in four falls in the vertical retrace; every other read in the display gap.
  std::uint8_t v = 0;
  if (reads_ & 1) v |= 0x01;
  if ((reads_ & 3) == 3) v |= 0x08;
  return v;
}

void CrtPorts::write(std::uint16_t port, std::uint8_t value) {
  if (port == 0x3D8) mode_control_ = value;
}

}  // namespace qv::pc
