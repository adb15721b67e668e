#include "tw/tw_program.h"

#include "common/bytes.h"
#include "tw/command_line.h"
#include "tw/messages.h"
#include "tw/popup_menus.h"
#include "tw/resident_layout.h"

namespace qv::tw {

namespace {

constexpr std::uint16_t command_stack = 0x400;

std::vector<std::uint8_t> image() {
  std::vector<std::uint8_t> img(at::image_size, 0);
  const byte_span b(img);
  // the_top: a near jump to the command-line part.
  put_u8(b, at::the_top.at, 0xE9);
  put_u16(b, at::the_top.at + 1, static_cast<std::uint16_t>(at::console_text.at - at::the_top.end()));
  put_text(b, at::signature.at, at::signature.size, msg::signature);
  put_u16(b, at::reboot_vector.at, 0x0000);
  put_u16(b, at::reboot_vector.at + 2, 0xFFFF);
  put_u8(b, at::hot_key_popup.at, 0x44);
  put_u8(b, at::hot_key_macro.at, 0x43);
  put_text(b, at::clock_out.at, at::clock_out.size, "00:00");
  // An empty macro block: only the free header, type 0, key 0, the whole block's length.
  put_u16(b, at::macro_block.at + 3, macro_block_size);
  put_u16(b, at::last_macro.at, at::macro_block.at);
  write_popup_data(b);
  return img;
}

}  // namespace

pc::Program tw_program() {
  pc::Program p;
  p.name = "TW";
  p.image = image();
  p.memory_bytes = at::image_size + command_stack;
  p.main = [](pc::Machine& m, const pc::ProgramStart& start) { return CommandLine(m, start).main(); };
  return p;
}

}  // namespace qv::tw
