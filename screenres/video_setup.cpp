#include "screenres/video_setup.h"

#include "screenres/dos_bios.h"

namespace qv::ksc {

namespace {

// The shadow screen starts as the screen is, so that what is put back or read from it
// before anything was drawn is what was there.
void capture_screen(const Resident& r) {
  const std::uint16_t segment = r.u8(data::video_mode) == 7 ? r.u16(data::mono_segment) : r.u16(data::colour_segment);
  const std::uint16_t shadow = r.u16(data::shadow_ref);
  for (std::uint16_t i = 0; i < data::shadow_screen.size; ++i)
    r.set_u8(static_cast<std::uint16_t>(shadow + i), r.memory().read8(pc::linear(segment, i)));
}

}  // namespace

void init_video(const Resident& r) {
  std::uint8_t mode = 0, columns = 0, page = 0;
  const bool colour = read_video_mode(r, mode, columns, page) != 0;
  r.set_u8(data::video_mode, mode);
  r.set_u8(data::colour_flag, colour ? 1 : 0);
  select_video_page(r, 0);
  set_cursor(r.machine(), 25, 0);
  get_shadow_buffer(r);
  r.block().set_u16(block::install_video_mode, mode);
  if (colour) {
    const std::uint8_t wanted = r.i16(data::opt_mo) ? 2 : 3;
    if (mode != wanted) select_video_mode(r, wanted);
  }
  capture_screen(r);
}

}  // namespace qv::ksc
