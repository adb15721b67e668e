// Request blocks made at random from a seed (codes, selectors, digit fields with and
// without digits, lengths, colours, control areas, text blocks): every request ends with a
// status, writes nothing outside the resident's own memory, the client's blocks and the
// video page, and leaves the screen state whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/memory_map.h"
#include "screenres/redisplay.h"
#include "screenres/window_record.h"
#include "screenres/window_stack.h"
#include "tests/screenres/screen_fixture.h"

namespace qv::ksc {
namespace {

class Fuzz {
 public:
  explicit Fuzz(std::uint32_t seed) : rng_(seed) {}
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  char one_of(std::string_view s) { return s[static_cast<std::size_t>(pick(0, static_cast<int>(s.size()) - 1))]; }
  // Mostly digits that mean something, sometimes anything.
  std::string digits(int width, int hi) {
    if (pick(0, 9) == 0) {
      std::string s;
      for (int i = 0; i < width; ++i) s.push_back(one_of(" -a9Z\xFF"));
      return s;
    }
    std::string s = std::to_string(pick(0, hi));
    if (pick(0, 7) == 0) s = "-" + s;
    return (std::string(static_cast<std::size_t>(width), '0') + s).substr(s.size());
  }
  std::string bytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(pick(0, 9) ? pick(32, 126) : pick(0, 255)));
    return s;
  }

 private:
  std::mt19937 rng_;
};

// Window opens come often enough for windows to pile up.
constexpr std::string_view codes[] = {"CF", "CL", "DL", "DF", "CS", "WW", "SL", "WL", "RS", "WC", "FW", "DW",
                                      "EC", "CC", "CO", "SY", "MD", "ZZ", "  ", "cs", "dl", "cf", "ww", "rs",
                                      "WW", "WW", "WW", "WW", "WL", "FW", "DL", "CS", "dl", "sl", "IN", "in",
                                      "IN", "DF", "df", "DI", "IK", "RL", "CQ", "RU", "CN", "DM", "DX", "dm"};

// Keys at random whenever a wait finds none: characters, the editing and ending keys, the
// pop-up keys, Print Screen and the Alt tap. Enough of them end a wait that every one ends.
class RandomTypist final : public pc::HostInput {
 public:
  explicit RandomTypist(std::uint32_t seed) : f_(seed) {}
  bool on_idle(pc::Machine& m) override {
    if (++rounds_ > 2000000) return false;
    m.tick(1);
    if (m.keyboard().queued() != 0 || m.bios_keyboard().ring_count() != 0 || f_.pick(0, 3) != 0) return true;
    static constexpr std::uint16_t words[] = {
        testing::key::enter, testing::key::enter, testing::key::esc, testing::key::tab, testing::key::backspace,
        testing::key::ctrl_enter, testing::key::ctrl_u, testing::key::ctrl_z, testing::key::f1, testing::key::f4,
        testing::key::f8, testing::key::f9, testing::key::f10, testing::key::alt_f9, testing::key::alt_x,
        testing::key::up, testing::key::down, testing::key::left, testing::key::right, testing::key::ins,
        testing::key::del, testing::key::pgdn};
    const int pick = f_.pick(0, 40);
    if (pick < 12) m.type_char(f_.one_of("0123456789.-,+yYnNaZ /"));
    else if (pick == 12) m.keyboard().send(std::vector<std::uint8_t>{0x38, 0xB8});              // Alt alone
    else if (pick == 13) m.keyboard().send(std::vector<std::uint8_t>{0xE0, 0x37, 0xE0, 0xB7});  // Print Screen
    else m.type_key(words[static_cast<std::size_t>(pick - 14) % std::size(words)]);
    return true;
  }

 private:
  Fuzz f_;
  std::uint64_t rounds_ = 0;
};

void random_request(Fuzz& f, KscClient& c) {
  c.reset();
  std::string code(codes[static_cast<std::size_t>(f.pick(0, std::size(codes) - 1))]);
  if (f.pick(0, 4) == 0) code[0] = static_cast<char>(code[0] ^ 0x20);
  c.code(code);
  c.selector(f.one_of(" 123456789APHQ0dD"));
  const ClientBlock p1 = c.p1(), p2 = c.p2();
  p1.set_text(p1::row, f.digits(2, f.pick(0, 1) ? 26 : 99));
  p1.set_text(p1::sub_code, f.digits(2, 11));
  p1.set_text(p1::column, f.digits(2, f.pick(0, 1) ? 81 : 99));
  p1.set_text(7, f.digits(3, 30));  // WW 9 and 10's deltas, over column and length
  p1.set_text(p1::length, f.digits(2, 99));
  p1.set_text(11, f.digits(3, 30));
  p1.set_byte(p1::field_type, static_cast<std::uint8_t>(f.one_of(" RH12345XALDMQN#*ace")));
  p1.set_byte(p1::field_option, static_cast<std::uint8_t>(f.one_of(" MEeI-iDYN")));
  p1.set_text(p1::text, f.bytes(80));
  if (f.pick(0, 1)) p1.set_text(p1::text + 1, std::string(1, f.one_of("ABEeXPL12 ")) + f.one_of("ABEeXP ") + f.one_of("X "));
  if (f.pick(0, 3) == 0) p1.set_text(p1::text + 1, f.digits(4, 2100) + " " + f.digits(4, 2100));
  // Values as a client leaves them: digits most of the time.
  p1.set_text(p1::alpha_value, f.bytes(80));
  if (f.pick(0, 3)) p1.set_text(p1::numeric_value, f.digits(12, 999999) + f.digits(5, 99999));
  p1.set_byte(p1::sign, static_cast<std::uint8_t>(f.one_of("+- ")));
  p1.set_text(p1::default_date, f.digits(6, 991231));
  if (f.pick(0, 9) == 0) p1.set_text(p1::numeric_value, std::string("Z") + static_cast<char>(f.pick(0, 255)));
  p2.set_byte(p2::redisplay, static_cast<std::uint8_t>(f.one_of("01 ")));
  if (f.pick(0, 1)) p2.set_text(p2::title, f.bytes(f.pick(0, 80)));
  for (int i = 0; i < 9; ++i) p2.set_text(p2::border_chars + 3u * static_cast<std::uint32_t>(i), f.digits(3, 300));
  p2.set_text(p2::stretch, f.digits(2, 99));
  for (std::uint16_t at : {p2::top, p2::bottom, p2::left, p2::right}) p2.set_text(at, f.digits(2, f.pick(0, 1) ? 25 : 99));
  for (std::uint16_t at : {p2::border_colour, p2::window_colour, p2::text_colour})
    p2.set_text(at, f.digits(5, f.pick(0, 1) ? 255 : 99999));
  p2.set_byte(p2::no_border, static_cast<std::uint8_t>(f.one_of("01 ")));
  for (int i = 0; i < 4; ++i) p2.set_text(p2::margins + 2u * static_cast<std::uint32_t>(i), f.digits(2, f.pick(0, 3) ? 2 : 99));
  const ClientBlock p3 = c.p3();
  for (int i = 0; i < 6; ++i) p3.set_text(2u * static_cast<std::uint32_t>(i), f.digits(2, f.pick(0, 1) ? 30 : 99));
  p3.set_text(12, f.bytes(200));
}

struct Region {
  std::uint32_t from, to;
};

// Everything a request may write: the resident's code block and stacks and its data, the
// client's blocks, the video pages, the BIOS and DOS data, the stack it was called on, and
// the INT 23h vector, which every request takes again.
std::vector<Region> writable(testing::ScreenMachine& s) {
  const Resident r = s.resident();
  const std::uint32_t stack = pc::linear(s.m().regs().ss, 0);
  return {
      {pc::linear(r.code(), 0), pc::linear(r.code(), code::resident_end)},
      {r.at(0), r.at(0) + data::size},
      {pc::linear(s.client().list().segment, 0), pc::linear(s.client().list().segment, 0) + KscClient::bytes_needed},
      {pc::linear(pc::map::mono_video, 0), pc::linear(pc::map::colour_video, 0) + 0x8000},
      {pc::linear(pc::map::bda_segment, 0), pc::linear(pc::map::bda_segment, 0x100)},
      {pc::linear(pc::map::dos_segment, 0), pc::linear(pc::map::ems_segment, 0)},
      {stack + s.m().regs().sp - 0x40u, stack + s.m().regs().sp},
      {0x23 * 4, 0x24 * 4},
  };
}

// The screen state as the requests must leave it.
void expect_whole_state(testing::ScreenMachine& s, const std::string& what) {
  const Resident r = s.resident();
  int total = 0, allocated = 0;
  for (const ArenaBlock& b : arena_blocks(r)) {
    ASSERT_EQ(b.at, state::arena.at + total) << what;
    total += b.size;
    allocated += b.tag == 'A';
  }
  ASSERT_EQ(total, 15000) << what;
  int buffers = 0, rows = 0;
  for (int k = -1; k < 10; ++k) {
    const Window w = Window::of(r, k);
    if (!w.has_buffer()) continue;
    ++buffers;
    const int cells = w.get(window::cells);
    ASSERT_GE(cells, state::arena.at) << what;
    ASSERT_LE(cells + 2 * w.get(window::width) * w.get(window::height), state::arena.end()) << what;
  }
  for (std::uint16_t at = r.u16(state::overlay_rows); at; at = r.u16(at), ++rows) {
    ASSERT_GE(at, state::arena.at) << what;
    ASSERT_LT(at, state::arena.end()) << what;
    const int row = r.u16(static_cast<std::uint16_t>(at + overlay_row::row));
    const int start = r.u16(static_cast<std::uint16_t>(at + overlay_row::span_start));
    const int length = r.u16(static_cast<std::uint16_t>(at + overlay_row::span_length));
    ASSERT_LT(row, 25) << what;
    ASSERT_LE(start + length, 80) << what;
    ASSERT_LE(rows, 25) << what;
  }
  ASSERT_EQ(allocated, buffers + rows) << what;
  for (int p = 0; p < stack_positions && stacked_at(r, p); ++p) ASSERT_TRUE(Window(r, stacked_at(r, p)).has_buffer()) << what;
  const CellRange range = redisplay_range(r);
  ASSERT_LE(range.start, range.end) << what;
  ASSERT_LE(range.end, 2000) << what;
}

TEST(KscFuzz, RandomRequestBlocksStayInsideTheirMemory) {
  for (std::uint32_t seed : {1u, 19u, 2024u}) {
    testing::ScreenMachine s("/ER=0");
    ASSERT_TRUE(s.installed);
    RandomTypist typist(seed);
    s.m().set_host_input(&typist);
    Fuzz f(seed);
    std::vector<std::uint8_t> before(pc::memory_size);
    std::map<int, int> statuses;
    for (int i = 0; i < 3000; ++i) {
      random_request(f, s.client());
      const std::string what = "seed " + std::to_string(seed) + " request " + std::to_string(i) + ": " +
                               s.client().p1().text(0, 14) + " | " + s.client().p2().text(114, 12);
      const auto view = s.mem().view(0, pc::memory_size);
      std::copy(view.begin(), view.end(), before.begin());
      std::vector<Region> ok = writable(s);
      ++statuses[s.client().call()];
      // Compared where nothing may change: the stretches between the writable regions.
      std::sort(ok.begin(), ok.end(), [](Region a, Region b) { return a.from < b.from; });
      std::uint32_t from = 0;
      for (Region g : ok) {
        if (g.from > from) {
          ASSERT_TRUE(std::equal(view.begin() + from, view.begin() + g.from, before.begin() + from))
              << what << ": a write between " << std::hex << from << " and " << g.from;
        }
        from = std::max(from, g.to);
      }
      ASSERT_TRUE(std::equal(view.begin() + from, view.end(), before.begin() + from)) << what << ": a write past " << std::hex << from;
      expect_whole_state(s, what);
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(statuses[0], 500) << "requests that were served";
  }
}

}  // namespace
}  // namespace qv::ksc
