/*
 * Deletes files on the simulated PC through DOS function 41h, which takes the name as zero-ended
 * text at DS:DX.
 */
#include "platform/pc/machine.h"
#include "utils/utils_programs.h"

namespace qv::utils {

void delete_args(pc::Machine& m, std::uint16_t scratch_segment, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    m.memory().write_asciiz(pc::linear(scratch_segment, 0), name);
    pc::Registers in;
    in.ax = 0x4100;
    in.ds = scratch_segment;
    in.dx = 0;
    m.call(0x21, in);
  }
}

pc::Program purge_program() {
  pc::Program p;
  p.name = "PURGE";
  p.memory_bytes = 0x400;
  p.main = [](pc::Machine& m, const pc::ProgramStart& s) {
    // Each name overwrites the one before at offset 0 of the code segment, which serves as the
    // scratch space.
    delete_args(m, s.code_segment, std::vector<std::string>(s.args.begin() + 1, s.args.end()));
    return 0;
  };
  return p;
}

}  // namespace qv::utils
