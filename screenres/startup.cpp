#include "screenres/startup.h"

#include "platform/pc/bios_data_area.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/memory_map.h"
#include "screenres/arena.h"
#include "screenres/colours.h"
#include "screenres/digits.h"
#include "screenres/dos_bios.h"
#include "screenres/errors.h"
#include "screenres/install.h"
#include "screenres/key_table.h"
#include "screenres/keyboard_hooks.h"
#include "screenres/master_context.h"
#include "screenres/options.h"
#include "screenres/request_handler.h"
#include "screenres/screen_levels.h"
#include "screenres/windows.h"

namespace qv::ksc {

namespace {

constexpr std::string_view lookup_modules[] = {"SCREEN.GNT", "SCREEN.INT"};
constexpr std::string_view colour_type_colours = "0003100027000300002500012";
constexpr std::string_view mono_type_colours = "0001500015000150000700015";

// The data as the program brings it: everything 0 but the defaults.
void init_data(const Resident& r) {
  r.memory().fill(r.at(0), data::size, 0);
  set_default_options(r);
  r.set_text(data::error_log_name, "ERROR.LOG");
  for (std::size_t i = 0; i < std::size(lookup_modules); ++i)
    r.set_text(Area{static_cast<std::uint16_t>(data::lookup_module_names.at + 16 * i), 16}, lookup_modules[i]);
  r.set_text(data::type_colours, colour_type_colours);
  r.set_u16(data::mono_segment, pc::map::mono_video);
  r.set_u16(data::colour_segment, pc::map::colour_video);
  r.fill(state::palette, free_entry);
  r.fill(data::remap_from, free_entry);
  r.fill(data::remap_to, free_entry);
  init_key_table(r);
}

void bind_handlers(const Resident& r) {
  pc::Machine& m = r.machine();
  m.bind(pc::FarPtr{r.code(), code::request_handler}, request_handler);
  m.bind(pc::FarPtr{r.code(), code::int05_handler}, int05_handler);
  m.bind(pc::FarPtr{r.code(), code::int09_handler}, int09_handler);
  m.bind(pc::FarPtr{r.code(), code::int23_handler}, int23_handler);
  m.bind(pc::FarPtr{r.code(), code::int60_handler}, int60_handler);
}

// The arguments go to the top of the stack area, and the request stack's top lies just
// past them; start-up runs on the stack below them.
void copy_arguments(const Resident& r, const std::vector<std::string>& args) {
  std::uint16_t pointers = static_cast<std::uint16_t>(data::args.at + 3);
  std::uint16_t texts = static_cast<std::uint16_t>(pointers + 2 * args.size());
  r.set_u16(data::args.at, static_cast<std::uint16_t>(args.size()));
  for (const std::string& a : args) {
    if (texts + a.size() + 1 > data::args.end()) break;
    r.set_u16(pointers, texts);
    r.set_text(Area{texts, static_cast<std::uint16_t>(a.size() + 1)}, a);
    pointers = static_cast<std::uint16_t>(pointers + 2);
    texts = static_cast<std::uint16_t>(texts + a.size() + 1);
  }
  r.set_u16(data::stack_top, texts);
  r.machine().regs().ss = r.data();
  r.machine().regs().sp = data::args.at;
}

bool comspec_defined(const Resident& r, std::uint16_t psp) {
  const std::uint16_t env = r.memory().read16(pc::linear(psp, pc::psp::environment));
  const std::uint32_t start = pc::linear(env, 0), end = start + r.u16(data::env_end);
  for (std::uint32_t at = start; at < end;) {
    std::string s = r.memory().read_string(at, end - at);
    if (s.starts_with("COMSPEC=")) return true;
    at += static_cast<std::uint32_t>(s.size()) + 1;
  }
  return false;
}

// The colours: an empty palette and remap tables, the border or the type colours by
// adapter, the remap file, the class defaults. False when a named colour file is unreadable.
bool set_up_colours(const Resident& r) {
  r.fill(state::palette, free_entry);
  r.fill(data::remap_from, free_entry);
  r.fill(data::remap_to, free_entry);
  if (r.u8(data::colour_flag)) set_screen_border(r.machine(), 0);
  else r.set_text(data::type_colours, mono_type_colours);
  const bool read = read_remap_file(r);
  reset_all_classes(r);
  return read;
}

// F9 reaches the client only where a lookup module is at hand.
void test_lookup_modules(const Resident& r) {
  for (std::size_t i = 0; i < std::size(lookup_modules); ++i) {
    DosResult f = open_file(r, static_cast<std::uint16_t>(data::lookup_module_names.at + 16 * i), 0x20);
    if (f.ok) {
      close_file(r, f.ax);
      return;
    }
  }
  set_key_class(r, key_f9, key_class::popup);
}

struct Startup {
  const Resident& r;
  bool vectors_taken = false;

  int failed() const {
    record_error(r, 3000, 210, module::initscr);
    report_errors(r, 0);
    if (vectors_taken) restore_vectors(r);
    // A level file this start made goes with it.
    if (!r.text(data::level_file_name).empty()) delete_file(r.machine(), r.far(data::level_file_name.at));
    return 1;
  }
};

}  // namespace

int screen_main(pc::Machine& m, const pc::ProgramStart& start) {
  const std::uint16_t psp = start.psp;
  const Resident r(m, start.code_segment, static_cast<std::uint16_t>(start.code_segment + code::image_size / 16));
  init_data(r);
  bind_handlers(r);
  Startup s{r};

  r.set_u16(data::shadow_ref, data::shadow_screen.at);
  copy_arguments(r, start.args);
  if (parse_options(r, start.args) != 0) return s.failed();
  if (install_resident(r, psp) == Installed::already) return 0;
  if (!comspec_defined(r, psp)) return s.failed();
  arena_init(r);
  init_windows(r);
  if (open_base_screen(r) != 0) {
    record_error(r, 3001, 226, module::initscr);
    return s.failed();
  }
  // The keyboard hook starts from the keyboard as it is now.
  r.set_u8(data::last_shift, m.memory().read8(pc::bda::at(pc::bda::shift_flags)));
  r.set_u8(data::last_tail, static_cast<std::uint8_t>(m.memory().read16(pc::bda::at(pc::bda::kb_tail))));
  install_vectors(r);
  s.vectors_taken = true;
  r.set_text(data::per_user, digits_text(psp % 1000u, 3));
  if (init_level_file(r) != 0) return s.failed();
  if (!set_up_colours(r)) {
    record_error(r, 3002, 772, module::initscr);
    return s.failed();
  }
  test_lookup_modules(r);
  go_resident(r, psp);
}

pc::Program kscscreen_program() {
  pc::Program p;
  p.name = "KSCSCREEN";
  p.image.assign(code::image_size, 0);
  // The control block as the image holds it: the jump to the handler and the signature.
  const std::uint16_t displacement = block::size - 3;
  p.image[block::jump] = 0xE9;
  p.image[block::jump + 1] = static_cast<std::uint8_t>(displacement);
  p.image[block::jump + 2] = static_cast<std::uint8_t>(displacement >> 8);
  for (std::size_t i = 0; i < block_signature.size(); ++i)
    p.image[block::block_signature + i] = static_cast<std::uint8_t>(block_signature[i]);
  p.image[block::fixed_one] = 1;
  // Code only start-up needs; going resident moves the data over it.
  std::fill(p.image.begin() + code::startup_code.at, p.image.end(), std::uint8_t{0xCC});
  p.memory_bytes = code::image_size + data::size;
  p.main = screen_main;
  return p;
}

}  // namespace qv::ksc
