// A machine with TW on drive C:, a program that reads keys as an application does, and the
// installed copy's data to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/dos_files.h"
#include "tests/pc/pc_fixture.h"
#include "tw/tw_data.h"
#include "tw/tw_program.h"

namespace qv::tw {

using pc::ExecResult;
using pc::FarPtr;
using pc::Machine;
using pc::Registers;
using pc::linear;

namespace testing {

class TwTest : public pc::testing::PcTest {
 protected:
  explicit TwTest(pc::MachineConfig c = {}) : PcTest(std::move(c)) {
    m().programs().add(tw_program());
    // READER: reads `reads_` keys through INT 16h function `read_function_`, noting each
    // with the tick count at which it came.
    m().programs().add(pc::Program{"READER", {}, 0x400, [this](Machine& mm, const pc::ProgramStart&) {
      for (int i = 0; i < reads_; ++i) {
        Registers in;
        in.set_ah(read_function_);
        keys_.push_back(mm.call(0x16, in).ax);
        key_ticks_.push_back(mm.ticks());
      }
      return 0;
    }});
    input_.tick_when_empty(20000);
  }

  ExecResult tw(const std::string& args) { return m().programs().exec("TW", " " + args); }
  // The installed copy, where INT 9 leads.
  TwData copy() { return TwData(mem(), m().vector(0x09).segment); }
  // An application reads n keys; the keys and their ticks are in keys_ and key_ticks_.
  std::vector<std::uint16_t> read_keys(int n, std::uint8_t function = 0x00) {
    keys_.clear();
    key_ticks_.clear();
    reads_ = n;
    read_function_ = function;
    m().programs().exec("READER", "");
    return keys_;
  }
  // INT 16h status as the application sees it: the key, or nothing.
  std::optional<std::uint16_t> key_status(std::uint8_t function = 0x01) {
    Registers in;
    in.set_ah(function);
    Registers out = m().call(0x16, in);
    if (out.zero()) return std::nullopt;
    return out.ax;
  }
  // Sets the BIOS tick count (INT 1Ah 01h).
  void set_ticks(std::uint32_t t) {
    Registers in;
    in.ax = 0x0100;
    in.cx = static_cast<std::uint16_t>(t >> 16);
    in.dx = static_cast<std::uint16_t>(t);
    m().call(0x1A, in);
  }
  // The first tick of a minute of the day, as tw counts minutes (1092.4 ticks each).
  static constexpr std::uint32_t minute_start(std::uint32_t minute) { return (minute * 10924 + 9) / 10; }
  // A blank page and the cursor at its top left, as CLS leaves them.
  void clear_screen() {
    Registers in;
    in.ax = 0x0600;
    in.bx = 0x0700;
    in.dx = 0x184F;
    m().call(0x10, in);
    in = Registers{};
    in.ax = 0x0200;
    m().call(0x10, in);
  }
  // Everything on the page on show.
  std::string screen() {
    std::string s;
    for (int r = 0; r < ts::page_rows; ++r) s += screen_row(r) + "\n";
    return s;
  }
  bool on_screen(const std::string& text) { return screen().find(text) != std::string::npos; }

  static std::vector<std::uint8_t> words(const std::vector<std::uint32_t>& ws) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : ws) {
      out.push_back(static_cast<std::uint8_t>(w));
      out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
  }
  // A lapse record: the word and a 32-bit tick count.
  static std::vector<std::uint8_t> lapse(std::uint16_t word, std::uint32_t ticks) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(ticks),
            static_cast<std::uint8_t>(ticks >> 8), static_cast<std::uint8_t>(ticks >> 16), static_cast<std::uint8_t>(ticks >> 24)};
  }
  static std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> file_bytes(const std::string& name) {
    std::ifstream f(dir_.path() / name, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), {});
  }
  // Tones as the speaker sounded them: (hertz, ticks) of each audible one.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tones() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    const auto& ev = m().speaker().events();
    for (std::size_t i = 0; i + 1 < ev.size(); ++i)
      if (ev[i].on && !ev[i + 1].on && ev[i].hertz < 20000) out.emplace_back(ev[i].hertz, ev[i + 1].tick - ev[i].tick);
    return out;
  }

  std::vector<std::uint16_t> keys_;
  std::vector<std::uint32_t> key_ticks_;
  int reads_ = 0;
  std::uint8_t read_function_ = 0x00;
};

}  // namespace testing
}  // namespace qv::tw
