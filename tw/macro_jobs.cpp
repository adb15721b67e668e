// The macro work of the resident core: playing a macro into the BIOS ring, capturing the key
// of a new macro and recording the keys the application reads into it, and reading and
// writing macro table files.
#include "tw/file_calls.h"
#include "tw/key_ring.h"
#include "tw/macros.h"
#include "tw/popup_texts.h"
#include "tw/resident.h"
#include "tw/windows.h"

namespace qv::tw {

void macro_play(pc::Machine& m, const TwData& d) {
  // Esc (INT 9) may end the macro while its words go in.
  while (d.get(at::mode) == Mode::MACRO_PLAY && !bios_keyb_status(m)) {
    const std::uint16_t w = read_macro_key(d);
    if (w == 0xFFFF) return d.set(at::mode, Mode::NONE);
    play_key(m, d, w);
  }
}

std::uint16_t capture_macro_key(pc::Machine& m, const TwData& d, Mode back) {
  while ((d.get(at::macro_hot_key) & 0xFF) == 0) m.idle();
  d.set(at::mode, back);
  return d.get(at::macro_hot_key);
}

void init_macro_record(pc::Machine& m, const TwData& d) {
  const bool box = d.get(at::load_interactive) == 1;
  if (box) {
    open_box(m, d, 7);
    const std::uint8_t attr = d.get(at::normal_attr);
    win_writes(m, d, text::macro_key_msg, attr);
    win_writes(m, d, text::press_macro_key_msg, attr);
  }
  pips(m, d, 1);
  // The record hot key may have called the start off meanwhile.
  bool on = interrupts_off(m);
  const bool called_off = d.get(at::mode) != Mode::MACRO_INIT;
  if (!called_off) {
    d.set(at::macro_hot_key, std::uint16_t{0});
    d.set(at::mode, Mode::GET_MACRO_KEY);
  }
  restore_interrupts(m, on);
  if (called_off) {
    if (box) win_dn(m, d);
    return;
  }
  const std::uint16_t key = capture_macro_key(m, d, Mode::GET_MACRO_KEY);
  // The macro is opened before its keys may come.
  const bool opened = open_macro(d, key);
  d.set(at::mode, opened ? Mode::MACRO_RECORD : Mode::NONE);
  pips(m, d, 2);
  if (box) win_dn(m, d);
  if (!opened) pips(m, d, 3);  // a full block: the recording ends before its first key
}

void macro_record(pc::Machine& m, const TwData& d) {
  if (write_macro_key(d, d.get(at::key_buffer))) return;
  d.set(at::record_mode, static_cast<std::uint8_t>(Mode::MACRO_RECORD));
  end_record_mode(m, d);
}

std::optional<std::uint16_t> read_macro_table(pc::Machine& m, const TwData& d) {
  const std::uint16_t h = _fopen(m, d, d.far(at::filename.at));
  if (d.get(at::tw_error)) return std::nullopt;
  const std::uint16_t got = _fread(m, d, h, d.far(at::table_scratch.at), macro_block_size);
  const std::uint16_t read_error = d.get(at::tw_error);
  _fclose(m, d, h);
  if (read_error) {
    d.set(at::tw_error, read_error);
    return std::nullopt;
  }
  std::array<std::uint8_t, macro_block_size> table;
  d.memory().read_block(d.linear(at::table_scratch.at), table);
  auto free_header = got == macro_block_size ? check_macro_table(table) : std::nullopt;
  if (!free_header) d.set(at::tw_error, not_a_table);
  return free_header;
}

void write_macro_table(pc::Machine& m, const TwData& d, Area table) {
  const std::uint16_t h = _fcreate(m, d, d.far(at::filename.at));
  if (d.get(at::tw_error)) return;
  _fwrite(m, d, h, d.far(table.at), macro_block_size);
  const std::uint16_t write_error = d.get(at::tw_error);
  _fclose(m, d, h);
  if (write_error) d.set(at::tw_error, write_error);
}

}  // namespace qv::tw
