/*
 * Builds the PSP of a new program in the machine's memory and answers the DOS calls for the
 * current PSP, the transfer address and the interrupt vectors. build_psp() only writes memory:
 * making the PSP current and giving it an instance number are separate calls for whoever starts
 * the program.
 */
#include "platform/pc/dos_psp.h"

#include <algorithm>

#include "platform/pc/dos_errors.h"
#include "platform/pc/machine.h"

namespace qv::pc {

void DosProcess::build_psp(std::uint16_t segment, std::uint16_t end_segment, std::uint16_t parent,
                           std::uint16_t environment, std::string_view tail) {
  Memory& mem = m_.memory();
  std::uint32_t p = linear(segment, 0);
  mem.fill(p, 256, 0);
  mem.write8(p + 0, 0xCD);
  mem.write8(p + 1, 0x20);
  mem.write16(p + psp::end_of_memory, end_segment);
  // These three are copies of the vectors as they stand now, so any change meant for the new
  // program's PSP has to be made before this call.
  mem.write_far(p + psp::terminate_address, m_.vector(0x22));
  mem.write_far(p + psp::break_address, m_.vector(0x23));
  mem.write_far(p + psp::critical_address, m_.vector(0x24));
  mem.write16(p + psp::parent, parent);
  mem.fill(p + psp::job_files, psp::job_files_count, 0xFF);
  mem.write16(p + psp::environment, environment);
  mem.write16(p + psp::job_files_size, psp::job_files_count);
  mem.write_far(p + psp::job_files_pointer, FarPtr{segment, psp::job_files});
  mem.write8(p + psp::dos_call, 0xCD);
  mem.write8(p + psp::dos_call + 1, 0x21);
  mem.write8(p + psp::dos_call + 2, 0xCB);
  mem.fill(p + psp::fcb1 + 1, 11, ' ');
  mem.fill(p + psp::fcb2 + 1, 11, ' ');
  // Longer tails are cut to 126 characters, which puts the closing 0Dh at offset FFh, the last
  // byte of the PSP; one more would write into the program behind it.
  std::size_t n = std::min<std::size_t>(tail.size(), 126);
  mem.write8(p + psp::tail, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i)
    mem.write8(p + psp::tail + 1 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(tail[i]));
  mem.write8(p + psp::tail + 1 + static_cast<std::uint32_t>(n), 0x0D);
}

std::uint32_t DosProcess::new_instance(std::uint16_t psp) {
  // A PSP segment used again gets a new number, replacing the old one. Numbering starts at 1,
  // which leaves 0 for instance_of() to report a segment never registered.
  instances_[psp] = next_instance_;
  return next_instance_++;
}

std::uint32_t DosProcess::instance_of(std::uint16_t psp) const {
  auto it = instances_.find(psp);
  return it == instances_.end() ? 0 : it->second;
}

bool DosProcess::serve(Registers& r) {
  switch (r.ah()) {
    case 0x1A:
      dta_ = FarPtr{r.ds, r.dx};
      return true;
    case 0x2F:
      r.es = dta_.segment;
      r.bx = dta_.offset;
      return true;
    case 0x25:
      m_.set_vector(r.al(), FarPtr{r.ds, r.dx});
      return true;
    case 0x35: {
      FarPtr v = m_.vector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      return true;
    }
    case 0x50:
      current_ = r.bx;
      return true;
    case 0x51:
    case 0x62:
      r.bx = current_;
      return true;
    default:
      return false;
  }
}

}  // namespace qv::pc
