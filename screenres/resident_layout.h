// Where everything of the resident lies in its two segments. All of it is simulated memory:
// other programs read the control block, the unloader follows its pointers into the data,
// and a screen level is one block of the data moved to and from the level file by DOS, so
// references inside the data are offsets in the data segment, never host pointers.
//
// Code segment (PSP + 10h), the program's image:
//   +000h  the control block (resident_block.h)
//   +16Dh  the INT 65h handler, then the INT 05h, 09h, 23h and 60h handlers (native stubs)
//   +181h  the two nesting stacks: a depth word and five entries of SS, SP, BP each
//   +1D0h  code that only start-up needs; going resident moves the kept data over it
//
// Data segment: fixed data, then the screen state (what one screen level holds), then the
// request stack, whose top lies just past a copy of the command-line arguments. The data up
// to that top is what stays resident.
#pragma once

#include <cstdint>

#include "screenres/resident_block.h"

namespace qv::ksc {

// A stretch of a segment.
struct Area {
  std::uint16_t at = 0;
  std::uint16_t size = 0;
  constexpr std::uint16_t end() const { return static_cast<std::uint16_t>(at + size); }
};
constexpr Area after(Area previous, std::uint16_t size) { return Area{previous.end(), size}; }

inline constexpr int max_nesting = 5;
// What one request may use of the request stack before a request nested in it starts.
inline constexpr std::uint16_t request_stack_share = 0x100;

namespace code {
inline constexpr std::uint16_t request_handler = block::size;
inline constexpr std::uint16_t int05_handler = request_handler + 4;
inline constexpr std::uint16_t int09_handler = int05_handler + 4;
inline constexpr std::uint16_t int23_handler = int09_handler + 4;
inline constexpr std::uint16_t int60_handler = int23_handler + 4;
inline constexpr Area entry_stack{0x181, 2 + max_nesting * 6};
inline constexpr Area exit_stack = after(entry_stack, 2 + max_nesting * 6);
inline constexpr std::uint16_t resident_end = 0x1D0;
inline constexpr Area startup_code{resident_end, 0x400};
inline constexpr std::uint16_t image_size = startup_code.end();
static_assert(int60_handler + 4 <= entry_stack.at && exit_stack.end() <= resident_end);
static_assert(resident_end % 16 == 0 && image_size % 16 == 0);
}  // namespace code

// A window record: the base screen's and those of windows 0-9, signed words.
namespace window {
inline constexpr std::uint16_t kind = 0;  // 0 plain border, 1 titled border, 2 no border
inline constexpr std::uint16_t border_chars = 2;
inline constexpr std::uint16_t title = 4;
inline constexpr std::uint16_t top = 6;
inline constexpr std::uint16_t bottom = 8;
inline constexpr std::uint16_t left = 10;
inline constexpr std::uint16_t right = 12;
inline constexpr std::uint16_t left_margin = 14;
inline constexpr std::uint16_t right_margin = 16;
inline constexpr std::uint16_t top_margin = 18;
inline constexpr std::uint16_t bottom_margin = 20;
inline constexpr std::uint16_t inner_top = 22;
inline constexpr std::uint16_t inner_bottom = 24;
inline constexpr std::uint16_t inner_left = 26;
inline constexpr std::uint16_t inner_right = 28;
inline constexpr std::uint16_t width = 30;
inline constexpr std::uint16_t inner_width = 32;
inline constexpr std::uint16_t height = 34;
inline constexpr std::uint16_t inner_height = 36;
inline constexpr std::uint16_t cells = 38;
inline constexpr std::uint16_t open = 40;
inline constexpr std::uint16_t open_slot = 42;
inline constexpr std::uint16_t stack_position = 44;
inline constexpr std::uint16_t size = 46;
}  // namespace window

// A window's border-character table: 8 words, the character in the low byte: top edge,
// bottom edge, left edge, right edge, top-left, top-right, bottom-left, bottom-right.
namespace border_table {
inline constexpr std::uint16_t size = 16;
}

// A window's title record: the title buffer's offset, 8 character words (bottom edge, left
// edge, right edge, top-left, top-right, bottom-left, bottom-right, top fill), the stretch.
namespace title_record {
inline constexpr std::uint16_t text = 0;
inline constexpr std::uint16_t chars = 2;
inline constexpr std::uint16_t stretch = 18;
inline constexpr std::uint16_t size = 20;
inline constexpr std::uint16_t buffer_size = 81;
}  // namespace title_record

// An overlay row, taken from the arena: the neighbours' offsets, the span in use, the
// screen row, and the offset of its 80 cells, which follow the header.
namespace overlay_row {
inline constexpr std::uint16_t next = 0;
inline constexpr std::uint16_t previous = 2;
inline constexpr std::uint16_t span_length = 4;
inline constexpr std::uint16_t row = 6;
inline constexpr std::uint16_t span_start = 8;
inline constexpr std::uint16_t cells = 10;
inline constexpr std::uint16_t header = 12;
inline constexpr std::uint16_t size = header + 80 * 2;
}  // namespace overlay_row

namespace data {
inline constexpr Area no_name{0x0000, 2};  // byte 0 is 0: the empty second file name
inline constexpr Area busy_word = after(no_name, 2);
inline constexpr Area level_op_word{static_cast<std::uint16_t>(busy_word.at + 4), 2};
inline constexpr Area int09_chain = after(level_op_word, 4);
// The keyboard hook's state: the last shift flags, the ring tail's last low byte, alt_alone.
inline constexpr Area last_shift = after(int09_chain, 1);
inline constexpr Area last_tail = after(last_shift, 1);
inline constexpr Area alt_alone = after(last_tail, 2);
inline constexpr Area vectors = after(alt_alone, 44);  // as saved_vectors of the block
inline constexpr Area psp_depth = after(vectors, 2);
inline constexpr Area psp_stack = after(psp_depth, 16);  // callers' PSPs, 8 words
inline constexpr Area psp_record = after(psp_stack, 2);  // the PSP the resident counts as current
// A level operation run in the master context: the caller's SP and BP, the operation, its
// level operand and its result; the stack INT 60h interrupted.
inline constexpr Area master_sp = after(psp_record, 2);
inline constexpr Area master_bp = after(master_sp, 2);
inline constexpr Area master_op = after(master_bp, 2);
inline constexpr Area master_level = after(master_op, 2);
inline constexpr Area master_result = after(master_level, 2);
inline constexpr Area int60_ss = after(master_result, 2);
inline constexpr Area int60_sp = after(int60_ss, 2);
inline constexpr Area env_end = after(int60_sp, 2);    // offset of the environment's double NUL
inline constexpr Area stack_top = after(env_end, 2);   // the request stack's top
inline constexpr Area shadow_ref = after(stack_top, 2);
// Options, signed words; then the number separators.
inline constexpr Area opt_xm = after(shadow_ref, 2);
inline constexpr Area opt_mo = after(opt_xm, 2);
inline constexpr Area opt_ed = after(opt_mo, 2);
inline constexpr Area opt_en = after(opt_ed, 2);
inline constexpr Area opt_er = after(opt_en, 2);
inline constexpr Area opt_sp = after(opt_er, 2);
inline constexpr Area opt_dm = after(opt_sp, 2);
inline constexpr Area opt_mc = after(opt_dm, 2);
inline constexpr Area decimal_separator = after(opt_mc, 1);
inline constexpr Area thousands_separator = after(decimal_separator, 1);
inline constexpr std::uint16_t name_max = 66;  // longest /CF= or /FP= value
inline constexpr Area colour_file = after(thousands_separator, name_max + 2);
inline constexpr Area level_dir = after(colour_file, name_max + 6);  // drive, value, "\", NUL
inline constexpr Area level_file_name = after(level_dir, 80);
inline constexpr Area per_user = after(level_file_name, 4);
inline constexpr Area name_counter = after(per_user, 2);
inline constexpr Area current_level = after(name_counter, 2);
inline constexpr Area video_mode = after(current_level, 1);
inline constexpr Area colour_flag = after(video_mode, 1);
inline constexpr Area mono_segment = after(colour_flag, 2);
inline constexpr Area colour_segment = after(mono_segment, 2);
inline constexpr Area error_count = after(colour_segment, 2);
inline constexpr std::uint16_t error_entry_size = 16;  // number, line, module name (12)
inline constexpr Area errors = after(error_count, 5 * error_entry_size);
static_assert(errors.at == error_count.end());
inline constexpr Area log_line = after(errors, 64);
inline constexpr Area error_log_name = after(log_line, 16);
inline constexpr Area lookup_module_names = after(error_log_name, 32);  // two names of 16
inline constexpr Area remap_from = after(lookup_module_names, 180);
inline constexpr Area remap_to = after(remap_from, 180);
inline constexpr Area type_colours = after(remap_to, 26);  // five 5-digit texts
inline constexpr Area palette_copy = after(type_colours, 256);
inline constexpr Area key_table = after(palette_copy, 256 * 3);
inline constexpr Area shadow_screen = after(key_table, 4000);
// The picture a screen push makes the new level's base screen, composed apart from the
// shadow screen so that the shadow screen only ever holds attributes.
inline constexpr Area push_picture = after(shadow_screen, 4000);
// Under a multi-user host: the real video segment last asked about and the host's answer.
inline constexpr Area host_video_asked = after(push_picture, 2);
inline constexpr Area host_video_segment = after(host_video_asked, 2);
}  // namespace data

// The field being entered (its edit buffer of up to 80 characters and a NUL, the entry
// length, the entered length, the cursor place, insert mode), and the message line's 80
// cells as they were before a DM or DX message, which it puts back.
namespace entry {
inline constexpr std::uint16_t buffer = 0;
inline constexpr std::uint16_t buffer_size = 82;
inline constexpr std::uint16_t length = buffer + buffer_size;
inline constexpr std::uint16_t entered = length + 2;
inline constexpr std::uint16_t place = entered + 2;
inline constexpr std::uint16_t insert = place + 2;
inline constexpr std::uint16_t saved_line = insert + 2;
inline constexpr std::uint16_t size = saved_line + 80 * 2;
}  // namespace entry

// The screen state: everything one screen level holds, one block.
namespace state {
inline constexpr std::uint16_t window_count = 11;  // the base screen, then windows 0-9
inline constexpr Area level_number = after(data::host_video_segment, 2);
inline constexpr Area windows = after(level_number, window_count * window::size);
inline constexpr Area display_stack = after(windows, 16 * 2);
inline constexpr Area open_table = after(display_stack, 16 * 2);
inline constexpr Area title_buffers = after(open_table, 10 * title_record::buffer_size);
inline constexpr Area border_tables = after(title_buffers, 10 * border_table::size);
inline constexpr Area title_records = after(border_tables, 10 * title_record::size);
inline constexpr Area arena = after(title_records, 15000);
inline constexpr Area explicit_level = after(arena, 2);
inline constexpr Area popup_levels = after(explicit_level, 2);
inline constexpr Area overlay_rows = after(popup_levels, 2);
inline constexpr Area palette = after(overlay_rows, 256);
inline constexpr Area redisplay_start = after(palette, 2);
inline constexpr Area redisplay_end = after(redisplay_start, 2);
inline constexpr Area work_line = after(redisplay_end, 82);
inline constexpr Area entry_state = after(work_line, entry::size);
inline constexpr Area block{level_number.at, static_cast<std::uint16_t>(entry_state.end() - level_number.at)};
// What a request works with besides the layers: the redisplay range, the work line and the
// field being entered, one stretch.
inline constexpr Area request_working{redisplay_start.at, static_cast<std::uint16_t>(entry_state.end() - redisplay_start.at)};
static_assert(redisplay_end.at == redisplay_start.at + 2 && work_line.at == redisplay_end.at + 2 &&
              entry_state.at == work_line.end());

// The record of the base screen (window index -1) or of window 0-9.
constexpr std::uint16_t window_record(int window_index) {
  return static_cast<std::uint16_t>(windows.at + (window_index + 1) * window::size);
}
}  // namespace state

// A request entered while another waits for a key (a program woken by the idle interrupt
// issues one) keeps the interrupted request's working stretch, error stack and cursor here,
// one slot per request that can be interrupted, and puts them back when it ends.
namespace interrupted {
inline constexpr std::uint16_t working = 0;
inline constexpr std::uint16_t errors = working + state::request_working.size;  // count and entries
inline constexpr std::uint16_t errors_size = data::error_count.size + data::errors.size;
inline constexpr std::uint16_t cursor = errors + errors_size;  // position, shape
inline constexpr std::uint16_t size = cursor + 4;
}  // namespace interrupted

namespace data {
inline constexpr Area interrupted_requests = after(state::block, (max_nesting - 1) * interrupted::size);
inline constexpr Area stack = after(interrupted_requests, 0x800);
// A copy of the arguments: a count word and a NUL, then per argument a near pointer, then
// the texts with their NULs. The request stack's top lies just past it.
inline constexpr Area args = after(stack, 0x200);
inline constexpr std::uint16_t size = args.end();
}  // namespace data

}  // namespace qv::ksc
