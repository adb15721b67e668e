/*
 * Builds a small program that stays in memory and shows a running count of timer ticks. The first
 * run saves the old INT 1Ch vector in its image, binds on_tick to an address there and ends as a
 * resident. Later runs find that copy by following the vector to its segment and comparing the
 * signature. The count and the saved vector live in simulated memory, so the handler and a later
 * unloading run reach them through the segment alone.
 */
#include "tools/pcshell/demo_resident.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

namespace qv::pcshell {

namespace {

// The image, at the code segment (PSP + 10h):
//   +00h  8 bytes  signature "TSRDEMO" and a NUL, by which a later run finds the copy
//   +08h  dword    the INT 1Ch vector it replaced
//   +0Ch  word     ticks counted
//   +10h           the tick handler
constexpr std::string_view signature{"TSRDEMO\0", 8};
constexpr std::uint16_t saved_vector = 0x08;
constexpr std::uint16_t counter = 0x0C;
constexpr std::uint16_t handler = 0x10;
constexpr std::uint16_t image_bytes = 0x20;
// This covers the 10h paragraphs of the PSP and 2 of the image, 12h in all. The image size must
// stay a multiple of 16, or the division would drop its tail from what is kept.
constexpr std::uint16_t resident_paragraphs = 0x10 + image_bytes / 16;

using pc::FarPtr;
using pc::linear;
using pc::Machine;
using pc::Registers;

// Line ends are not converted here, so the texts must carry both \r and \n.
void say(Machine& m, std::string_view text) {
  for (char c : text) {
    Registers in;
    in.ax = 0x0200;
    in.dx = static_cast<std::uint8_t>(c);
    m.call(0x21, in);
  }
}

// Only the segment is examined, and the comparison takes the seven letters without their closing
// NUL.
bool is_copy(Machine& m, std::uint16_t segment) {
  return m.memory().read_string(linear(segment, 0), 8) == signature.substr(0, 7);
}

void on_tick(Machine& m) {
  pc::Memory& mem = m.memory();
  // The handler finds its data through CS, which is the segment of the resident copy.
  const std::uint16_t cs = m.regs().cs;
  // The tick is passed on to the vector found at installation, so earlier hooks are not cut off.
  m.chain(mem.read_far(linear(cs, saved_vector)));
  // The count wraps from 65535 to 0, so five digits are enough and the text is always nine
  // characters.
  auto n = static_cast<std::uint16_t>(mem.read16(linear(cs, counter)) + 1);
  mem.write16(linear(cs, counter), n);
  char text[16];
  std::snprintf(text, sizeof text, "TSR %05u", n);
  Registers in;
  in.ax = 0x0F00;
  // Video mode 7 is the monochrome text mode, with its memory at B000h; colour text is at B800h.
  std::uint16_t video = m.call(0x10, in).al() == 7 ? 0xB000 : 0xB800;
  // A cell is a character byte and an attribute byte. The nine characters fill columns 71 to 79 of
  // the top row, starting at offset 142, in reverse video.
  for (int i = 0; text[i]; ++i) {
    mem.write8(linear(video, static_cast<std::uint16_t>((71 + i) * 2)), static_cast<std::uint8_t>(text[i]));
    mem.write8(linear(video, static_cast<std::uint16_t>((71 + i) * 2 + 1)), 0x70);
  }
}

int install(Machine& m, const pc::ProgramStart& s) {
  FarPtr now = m.vector(0x1C);
  if (is_copy(m, now.segment)) {
    say(m, "TSRDEMO is already installed.\r\n");
    return 1;
  }
  pc::Memory& mem = m.memory();
  // The old vector must be stored and the handler bound before INT 1Ch points here, since a tick
  // may come as soon as it does.
  mem.write_far(linear(s.code_segment, saved_vector), now);
  m.bind(FarPtr{s.code_segment, handler}, on_tick);
  Registers set;
  set.ax = 0x251C;
  set.ds = s.code_segment;
  set.dx = handler;
  m.call(0x21, set);
  say(m, "TSRDEMO installed.\r\n");
  Registers keep;
  // Function 31h ends the program with exit code 0 but keeps DX paragraphs allocated.
  keep.ax = 0x3100;
  keep.dx = resident_paragraphs;
  m.call(0x21, keep);
  return 0;  // not reached
}

int remove(Machine& m) {
  FarPtr now = m.vector(0x1C);
  if (!is_copy(m, now.segment)) {
    say(m, "TSRDEMO is not installed.\r\n");
    return 1;
  }
  if (now.offset != handler) {
    say(m, "TSRDEMO cannot be removed: INT 1Ch was hooked after it.\r\n");
    return 2;
  }
  pc::Memory& mem = m.memory();
  const std::uint16_t cs = now.segment, psp = static_cast<std::uint16_t>(cs - 0x10);
  FarPtr old = mem.read_far(linear(cs, saved_vector));
  Registers set;
  set.ax = 0x251C;
  set.ds = old.segment;
  set.dx = old.offset;
  // The old vector goes back before the memory is freed, so no tick can enter a block that has
  // been given up.
  m.call(0x21, set);
  // Both segments are read before the loop starts, so the environment's is known before the PSP
  // that holds it is freed.
  for (std::uint16_t block : {mem.read16(linear(psp, 0x2C)), psp}) {
    Registers fr;
    fr.ax = 0x4900;
    fr.es = block;
    if (m.call(0x21, fr).carry()) {
      say(m, "TSRDEMO could not free its memory.\r\n");
      return 3;
    }
  }
  say(m, "TSRDEMO removed.\r\n");
  return 0;
}

}  // namespace

pc::Program demo_resident() {
  pc::Program p;
  p.name = "TSRDEMO";
  p.image.assign(image_bytes, 0);
  std::copy(signature.begin(), signature.end(), p.image.begin());
  p.memory_bytes = 0x400;
  p.main = [](Machine& m, const pc::ProgramStart& s) {
    // The first argument is the program's own name, so options start at index 1.
    bool unload = s.args.size() > 1 && (s.args[1] == "-u" || s.args[1] == "-U" || s.args[1] == "/u" || s.args[1] == "/U");
    if (s.args.size() > 1 && !unload) {
      say(m, "Usage: TSRDEMO [-u]\r\n");
      return 1;
    }
    return unload ? remove(m) : install(m, s);
  };
  return p;
}

}  // namespace qv::pcshell
