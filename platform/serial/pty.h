// A pseudo-terminal pair: the master end, which the line simulator (or a test) holds and
// speaks through, and the path of the slave end, which a port opens as its device.
#pragma once

#include <memory>
#include <string>

#include "platform/serial/unique_fd.h"

namespace qv::serial {

class PtyPair {
 public:
  // A new pair in raw mode, or null when the system has none to give. The master is
  // non-blocking. The slave stays open here too, so the pair lives on while ports open
  // and close it, and nothing written to it is echoed or translated before a port opens.
  static std::unique_ptr<PtyPair> create();

  int master() const { return master_.get(); }
  // Holds the slave end's writers (or lets them go on): while held, what is written there
  // waits in the writer, as at a serial port whose buffer is full.
  void hold_output(bool held);
  const std::string& slave_path() const { return slave_path_; }

  PtyPair(UniqueFd master, UniqueFd slave, std::string path)
      : master_(std::move(master)), slave_(std::move(slave)), slave_path_(std::move(path)) {}

 private:
  UniqueFd master_;
  UniqueFd slave_;
  std::string slave_path_;
};

}  // namespace qv::serial
