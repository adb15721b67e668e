// The transfer engine's line on a serial kit port.
#pragma once

#include "common/tick_clock.h"
#include "link/byte_channel.h"
#include "platform/serial/serial_port.h"

namespace qv {

// Lends a serial port and a tick clock to the transfer engine: port calls go straight through, and
// Ticks reads the clock. Both are held by reference and not owned, so they must outlive the
// channel.
class SerialChannel final : public ByteChannel {
 public:
  // The default is the system clock, while a port from port_open runs on link_clock(); once
  // set_link_clock has put another clock in place, pass that one here too.
  explicit SerialChannel(serial::SerialPort& port, TickClock& clock = system_tick_clock())
      : port_(port), clock_(clock) {}

  int ReadChar() override { return port_.ReadChar(); }
  int ReadCharTimed(std::int32_t ms) override { return port_.ReadCharTimed(ms); }
  std::int32_t RxUsed() override { return port_.RxUsed(); }
  void DrainInput() override { port_.DrainInput(); }
  const_byte_span Waiting() override { return port_.RxWaiting(); }
  void Skip(std::size_t n) override { port_.RxSkip(n); }
  int WriteChar(std::uint8_t b) override { return port_.WriteChar(b); }
  int WriteBuffer(const_byte_span bytes) override { return port_.WriteBuffer(bytes); }
  // Flow control off and on again: the kit forgets the XOFF it was holding to.
  void ReleaseXoffHold() override {
    // Flow control ends up on, whatever it was before the call.
    port_.SetXonXoff(0);
    port_.SetXonXoff(1);
  }
  int LastStatus() const override { return port_.last_status(); }
  void SetLastStatus(int code) override { port_.set_last_status(static_cast<std::int16_t>(code)); }
  std::int32_t LastCount() const override { return port_.last_count(); }
  // WriteTimed stores its running total here, so LastCount covers the whole buffer and not just
  // the last partial write.
  void SetLastCount(std::int32_t n) override { port_.set_last_count(n); }
  int CarrierDetect() override { return port_.CarrierDetect(); }
  bool HungUp() override { return port_.HungUp(); }
  void WaitTicks(int n) override;
  void WaitForRoom(std::size_t wanted) override;
  std::uint32_t Ticks() override { return clock_.ticks(); }

 private:
  serial::SerialPort& port_;
  TickClock& clock_;
};

}  // namespace qv
