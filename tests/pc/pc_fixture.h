// A machine with a scratch folder as drive C:, and small helpers for calling services as a
// program would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/pc/bios_video.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_errors.h"
#include "platform/pc/dos_memory.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"
#include "platform/pc/program_loader.h"
#include "tests/support/temp_dir.h"

namespace qv::pc::testing {

class PcTest : public ::testing::Test {
 protected:
  explicit PcTest(MachineConfig c = {}) {
    c.drive_c = dir_.path();
    m_ = std::make_unique<Machine>(std::move(c));
    m_->set_host_input(&input_);
  }

  Machine& m() { return *m_; }
  Memory& mem() { return m_->memory(); }

  static Registers regs(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return r;
  }
  Registers dos(Registers in) { return m_->call(0x21, in); }
  Registers dos(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    return dos(regs(ax, bx, cx, dx));
  }

  // A scratch block of `paragraphs`, owned by the command interpreter.
  std::uint16_t scratch(std::uint16_t paragraphs = 0x40) {
    Registers out = dos(0x4800, paragraphs);
    EXPECT_FALSE(out.carry());
    return out.ax;
  }
  // Points vector n at `fn`, bound at the start of a fresh scratch block.
  void hook(std::uint8_t n, NativeHandler fn) {
    FarPtr at{scratch(), 0};
    m_->bind(at, std::move(fn));
    m_->set_vector(n, at);
  }
  // A row of the page on show, trailing blanks dropped.
  std::string screen_row(int row) {
    const ts::TextPage& page = m_->video().display();
    std::string s;
    for (int c = 0; c < ts::page_cols; ++c) s.push_back(static_cast<char>(page.at(row, c).ch));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Writes a NUL-terminated name at seg:0 and returns registers with DS:DX at it.
  Registers named(std::uint16_t ax, std::uint16_t seg, std::string_view name, std::uint16_t cx = 0) {
    mem().write_asciiz(linear(seg, 0), name);
    Registers r = regs(ax, 0, cx, 0);
    r.ds = seg;
    return r;
  }

  qv::testing::TempDir dir_;
  ScriptedInput input_;
  std::unique_ptr<Machine> m_;
};

}  // namespace qv::pc::testing
