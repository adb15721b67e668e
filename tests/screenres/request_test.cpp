// The request path: codes and selectors, the small requests, nesting, the EMS map of a
// host, and client pointers that would run past the first megabyte.
#include <gtest/gtest.h>

#include "platform/pc/bios_data_area.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/ems.h"
#include "platform/pc/memory_map.h"
#include "screenres/request_codes.h"
#include "tests/screenres/ksc_machine.h"

namespace qv::ksc {
namespace {

using testing::KscMachine;
using testing::KscTest;

// Follows a request from its code and selector through the resident and back, checking the status,
// the client's blocks, and the stack, PSP and EMS state afterwards. Several tests hook INT 21h and
// use a DOS call that the resident makes during each request as the moment to look inside it. The
// hooks chain on to the handler found before them, so the request still runs to its end. Tests
// that need another adapter or start option create their own machine instead of using the fixture.
TEST(KscSelectors, WindowIndexAndColourClass) {
  struct Case {
    char selector;
    int window, colour_class;
  } cases[] = {{'1', 0, 1}, {'2', 1, 9}, {'3', 2, 10}, {'4', 3, 2}, {'5', 4, 3}, {'6', 5, 3}, {'7', 6, 4},
               {'Q', 6, 4}, {'8', 7, 5}, {'H', 7, 5}, {'9', 8, 6}, {'P', 8, 6}, {'A', 9, 7}, {'0', -1, 0},
               {' ', -1, 0}, {'a', -1, 0}, {'q', -1, 0}, {'Z', -1, 0}};
  for (const auto& c : cases) {
    Selector s = decode_selector(c.selector);
    EXPECT_EQ(s.window_index, c.window) << c.selector;
    EXPECT_EQ(s.colour_class, c.colour_class) << c.selector;
  }
  EXPECT_EQ(lookup_request_code('c', 'F'), request::CF);
  EXPECT_EQ(lookup_request_code('D', 'C'), request::DC);
  EXPECT_EQ(lookup_request_code(' ', ' '), request::none);
  EXPECT_EQ(lookup_request_code('Z', 'Z'), request::none);
}

class RequestTest : public KscTest {
 protected:
  // With /ER=0 warnings are shown and logged, which the table of codes below relies on.
  void SetUp() override { ASSERT_EQ(start("/ER=0").how, pc::TerminationType::resident); }
  std::uint16_t request(std::string_view code, char selector = ' ') {
    // Clears what the previous request left in the blocks, so each call sees just its code and
    // selector.
    client().reset();
    client().code(code);
    client().selector(selector);
    return client().call();
  }
};

TEST_F(RequestTest, CodesBySelectorGiveTheirStatusAndOnlyLowerCaseWithAWindowIsRecorded) {
  // A 99 is recorded when the first letter is lower case and the selector names a window: "ec"
  // fails with Q but succeeds with a or 0, which name none. The codes dm and dx are refused
  // without a record.
  struct Case {
    const char* code;
    char selector;
    std::uint16_t status;
    bool recorded;
  } cases[] = {
      {"dl", '1', 99, true},  {"ec", 'Q', 99, true},  {"zz", '5', 99, true},  {"dm", '1', 99, false},
      {"DM", '1', 99, false}, {"dx", 'Q', 99, false}, {"RL", '5', 99, false}, {"SL", 'A', 99, false},
      {"ZZ", ' ', 99, false}, {"  ", ' ', 99, false}, {"DF", '1', 82, false}, {"WL", ' ', 99, false},
      {"EC", 'Q', 0, false},  {"ec", 'a', 0, false},  {"ec", '0', 0, false},  {"Sy", ' ', 0, false},
      {"MD", ' ', 99, false}, {"AS", ' ', 99, false}, {"AL", ' ', 99, false}, {"QR", ' ', 99, false},
      {"AM", ' ', 99, false}, {"AT", ' ', 99, false}, {"SW", ' ', 99, false}, {"DC", ' ', 99, false},
  };
  std::size_t logged = 0;
  for (const auto& c : cases) {
    // Queued before the call, which does not return until Enter is read. Cases without a warning
    // get no key, as it would stay behind for a later one.
    if (c.recorded) input().key(testing::key::enter);  // the warning waits on the message line
    EXPECT_EQ(request(c.code, c.selector), c.status) << c.code << " " << c.selector;
    std::string log = file_text("ERROR.LOG");
    std::size_t lines = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    // The log grows through the whole table, so each case is judged by the lines it adds.
    EXPECT_EQ(lines, logged + (c.recorded ? 1 : 0)) << c.code << " " << c.selector;
    if (c.recorded) {
      EXPECT_TRUE(log.ends_with("ERROR       #0099  in scrnint(0206)\n")) << log;
    }
    logged = lines;
  }
}

TEST_F(RequestTest, StatusIsAWordNotDigits) {
  client().reset();
  // Digits are put there first, so the zeros read below must have been written by the request. A
  // status of 99 is the byte 99 followed by 0, low byte first.
  client().p2().set_text(0, "77");
  client().code("SY");
  client().call();
  EXPECT_EQ(client().p2().byte(0), 0);
  EXPECT_EQ(client().p2().byte(1), 0);
  client().code("MD");
  client().call();
  EXPECT_EQ(client().p2().byte(0), 99);
  EXPECT_EQ(client().p2().byte(1), 0);
}

TEST(KscEc, VideoModeAndSerialPorts) {
  // The first digit of the answer is 3 for colour and 2 for mono, whether by adapter or by /MO;
  // the second is the number of serial ports.
  struct Case {
    bool mono;
    int ports;
    const char* options;
    const char* answer;
  } cases[] = {{false, 2, "", "32"}, {false, 4, "/MO", "24"}, {true, 0, "", "20"}};
  for (const auto& c : cases) {
    pc::MachineConfig config;
    config.mono_adapter = c.mono;
    config.serial_ports = c.ports;
    KscMachine k(config);
    ASSERT_EQ(k.start(c.options).how, pc::TerminationType::resident);
    k.client().code("EC");
    EXPECT_EQ(k.client().call(), 0);
    EXPECT_EQ(k.client().alpha_value().substr(0, 3), std::string(c.answer) + " ") << c.options;
    EXPECT_EQ(k.client().p1().text(p1::numeric_value, 18), std::string(18, '0'));
    EXPECT_EQ(k.client().p1().ch(p1::answer), ' ');  // nothing past the sign
  }
}

TEST_F(RequestTest, CcPlacesTheCursorAndCoHidesOrShowsIt) {
  // The BIOS keeps the row in the high byte and the column in the low one, both from 0, so row 10
  // and column 5 read as 0x0904.
  auto cursor = [&] { return mem().read16(pc::bda::at(pc::bda::cursor_positions)); };
  client().reset();
  client().code("CC");
  client().row(1);
  client().column(1);
  EXPECT_EQ(client().call(), 0);
  EXPECT_EQ(cursor(), 0x0000);
  client().row(10);
  client().column(5);
  client().call();
  EXPECT_EQ(cursor(), 0x0904);
  client().reset();
  client().code("CO");
  client().row(0);
  // Set to another shape first, so the 0x0607 read at the end must come from a request.
  mem().write16(pc::bda::at(pc::bda::cursor_shape), 0x2000);
  EXPECT_EQ(client().call(), 0);
  EXPECT_EQ(cursor(), 0x1900);  // row 25, below the screen
  client().chars(p1::row, "  ");  // not digits: counts as on
  client().call();
  EXPECT_EQ(mem().read16(pc::bda::at(pc::bda::cursor_shape)), 0x0607);
}

TEST_F(RequestTest, FiveRequestsNestFromADosHookAndASixthIsRefused) {
  // A program woken inside a request calls the resident again, from a hook on the PSP
  // switch of each request.
  std::vector<std::unique_ptr<KscClient>> inner;
  // Each nested call has its own client, so none overwrites the blocks of a request still running.
  for (int i = 0; i < 5; ++i) inner.push_back(std::make_unique<KscClient>(m(), scratch()));
  std::vector<std::uint16_t> statuses;
  const pc::FarPtr dos = m().vector(0x21);
  hook(0x21, [&, dos](pc::Machine& mm) {
    // Function 50h sets the PSP. The size check ends the nesting once all five clients are used.
    if (mm.regs().ah() == 0x50 && statuses.size() < inner.size()) {
      KscClient& c = *inner[statuses.size()];
      // The place is taken before the call: the hook runs again inside it and picks the next
      // client by this size.
      statuses.push_back(0xFFFF);
      const std::size_t mine = statuses.size() - 1;
      c.code("EC");
      // The call is evaluated before statuses[mine], as C++17 orders an assignment, so the index
      // is applied after any growth of the vector inside it.
      statuses[mine] = c.call();
    }
    mm.chain(dos);
  });
  client().code("EC");
  const pc::Registers before = m().regs();
  EXPECT_EQ(client().call(), 0);
  EXPECT_EQ(m().regs().sp, before.sp);
  EXPECT_EQ(client().alpha_value().substr(0, 2), "32");
  // The outer request and four inner ones make five; the fifth inner one is the sixth and gets 99.
  EXPECT_EQ(statuses, (std::vector<std::uint16_t>{0, 0, 0, 0, 99}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(inner[static_cast<std::size_t>(i)]->alpha_value().substr(0, 2), "32");
  EXPECT_EQ(inner[4]->alpha_value().substr(0, 2), "  ") << "the refused request changed its block";
  // Nothing is left in progress: a request runs as before.
  m().set_vector(0x21, dos);
  client().reset();
  client().code("EC");
  EXPECT_EQ(client().call(), 0);
  // The stack pointer for requests is back at its starting value, so every level that was entered
  // has been given back.
  EXPECT_EQ(block().u16(block::request_sp), block().u16(block::initial_sp));
}

TEST_F(RequestTest, HostEmsPagesAreMappedForARequestAndTheMapComesBack) {
  auto ems = [&](std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
    pc::Registers in;
    in.ax = ax;
    in.bx = bx;
    in.dx = dx;
    return m().call(0x67, in);
  };
  // EMS function 43h allocates BX pages and returns their handle in DX; 44h maps page BX of handle
  // DX at the frame page in AL.
  const std::uint16_t host = ems(0x4300, 3).dx, other = ems(0x4300, 1).dx;
  auto frame = [&](int page) { return mem().read8(pc::linear(pc::map::ems_frame, static_cast<std::uint16_t>(page * 0x4000))); };
  // Each host page passes through frame page 0 to get its digit, so the request has to map all
  // three for "012" to appear.
  for (std::uint16_t page = 0; page < 3; ++page) {
    ems(0x4400, page, host);
    mem().write8(pc::linear(pc::map::ems_frame, 0), static_cast<std::uint8_t>('0' + page));
  }
  ems(0x4400, 0, other);
  mem().write8(pc::linear(pc::map::ems_frame, 0), 'x');
  block().set_u16(block::ems_map_handle, host);

  std::string seen;
  const pc::FarPtr dos = m().vector(0x21);
  hook(0x21, [&, dos](pc::Machine& mm) {
    // Looks at the first PSP switch, when the host's pages should already be in the frame.
    if (mm.regs().ah() == 0x50 && seen.empty())
      for (int p = 0; p < 3; ++p) seen.push_back(static_cast<char>(frame(p)));
    mm.chain(dos);
  });
  client().code("SY");
  EXPECT_EQ(client().call(), 0);
  EXPECT_EQ(seen, "012");
  EXPECT_EQ(frame(0), 'x');  // the page the client had mapped is back
}

TEST(KscHost, AContextOtherThanTheMasterSwitchesPspThroughTheHost) {
  KscMachine k;
  ASSERT_EQ(k.start("/XM").how, pc::TerminationType::resident);
  ResidentBlock own = k.block();
  // The host keeps a copy of the block for the context in use, and names the context's PSP.
  const std::uint16_t copy = k.scratch(block::size / 16 + 1), context_psp = k.scratch(0x10);
  std::vector<std::uint8_t> bytes(block::size);
  // Copied before the context fields change, so the copy holds the block as it was at rest.
  k.mem().read_block(pc::linear(own.segment(), 0), bytes);
  k.mem().write_block(pc::linear(copy, 0), bytes);
  own.set_u16(block::context_block, copy);
  own.set_u16(block::context_psp, context_psp);
  std::vector<std::uint16_t> psp_seen;
  const pc::FarPtr dos = k.m().vector(0x21);
  k.hook(0x21, [&, dos](pc::Machine& mm) {
    // Function 25h sets an interrupt vector. The request makes one such call, by which time the
    // PSP must be the context's.
    if (mm.regs().ah() == 0x25) psp_seen.push_back(mm.dos().process().current_psp());
    mm.chain(dos);
  });
  k.client().code("SY");
  EXPECT_EQ(k.client().call(), 0);
  EXPECT_EQ(psp_seen, std::vector<std::uint16_t>{context_psp});
  EXPECT_EQ(k.m().dos().process().current_psp(), context_psp);
  ResidentBlock context(k.mem(), copy);
  // The caller's registers went into the context's copy, while the resident's own block still
  // shows no request in progress.
  EXPECT_EQ(context.u16(block::caller_es), k.client().list().segment);
  EXPECT_EQ(own.u16(block::request_sp), own.u16(block::initial_sp));
}

TEST_F(RequestTest, ClientBlocksPastTheFirstMegabyteAreRefused) {
  client().code("SY");
  client().call();  // INT 23h is the resident's from the first request on
  // Taken after the first request, since that one changes a vector itself and would spoil the
  // comparison.
  const testing::Snapshot before = snapshot();
  // The request block would wrap: 99 in the control area.
  client().reset();
  client().code("EC");
  // At offset 0xFF40 just 0xC0 bytes remain in the segment. The control area is still good, so the
  // 99 can be delivered there.
  client().point(request_list::p1, {0xFFFF, 0xFF40});
  EXPECT_EQ(client().call(), 99);
  // The control area would wrap: nothing is written anywhere.
  client().point(request_list::p1, {client().list().segment, KscClient::p1_at});
  client().point(request_list::p2, {0xFFFF, 0xFF80});
  client().call();
  // With no control area for a status, the test checks that the request block still has its
  // blanks.
  EXPECT_EQ(client().alpha_value().substr(0, 2), "  ");
  // The list itself would wrap.
  pc::Registers& regs = m().regs();
  const pc::Registers saved = regs;
  regs.es = 0xFFFF;
  regs.bx = 0xFFF8;
  // Raised directly, because the bad address belongs in ES:BX itself. The registers are saved and
  // restored around it.
  m().interrupt(0x65);
  regs = saved;
  EXPECT_EQ(snapshot().vectors, before.vectors);
  // With the pointer put right, the same EC request succeeds, so the refusals left nothing in
  // progress.
  client().point(request_list::p2, {client().list().segment, KscClient::p2_at});
  EXPECT_EQ(client().call(), 0);
}

}  // namespace
}  // namespace qv::ksc
