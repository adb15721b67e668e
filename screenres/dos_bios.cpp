/*
 * Loads registers for DOS, BIOS and multi-user host interrupts, issues them on the machine and
 * hands back what the caller needs. Calls that name something in the resident's data start from
 * with_ds, so that offsets resolve in its segment; calls given a far pointer take DS from the
 * pointer instead. Most file calls report through result_of, which reads failure from the carry
 * flag. The recorded video mode links some wrappers: select_video_mode stores it, and
 * cursor_normal and get_shadow_buffer choose by it.
 */
#include "screenres/dos_bios.h"

#include "platform/pc/memory_map.h"

namespace qv::ksc {

namespace {

pc::Registers with_ds(const Resident& r, std::uint16_t ax) {
  pc::Registers in;
  in.ax = ax;
  in.ds = r.data();
  return in;
}

pc::Registers dos(const Resident& r, const pc::Registers& in) { return r.machine().call(0x21, in); }

DosResult result_of(const pc::Registers& out) { return DosResult{!out.carry(), out.ax}; }

pc::Registers video(const Resident& r, pc::Registers in) { return r.machine().call(0x10, in); }

}  // namespace

pc::FarPtr read_vector(pc::Machine& m, std::uint8_t n) {
  pc::Registers in;
  in.ax = static_cast<std::uint16_t>(0x3500 | n);
  pc::Registers out = m.call(0x21, in);
  return pc::FarPtr{out.es, out.bx};
}

void write_vector(pc::Machine& m, std::uint8_t n, pc::FarPtr to) {
  pc::Registers in;
  in.ax = static_cast<std::uint16_t>(0x2500 | n);
  in.ds = to.segment;
  in.dx = to.offset;
  m.call(0x21, in);
}

void delete_file(pc::Machine& m, pc::FarPtr name) {
  pc::Registers in;
  in.ax = 0x4100;
  in.ds = name.segment;
  in.dx = name.offset;
  m.call(0x21, in);
}

void set_cursor(pc::Machine& m, int row, int column) {
  pc::Registers in;
  in.ax = 0x0200;
  in.bx = 0;
  in.set_dh(static_cast<std::uint8_t>(row));
  in.set_dl(static_cast<std::uint8_t>(column));
  m.call(0x10, in);
}

void set_screen_border(pc::Machine& m, std::uint8_t colour) {
  pc::Registers in;
  in.ax = 0x0B00;
  // The byte widens into BX with BH zero, which selects the border function; BH = 1 would select a
  // palette instead.
  in.bx = colour;
  m.call(0x10, in);
}

bool free_space(const Resident& r, std::uint8_t drive, std::uint32_t& free_bytes) {
  pc::Registers in = with_ds(r, 0x3600);
  in.set_dl(drive);
  pc::Registers out = dos(r, in);
  if (out.ax == 0xFFFF) return false;
  // Sectors per cluster times free clusters times bytes per sector: 8 * 20000 * 512 = 81,920,000.
  // The cast comes first so that the whole product is worked out in 32 unsigned bits.
  free_bytes = static_cast<std::uint32_t>(out.ax) * out.bx * out.cx;
  return true;
}

std::uint8_t call_with_dl(const Resident& r, std::uint8_t function, std::uint8_t dl) {
  pc::Registers in = with_ds(r, static_cast<std::uint16_t>(function << 8));
  in.set_dl(dl);
  return dos(r, in).al();
}

std::uint16_t current_psp(const Resident& r) { return dos(r, with_ds(r, 0x6200)).bx; }

// DOS looks up file handles in the current PSP's table, so a handle works only while the PSP that
// opened it is current. current_psp gives the value to put back afterwards.
void make_psp_current(const Resident& r, std::uint16_t psp) {
  pc::Registers in = with_ds(r, 0x5000);
  in.bx = psp;
  dos(r, in);
}

DosResult open_file(const Resident& r, std::uint16_t name, std::uint8_t mode) {
  pc::Registers in = with_ds(r, static_cast<std::uint16_t>(0x3D00 | mode));
  in.dx = name;
  return result_of(dos(r, in));
}

DosResult create_file(const Resident& r, std::uint16_t name, bool exclusive) {
  // 5Bh fails when the file exists, while 3Ch empties an existing file. CX = 0 asks for a normal
  // file.
  pc::Registers in = with_ds(r, exclusive ? 0x5B00 : 0x3C00);
  in.dx = name;
  in.cx = 0;
  return result_of(dos(r, in));
}

DosResult close_file(const Resident& r, std::uint16_t handle) {
  pc::Registers in = with_ds(r, 0x3E00);
  in.bx = handle;
  return result_of(dos(r, in));
}

DosResult seek_file(const Resident& r, std::uint16_t handle, std::uint8_t how, std::uint32_t to) {
  pc::Registers in = with_ds(r, static_cast<std::uint16_t>(0x4200 | how));
  in.bx = handle;
  // The 32-bit offset goes in as CX:DX. DOS returns the new position in DX:AX, of which the result
  // carries only the low word.
  in.cx = static_cast<std::uint16_t>(to >> 16);
  in.dx = static_cast<std::uint16_t>(to);
  return result_of(dos(r, in));
}

int handle_transfer(const Resident& r, std::uint8_t function, std::uint16_t handle, pc::FarPtr buffer,
                    std::uint16_t count, std::uint16_t& ax) {
  pc::Registers in = with_ds(r, static_cast<std::uint16_t>(function << 8));
  in.bx = handle;
  in.cx = count;
  // Replaces the resident's segment from with_ds, as the buffer may lie elsewhere.
  in.ds = buffer.segment;
  in.dx = buffer.offset;
  pc::Registers out = dos(r, in);
  ax = out.ax;
  // A partial transfer still returns 0, so callers that need the full count must compare ax. On
  // failure ax holds the error code, and code 1 gives the same -1 as an empty transfer.
  if (out.carry()) return -static_cast<int>(out.ax);
  return out.ax == 0 ? -1 : 0;
}

void read_date(const Resident& r, int& year, int& month, int& day) {
  pc::Registers out = dos(r, with_ds(r, 0x2A00));
  year = out.cx;
  month = out.dh();
  day = out.dl();
}

void read_time(const Resident& r, int& hour, int& minute) {
  pc::Registers out = dos(r, with_ds(r, 0x2C00));
  hour = out.ch();
  minute = out.cl();
}

std::uint16_t host_call(const Resident& r, std::uint16_t function, std::uint16_t dx) {
  pc::Machine& m = r.machine();
  // This interrupt runs on the machine's live registers because its argument is on the stack. BX
  // has to be taken before the saved set goes back, or the answer would be lost.
  const pc::Registers saved = m.regs();
  m.regs().dx = dx;
  m.push(function);
  m.interrupt(0x5E);
  const std::uint16_t bx = m.regs().bx;
  m.regs() = saved;
  return bx;
}

void cursor_normal(const Resident& r) {
  pc::Registers in;
  in.ax = 0x0100;
  // Start and end scan lines: 11-12 for the taller character cell of mode 7, 6-7 otherwise.
  in.cx = r.u8(data::video_mode) == 7 ? 0x0B0C : 0x0607;
  video(r, in);
}

void set_cursor_lines(const Resident& r, int start, int end) {
  pc::Registers in;
  in.ax = 0x0100;
  in.set_ch(static_cast<std::uint8_t>(start));
  in.set_cl(static_cast<std::uint8_t>(end));
  video(r, in);
}

std::uint16_t get_cursor(const Resident& r, std::uint16_t& shape) {
  pc::Registers in;
  in.ax = 0x0300;
  in.bx = 0;
  pc::Registers out = video(r, in);
  shape = out.cx;
  return out.dx;
}

void hide_cursor(const Resident& r) { set_cursor(r.machine(), 25, 0); }

std::uint16_t read_cell(const Resident& r) {
  pc::Registers in;
  in.ax = 0x0800;
  in.bx = 0;
  return video(r, in).ax;
}

void write_cell(const Resident& r, std::uint8_t ch, std::uint8_t attribute) {
  pc::Registers in;
  in.ax = static_cast<std::uint16_t>(0x0900 | ch);
  // BH stays zero for page 0. The cell is written at the cursor, which does not move.
  in.bx = attribute;
  in.cx = 1;
  video(r, in);
}

void sound_bell(const Resident& r) {
  pc::Registers in = with_ds(r, 0x0200);
  in.set_dl(0x07);
  dos(r, in);
}

namespace {

void idle_call(const Resident& r) {
  if (!r.i16(data::opt_xm)) r.machine().call(0x28, pc::Registers{});
}

std::uint16_t keyboard(const Resident& r, std::uint16_t ax, bool& zero) {
  pc::Registers in;
  in.ax = ax;
  pc::Registers out = r.machine().call(0x16, in);
  zero = out.zero();
  return out.ax;
}

}  // namespace

std::uint16_t wait_key(const Resident& r) {
  idle_call(r);
  bool zero;
  return keyboard(r, 0x0000, zero);
}

std::uint16_t poll_key(const Resident& r) {
  idle_call(r);
  bool none;
  // 01h only looks at the buffer and sets the zero flag when it is empty. The key stays there, so
  // the second call removes it; otherwise the next poll would report it again.
  keyboard(r, 0x0100, none);
  return none ? 0 : keyboard(r, 0x0000, none);
}

void scroll_area(const Resident& r, bool down, int lines, std::uint8_t attribute, int top, int left, int bottom,
                 int right) {
  pc::Registers in;
  in.ax = static_cast<std::uint16_t>((down ? 0x0700 : 0x0600) | (lines & 0xFF));
  in.bx = static_cast<std::uint16_t>(attribute << 8);
  in.set_ch(static_cast<std::uint8_t>(top));
  in.set_cl(static_cast<std::uint8_t>(left));
  in.set_dh(static_cast<std::uint8_t>(bottom));
  in.set_dl(static_cast<std::uint8_t>(right));
  video(r, in);
}

int read_video_mode(const Resident& r, std::uint8_t& mode, std::uint8_t& columns, std::uint8_t& page) {
  pc::Registers in;
  in.ax = 0x0F00;
  pc::Registers out = video(r, in);
  mode = out.al();
  columns = out.ah();
  page = out.bh();
  return mode == 7 ? 0 : 1;
}

void select_video_mode(const Resident& r, std::uint8_t mode) {
  pc::Registers in;
  in.ax = mode;
  video(r, in);
  // Recorded so that later colour lookups and cursor shapes follow the new mode.
  r.set_u8(data::video_mode, mode);
}

void select_video_page(const Resident& r, std::uint8_t page) {
  pc::Registers in;
  in.ax = static_cast<std::uint16_t>(0x0500 | page);
  video(r, in);
}

void get_shadow_buffer(const Resident& r) {
  const bool mono = r.u8(data::video_mode) == 7;
  const Area segment = mono ? data::mono_segment : data::colour_segment;
  pc::Registers in;
  in.ax = 0xFE00;
  in.es = r.u16(segment);
  in.di = 0;
  // ES goes in as the ordinary video segment and comes back changed only if a multitasker answers,
  // so otherwise the stored value stays the same. The mode must have been recorded first.
  r.set_u16(segment, video(r, in).es);
}

}  // namespace qv::ksc
