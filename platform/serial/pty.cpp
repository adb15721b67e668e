/*
 * Makes a pseudo-terminal pair, keeps both ends open in one object, and pauses or resumes the
 * slave's output through terminal flow control.
 */
#include "platform/serial/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include "platform/serial/tty_line.h"

namespace qv::serial {

std::unique_ptr<PtyPair> PtyPair::create() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // The unlock has to come before the slave is opened below, since a locked slave refuses the
  // open.
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    return nullptr;
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return nullptr;
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!slave.valid() || make_raw(slave.get()) != kit_ok) return nullptr;
  return std::make_unique<PtyPair>(std::move(master), std::move(slave), name);
}

void PtyPair::hold_output(bool held) { ::tcflow(slave_.get(), held ? TCOOFF : TCOON); }

}  // namespace qv::serial
