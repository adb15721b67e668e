/*
 * Builds the text of a DeadVectorError from the interrupt number and the target address.
 */
#include "platform/pc/machine_errors.h"

namespace qv::pc {

namespace {

std::string dead_text(int vector, FarPtr target) {
  char buf[96];
  // Zero is a real interrupt number, so only negative values mean a far call; 21h gives "INT 21h
  // leads to ...".
  if (vector >= 0)
    std::snprintf(buf, sizeof buf, "INT %02Xh leads to %s, where no live handler is", vector,
                  to_string(target).c_str());
  else
    std::snprintf(buf, sizeof buf, "far call to %s, where no live handler is",
                  to_string(target).c_str());
  return buf;
}

}  // namespace

DeadVectorError::DeadVectorError(int vector, FarPtr target)
    : MachineError(dead_text(vector, target)), vector_(vector), target_(target) {}

}  // namespace qv::pc
