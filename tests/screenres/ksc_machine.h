// A simulated PC with drive C: in a scratch folder and the resident's programs on it, and
// what the tests of the resident and its unloader look at: the control block, the resident
// from the inside, a client, files of drive C:, and a snapshot of what an unload must give
// back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/pc/bios_video.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_memory.h"
#include "platform/pc/machine.h"
#include "platform/pc/program_loader.h"
#include "screenres/client/ksc_client.h"
#include "screenres/client/kscdemo.h"
#include "screenres/resident.h"
#include "screenres/startup.h"
#include "tests/support/temp_dir.h"
#include "utils/utils_programs.h"

namespace qv::ksc::testing {

// BIOS key words that tests type.
namespace key {
inline constexpr std::uint16_t enter = 0x1C0D, esc = 0x011B, tab = 0x0F09, backspace = 0x0E08;
inline constexpr std::uint16_t ctrl_enter = 0x1C0A, ctrl_u = 0x1615, ctrl_z = 0x2C1A;
inline constexpr std::uint16_t f1 = 0x3B00, f4 = 0x3E00, f5 = 0x3F00, f8 = 0x4200, f9 = 0x4300, f10 = 0x4400;
inline constexpr std::uint16_t alt_f9 = 0x7000, alt_x = 0x2D00, alt_1 = 0x7800, shift_tab = 0x0F00;
inline constexpr std::uint16_t up = 0x48E0, down = 0x50E0, left = 0x4BE0, right = 0x4DE0;
inline constexpr std::uint16_t ins = 0x52E0, del = 0x53E0, pgdn = 0x51E0, home = 0x47E0;
}  // namespace key

// What a removed resident must leave as it found it.
struct Snapshot {
  std::vector<std::uint8_t> vectors;  // the whole vector table
  std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>> owned;  // segment, size, owner
  std::uint16_t largest_free = 0;
  std::size_t live_handlers = 0;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

class KscMachine {
 public:
  explicit KscMachine(pc::MachineConfig c = {}) {
    c.drive_c = dir_.path();
    m_ = std::make_unique<pc::Machine>(std::move(c));
    m_->set_host_input(&input_);
    m_->programs().add(kscscreen_program());
    m_->programs().add(utils::unload_program());
    m_->programs().add(utils::purge_program());
    m_->programs().add(kscdemo_program());
  }

  pc::Machine& m() { return *m_; }
  pc::Memory& mem() { return m_->memory(); }
  const std::filesystem::path& dir() const { return dir_.path(); }
  pc::ScriptedInput& input() { return input_; }

  pc::ExecResult run(std::string_view program, std::string_view args = "") {
    return m_->programs().exec(program, args.empty() ? "" : " " + std::string(args));
  }
  pc::ExecResult start(std::string_view options = "") { return run("KSCSCREEN", options); }

  ResidentBlock block() { return block_at_int65(mem()); }
  // The resident as its requests see it.
  Resident resident() { return Resident::for_request(*m_, block().segment()); }

  // A block of memory owned by the command interpreter.
  std::uint16_t scratch(std::uint16_t paragraphs = 0x20) {
    pc::Registers in;
    in.ax = 0x4800;
    in.bx = paragraphs;
    pc::Registers out = m_->call(0x21, in);
    EXPECT_FALSE(out.carry());
    return out.ax;
  }
  KscClient& client() {
    if (!client_) client_.emplace(*m_, scratch(KscClient::bytes_needed / 16));
    return *client_;
  }
  // Points vector n at fn, bound in a fresh scratch block.
  void hook(std::uint8_t n, pc::NativeHandler fn) {
    pc::FarPtr at{scratch(1), 0};
    m_->bind(at, std::move(fn));
    m_->set_vector(n, at);
  }

  std::string file_text(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> level_files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().extension() == ".HLV") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string screen_text() {
    std::string s;
    const ts::TextPage& page = m_->video().display();
    for (int r = 0; r < ts::page_rows; ++r) {
      std::string row;
      for (int c = 0; c < ts::page_cols; ++c) row.push_back(static_cast<char>(page.at(r, c).ch));
      while (!row.empty() && row.back() == ' ') row.pop_back();
      s += row + "\n";
    }
    return s;
  }

  Snapshot snapshot() {
    Snapshot s;
    s.vectors.resize(1024);
    mem().read_block(0, s.vectors);
    auto& arena = m_->dos().memory().arena();
    for (const auto& b : arena.blocks())
      if (b.owner != 0) s.owned.emplace_back(b.segment, b.paragraphs, b.owner);
    s.largest_free = arena.largest_free();
    s.live_handlers = m_->native_code().live_count();
    return s;
  }

 private:
  qv::testing::TempDir dir_;
  pc::ScriptedInput input_;
  std::unique_ptr<pc::Machine> m_;
  std::optional<KscClient> client_;
};

class KscTest : public ::testing::Test, public KscMachine {};

}  // namespace qv::ksc::testing
