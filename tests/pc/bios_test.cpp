// The timer tick, INT 1Ah and midnight, the 8259's end-of-interrupt and priority, the video
// BIOS over video memory, the speaker and CRT ports, print screen, the host service.
#include <gtest/gtest.h>

#include "common/tick_clock.h"
#include "platform/pc/bios_data_area.h"
#include "platform/pc/bios_print_screen.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/dos_clock.h"
#include "platform/pc/memory_map.h"
#include "tests/pc/pc_fixture.h"

namespace qv::pc {
namespace {

using testing::PcTest;

class BiosTest : public PcTest {};

TEST_F(BiosTest, TickCountsAndRaisesInt1C) {
  int hooked = 0;
  // The old vector is read before the hook goes in. Looked up inside the handler, it would be the
  // hook itself, and the chain would never end.
  FarPtr old = m().vector(0x1C);
  hook(0x1C, [&, old](Machine& mm) {
    ++hooked;
    EXPECT_EQ(mm.pic().isr() & 1, 1);  // the BIOS sends its EOI after INT 1Ch
    mm.chain(old);
  });
  std::uint32_t t = m().ticks();
  m().tick(5);
  EXPECT_EQ(m().ticks(), t + 5);
  EXPECT_EQ(hooked, 5);
  // Nothing in service afterwards shows that the EOI did follow the hook; a timer left in service
  // would hold back later ticks.
  EXPECT_EQ(m().pic().isr(), 0);
}

TEST_F(BiosTest, MidnightWrapsTheCountAndMovesTheDosDate) {
  // Starting two below the length of a day, the three ticks reach the last count, wrap to 0 and
  // end at 1.
  mem().write32(bda::at(bda::tick_count), TickClock::ticks_per_day - 2);
  // The date has to be read before midnight for the comparison, and the flag checked before the
  // second read, since that read clears it.
  Registers d0 = dos(0x2A00);
  m().tick(3);
  EXPECT_EQ(m().ticks(), 1u);
  EXPECT_EQ(mem().read8(bda::at(bda::midnight)), 1);
  Registers d1 = dos(0x2A00);  // reads INT 1Ah, which hands over the flag
  EXPECT_EQ(mem().read8(bda::at(bda::midnight)), 0);
  EXPECT_EQ(d0.cx, 1995);
  EXPECT_EQ(d0.dh(), 1);
  EXPECT_EQ(d0.dl(), 2);
  EXPECT_EQ(d0.al(), 1);  // a Monday
  EXPECT_EQ(d1.dl(), 3);
  EXPECT_EQ(d1.al(), 2);
}

TEST_F(BiosTest, TimeOfDayFromTicks) {
  // CX holds the high word and DX the low one, so this is 65544 ticks. At about 18.2065 ticks a
  // second an hour is 65543.3, and one tick less would still fall before 1:00:00.
  Registers set = regs(0x0100, 0, 0x0001, 0x0008);  // 10008h ticks: just past 1:00:00
  m().call(0x1A, set);
  Registers t = dos(0x2C00);
  EXPECT_EQ(t.ch(), 1);
  EXPECT_EQ(t.cl(), 0);
  EXPECT_EQ(t.dh(), 0);
  Registers back = m().call(0x1A, regs(0x0000));
  EXPECT_EQ(back.cx, 0x0001);
  EXPECT_EQ(back.dx, 0x0008);
  // The last tick of the day has to stay within 23:59:59 and not round up to a 24th hour.
  auto late = DosClock::time_of(TickClock::ticks_per_day - 1);
  EXPECT_EQ(late.hour, 23);
  EXPECT_EQ(late.minute, 59);
  EXPECT_EQ(late.second, 59);
}

TEST_F(BiosTest, PicHoldsLowerPriorityUntilEndOfInterrupt) {
  std::uint16_t seg = scratch();
  std::vector<std::string> order;
  m().bind(FarPtr{seg, 0x00}, [&](Machine& mm) {
    order.push_back("tick");
    mm.out(0x20, 0x20);
  });
  m().bind(FarPtr{seg, 0x10}, [&](Machine& mm) {
    order.push_back("key in");
    mm.tick();  // the timer outranks the keyboard: it comes in at once
    // Interrupts are opened before "key out" so that the 8259's priority alone decides whether the
    // timer gets in first. With the keyboard ranked higher, the same handler runs on to its
    // end-of-interrupt before the tick is seen.
    mm.sti();
    order.push_back("key out");
    mm.out(0x20, 0x20);
  });
  m().set_vector(0x08, FarPtr{seg, 0x00});
  m().set_vector(0x09, FarPtr{seg, 0x10});
  m().keyboard().send(std::vector<std::uint8_t>{0x1E});
  EXPECT_EQ(order, (std::vector<std::string>{"key in", "tick", "key out"}));
  // With the priority turned round, the keyboard (IRQ 1) is above the timer (IRQ 0).
  order.clear();
  m().out(0x20, 0xC0);  // IRQ 0 lowest
  m().bind(FarPtr{seg, 0x20}, [&](Machine& mm) {
    order.push_back("key in");
    mm.tick();
    mm.sti();
    order.push_back("key out");
    mm.out(0x20, 0x20);
  });
  m().set_vector(0x09, FarPtr{seg, 0x20});
  // 9Eh is the release code of the key pressed above as 1Eh, and it raises IRQ 1 in the same way.
  m().keyboard().send(std::vector<std::uint8_t>{0x9E});
  EXPECT_EQ(order, (std::vector<std::string>{"key in", "key out", "tick"}));
  EXPECT_EQ(m().pic().lowest_priority(), 0);
  // 0Bh makes the next read of port 20h return the in-service register instead of the request
  // register.
  m().out(0x20, 0x0B);
  EXPECT_EQ(m().in(0x20), 0);  // nothing in service
  m().out(0x21, 0x01);        // mask the timer
  m().tick();
  EXPECT_EQ(order.back(), "tick");
  // The last entry was already "tick", so it is the unchanged count of 3 that shows the masked
  // timer did not run. Its request stays pending, and clearing the mask delivers it as the fourth
  // entry.
  EXPECT_EQ(order.size(), 3u);
  m().out(0x21, 0x00);
  EXPECT_EQ(order.size(), 4u);
}

TEST_F(BiosTest, VideoMemoryIsTheDisplayedPage) {
  ts::TextPage& page = m().video().display();
  // A cell is its character byte followed by its attribute byte, so offsets 0 and 1 together make
  // the cell at row 0, column 0.
  mem().write8(linear(map::colour_video, 0), 'Q');
  mem().write8(linear(map::colour_video, 1), 0x1F);
  EXPECT_EQ(page.at(0, 0), (ts::Cell{'Q', 0x1F}));
  // DX 0510h means row 5, column 16. Function 09h then writes three cells, columns 16 to 18,
  // without moving the cursor, so column 18 checks the last of them and function 08h reads back
  // the first.
  Registers cur = regs(0x0200, 0, 0, 0x0510);
  m().call(0x10, cur);
  Registers where = m().call(0x10, regs(0x0300));
  EXPECT_EQ(where.dx, 0x0510);
  EXPECT_EQ(m().video().display().cursor_row(), 5);
  Registers write = regs(0x0941, 0x0070, 3);
  m().call(0x10, write);
  EXPECT_EQ(m().video().display().at(5, 18), (ts::Cell{'A', 0x70}));
  EXPECT_EQ(m().call(0x10, regs(0x0800)).ax, 0x7041);
  // Page 1 lies at B900h.
  m().call(0x10, regs(0x0501));
  mem().write8(linear(0xB900, 0), 'P');
  EXPECT_EQ(m().video().display().at(0, 0).ch, 'P');
  Registers mode = m().call(0x10, regs(0x0F00));
  EXPECT_EQ(mode.al(), 3);
  EXPECT_EQ(mode.ah(), 80);
  EXPECT_EQ(mode.bh(), 1);
  m().call(0x10, regs(0x0007));
  EXPECT_EQ(m().video().mode(), 7);
  mem().write8(linear(map::mono_video, 0), 'M');
  EXPECT_EQ(m().video().display().at(0, 0).ch, 'M');
  EXPECT_EQ(m().call(0x11, regs(0)).ax & 0x30, 0x30);
  EXPECT_EQ(m().call(0x10, regs(0x0300)).cx, 0x0B0C);
}

TEST_F(BiosTest, ScrollUpAndDownWithinAWindow) {
  // Each row gets its own number as a digit in column 0, so the digits show where a row has gone
  // after a scroll.
  for (int r = 0; r < 5; ++r) {
    m().call(0x10, regs(0x0200, 0, 0, static_cast<std::uint16_t>(r << 8)));
    m().call(0x10, regs(static_cast<std::uint16_t>(0x0930 + r), 0x0007, 1));
  }
  m().call(0x10, regs(0x0601, 0x1E00, 0x0000, 0x0350));  // rows 0-3 up one
  ts::TextPage& p = m().video().display();
  EXPECT_EQ(p.at(0, 0).ch, '1');
  EXPECT_EQ(p.at(2, 0).ch, '3');
  EXPECT_EQ(p.at(3, 0), (ts::Cell{' ', 0x1E}));
  EXPECT_EQ(p.at(4, 0).ch, '4');
  // The rows now read 1, 2, 3, blank, 4. Two rows down, the top two are blank and 1, 2, 3 lie on
  // rows 2 to 4.
  m().call(0x10, regs(0x0702, 0x0700, 0x0000, 0x0450));  // rows 0-4 down two
  EXPECT_EQ(p.at(0, 0).ch, ' ');
  EXPECT_EQ(p.at(2, 0).ch, '1');
  m().call(0x10, regs(0x0600, 0x0700, 0x0000, 0x184F));  // clear
  EXPECT_EQ(p.at(2, 0).ch, ' ');
}

TEST_F(BiosTest, SpeakerLogsTonesAndCrtStatusMoves) {
  // B6h sets timer channel 2 to take its divisor low byte first: 1989 is 7C5h, sent as C5h and
  // then 07h. The tone starts only when both low bits of port 61h are set, and the other bits
  // there are kept.
  m().out(0x43, 0xB6);
  m().out(0x42, 1989 & 0xFF);
  m().out(0x42, 1989 >> 8);
  m().out(0x61, static_cast<std::uint8_t>(m().in(0x61) | 0x03));
  m().tick(2);
  m().out(0x61, static_cast<std::uint8_t>(m().in(0x61) & ~0x03));
  const auto& e = m().speaker().events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_TRUE(e[0].on);
  EXPECT_EQ(e[0].hertz, 1193182u / 1989u);
  EXPECT_FALSE(e[1].on);
  EXPECT_EQ(e[1].tick - e[0].tick, 2u);
  // A wait for the start of a vertical retrace ends.
  int reads = 0;
  while (m().in(0x3DA) & 0x08) ++reads;
  while (!(m().in(0x3DA) & 0x08)) ++reads;
  EXPECT_LT(reads, 10);
  // Bit 3 of port 3D8h switches the picture on; 21h has it clear and 29h has it set.
  m().out(0x3D8, 0x21);
  EXPECT_FALSE(m().crt().display_enabled());
  m().out(0x3D8, 0x29);
  EXPECT_TRUE(m().crt().display_enabled());
}

TEST_F(BiosTest, PrintScreenPrintsThePageOnce) {
  // The 07h bytes are attributes, which must not reach the printer. The closing zero lands in the
  // third cell, and the row still prints as just two characters.
  mem().write_asciiz(linear(map::colour_video, 0), "H\x07i\x07");
  m().interrupt(0x05);
  const std::string& out = m().print_screen().printer_output();
  EXPECT_EQ(out.substr(0, 4), "Hi\r\n");
  EXPECT_EQ(m().print_screen().count(), 1u);
  mem().write8(linear(map::print_screen_status_segment, 0), 1);  // one already running
  m().interrupt(0x05);
  EXPECT_EQ(m().print_screen().count(), 1u);
}

TEST_F(BiosTest, HostServiceRemovesItsFunctionWord) {
  // The function number travels on the stack. If the service left it there, SP would end two bytes
  // below this saved value after each call.
  std::uint16_t sp = m().regs().sp;
  m().push(0x26);
  m().regs().dx = 0xB800;
  m().interrupt(0x5E);
  EXPECT_EQ(m().regs().bx, 0xB800);
  EXPECT_EQ(m().regs().sp, sp);
  m().push(0x3A);
  m().regs().dx = 0x1234;
  m().interrupt(0x5E);
  EXPECT_EQ(m().dos().process().current_psp(), 0x1234);
  EXPECT_EQ(m().regs().sp, sp);
}

}  // namespace
}  // namespace qv::pc
