/*
 * Runs each console call as work that can be started over: serve keeps a copy of the registers and
 * calls serve_once, and when the program goes on after Ctrl-C, control_c unwinds by throwing
 * RestartFunction, which serve and read_line_into catch to begin again. Input goes through
 * wait_key, then read_char or buffered_input, and echo goes through output. Three things outlast a
 * call: the second byte of an extended key, the break flag and the unread rest of a line.
 */
#include "platform/pc/dos_console.h"

#include "platform/pc/bios_data_area.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

namespace {

// Thrown by the Ctrl-C path when the handler lets the program go on: the function restarts.
struct RestartFunction {};

}  // namespace

void DosConsole::install() {
  m_.install_system_vector(0x1B, map::dos_segment, map::dos_stub_area,
                           [this](Machine&) { break_pending_ = true; });
  // Until a program installs its own handler, INT 23h comes back with carry set, which control_c
  // takes as a request to end the program.
  m_.install_system_vector(0x23, map::dos_segment, map::dos_stub_area,
                           [](Machine& m) { m.regs().set_carry(true); });
  m_.install_system_vector(0x28, map::dos_segment, map::dos_stub_area, [](Machine&) {});
}

void DosConsole::output(std::uint8_t ch) {
  if (ch == '\t') {
    std::uint8_t page = m_.memory().read8(bda::at(bda::active_page));
    int col = m_.memory().read8(bda::at(static_cast<std::uint16_t>(bda::cursor_positions + page * 2)));
    // Spaces run to the next multiple of 8 and at least one is written: from column 5 three, from
    // column 8 eight.
    do output(' '); while (++col % 8 != 0);
    return;
  }
  Registers in;
  in.ax = static_cast<std::uint16_t>(0x0E00 | ch);
  in.bx = 0x0007;
  m_.call(0x10, in);
}

// Only looks: the key stays in the BIOS buffer until function 00h takes it, so callers may test it
// and leave it for a later read.
bool DosConsole::key_ready(std::uint16_t& key) {
  Registers in;
  in.ax = 0x0100;
  Registers out = m_.call(0x16, in);
  key = out.ax;
  return !out.zero();
}

void DosConsole::control_c() {
  output('^');
  output('C');
  output('\r');
  output('\n');
  Registers saved = m_.regs();
  Registers& r = m_.regs();
  // The handler sees the registers the program made its call with, not those of the work under
  // way.
  r.load_arguments(entry_);
  r.set_carry(false);
  m_.interrupt(0x23);
  bool abort = m_.regs().carry();
  m_.regs() = saved;
  // The root process is not ended this way; for it the call restarts even when carry is set.
  if (abort && dos_.process().current_psp() != dos_.root_psp())
    dos_.terminate(0, TerminationType::control_c);
  throw RestartFunction{};
}

void DosConsole::check_break() {
  std::uint16_t key;
  if (break_pending_) {
    // Cleared first, because control_c does not return here and a flag left set would break again
    // on the restarted call.
    break_pending_ = false;
    if (key_ready(key) && key == 0x0000) wait_key(false);  // the BIOS's Ctrl-Break key
    control_c();
  }
  if (key_ready(key) && (key & 0xFF) == 0x03) {
    wait_key(false);
    control_c();
  }
}

std::uint16_t DosConsole::wait_key(bool breaks) {
  std::uint16_t key;
  for (;;) {
    if (breaks) check_break();
    if (key_ready(key)) break;
    m_.call(0x28, Registers{});
    m_.idle();
  }
  Registers in;
  in.ax = 0x0000;
  return m_.call(0x16, in).ax;
}

std::uint8_t DosConsole::read_char(bool breaks, bool echo) {
  if (pending_scan_ >= 0) {
    auto c = static_cast<std::uint8_t>(pending_scan_);
    pending_scan_ = -1;
    return c;
  }
  std::uint16_t key = wait_key(breaks);
  auto c = static_cast<std::uint8_t>(key);
  if (breaks && c == 0x03) control_c();
  // An extended key takes two reads: 3B00h gives 0 now and 3Bh on the next call, with no wait and
  // no echo.
  if (c == 0) pending_scan_ = key >> 8;
  else if (echo) output(c);
  return c;
}

// The buffer holds its size in byte 0, the count in byte 1 and the text from byte 2. The closing
// CR is stored but not counted.
void DosConsole::buffered_input(std::uint32_t buffer) {
  Memory& mem = m_.memory();
  std::uint8_t max = mem.read8(buffer);
  if (max == 0) return;
  std::uint8_t count = 0;
  for (;;) {
    std::uint16_t key = wait_key(true);
    auto c = static_cast<std::uint8_t>(key);
    if (c == 0x03) control_c();
    if (c == 0x0D) {
      mem.write8(buffer + 2 + count, 0x0D);
      output('\r');
      break;
    }
    if (c == 0x08) {
      if (count > 0) {
        --count;
        output(8);
        output(' ');
        output(8);
      }
      continue;
    }
    if (c == 0x1B) {  // Escape drops the line typed so far
      output('\\');
      output('\r');
      output('\n');
      count = 0;
      continue;
    }
    if (c == 0) continue;  // extended keys edit nothing here
    // One place is kept for the CR: a size of 128 takes 127 characters, and further ones only
    // beep.
    if (count + 1 >= max) {
      output(7);
      continue;
    }
    mem.write8(buffer + 2 + count, c);
    ++count;
    if (c < 0x20 && c != '\t') {
      output('^');
      output(static_cast<std::uint8_t>(c + 0x40));
    } else {
      output(c);
    }
  }
  mem.write8(buffer + 1, count);
}

std::uint16_t DosConsole::read_line_into(std::uint32_t buffer, std::uint16_t max) {
  // A new line is typed only when the last is used up. "DIR" with CR LF is 5 bytes, so a read of 3
  // gets "DIR" and the next gets CR LF.
  if (line_.empty()) {
    // Buffered input into a scratch area of DOS's own segment.
    const std::uint32_t scratch = linear(map::dos_segment, 0x0400);
    m_.memory().write8(scratch, 128);
    for (;;) {
      // A Ctrl-C here must restart only the typing, so it is caught before it reaches serve.
      try {
        buffered_input(scratch);
        break;
      } catch (const RestartFunction&) {
      }
    }
    std::uint8_t n = m_.memory().read8(scratch + 1);
    line_ = m_.memory().read_string(scratch + 2, n, '\r');
    line_ += "\r\n";
    output('\n');
  }
  std::uint16_t n = static_cast<std::uint16_t>(std::min<std::size_t>(line_.size(), max));
  for (std::uint16_t i = 0; i < n; ++i) m_.memory().write8(buffer + i, static_cast<std::uint8_t>(line_[i]));
  line_.erase(0, n);
  return n;
}

bool DosConsole::serve(Registers& r) {
  std::uint8_t fn = r.ah();
  if (fn < 0x01 || fn > 0x0C) return false;
  // A resident woken by INT 28h may call the console again: each call keeps its own entry.
  struct Entry {
    Registers& slot;
    Registers outer;
    ~Entry() { slot = outer; }
  } keep{entry_, entry_};
  const Registers entry = r;
  for (;;) {
    entry_ = entry;
    try {
      serve_once(r);
      return true;
    } catch (const RestartFunction&) {
      m_.regs() = entry;
    }
  }
}

void DosConsole::serve_once(Registers& r) {
  switch (r.ah()) {
    case 0x01:
      r.set_al(read_char(true, true));
      return;
    case 0x02:
      output(r.dl());
      check_break();
      return;
    case 0x03:
    case 0x04:
    case 0x05:
      return;  // AUX and PRN by function number: nothing attached
    case 0x06:
      if (r.dl() != 0xFF) {
        output(r.dl());
        return;
      }
      {
        std::uint16_t key;
        if (pending_scan_ < 0 && !key_ready(key)) {
          r.set_al(0);
          r.set_zero(true);
          return;
        }
        r.set_al(read_char(false, false));
        r.set_zero(false);
      }
      return;
    case 0x07:
      r.set_al(read_char(false, false));
      return;
    case 0x08:
      r.set_al(read_char(true, false));
      return;
    case 0x09: {
      std::uint32_t at = linear(r.ds, r.dx);
      // The bound stops the output after 64K characters if no '$' is found.
      for (std::uint32_t i = 0; i < 0x10000; ++i) {
        std::uint8_t c = m_.memory().read8(at + i);
        if (c == '$') break;
        output(c);
      }
      check_break();
      return;
    }
    case 0x0A:
      buffered_input(linear(r.ds, r.dx));
      return;
    case 0x0B: {
      check_break();
      std::uint16_t key;
      r.set_al(pending_scan_ >= 0 || key_ready(key) ? 0xFF : 0x00);
      return;
    }
    case 0x0C: {
      std::uint16_t key;
      pending_scan_ = -1;
      while (key_ready(key)) {
        Registers in;
        in.ax = 0x0000;
        m_.call(0x16, in);
      }
      std::uint8_t sub = r.al();
      if (sub == 0x01 || sub == 0x06 || sub == 0x07 || sub == 0x08 || sub == 0x0A) {
        // The second function is chosen by AH, so it is swapped in and put back. A restart reloads
        // AH as 0Ch and empties the keyboard again.
        r.set_ah(sub);
        serve_once(r);
        r.set_ah(0x0C);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace qv::pc
