#include "screenres/video_setup.h"

#include "screenres/dos_bios.h"

namespace qv::ksc {

void init_video(const Resident& r) {
  std::uint8_t mode = 0, columns = 0, page = 0;
  const bool colour = read_video_mode(r, mode, columns, page) != 0;
  r.set_u8(data::video_mode, mode);
  r.set_u8(data::colour_flag, colour ? 1 : 0);
  select_video_page(r, 0);
  set_cursor(r.machine(), 25, 0);
  get_shadow_buffer(r);
  r.block().set_u16(block::install_video_mode, mode);
  if (!colour) return;
  const std::uint8_t wanted = r.i16(data::opt_mo) ? 2 : 3;
  if (mode != wanted) select_video_mode(r, wanted);
}

}  // namespace qv::ksc
