/*
 * Wires the devices, BIOS, DOS and drivers together, then routes port access, timer ticks and
 * typed keys to them. A typed key becomes bytes in the keyboard controller, which raises IRQ 1;
 * the PIC's change callback leads to service_interrupts(), and its EOI callback releases the next
 * byte. These callbacks run synchronously, inside the call that caused them.
 */
#include "platform/pc/machine.h"

#include "platform/pc/bios_data_area.h"
#include "platform/pc/bios_disk.h"
#include "platform/pc/bios_equipment.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/bios_print_screen.h"
#include "platform/pc/bios_time.h"
#include "platform/pc/bios_video.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_memory.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/ems.h"
#include "platform/pc/host_service.h"
#include "platform/pc/memory_map.h"
#include "platform/pc/program_loader.h"
#include "platform/pc/scan_codes.h"

namespace qv::pc {

Machine::Machine(MachineConfig config)
    : config_(std::move(config)), code_(memory_), kbc_(pic_), speaker_(kbc_) {
  pic_.on_change = [this] { service_interrupts(); };
  pic_.on_eoi = [this](int irq) {
    if (irq == 1) kbc_.irq_done();
  };
  speaker_.now = [this] { return ticks(); };

  keyboard_bios_ = std::make_unique<BiosKeyboard>(*this);
  video_ = std::make_unique<BiosVideo>(*this);
  time_ = std::make_unique<BiosTime>(*this);
  disk_ = std::make_unique<BiosDisk>(*this);
  print_screen_ = std::make_unique<PrintScreen>(*this);
  dos_ = std::make_unique<Dos>(*this);
  ems_ = std::make_unique<Ems>(*this, config_.ems_pages);
  loader_ = std::make_unique<ProgramLoader>(*this);

  // bind() records the owner it finds at that moment, so the lookup is set before the first stub
  // is bound. It reads dos_, which must exist by then.
  code_.set_owner_lookup([this](std::uint32_t a) -> std::optional<MemoryOwner> {
    auto owner = dos_->memory().arena().owner_at(a);
    if (!owner) return std::nullopt;
    return MemoryOwner{*owner, dos_->process().instance_of(*owner)};
  });

  // The BIOS points the vectors it does not serve at a plain return.
  FarPtr iret = system_stub(map::bios_segment, map::bios_stub_area, [](Machine&) {});
  // Must precede the install calls, or it would overwrite the vectors they set below 20h.
  for (int n = 0; n < 0x20; ++n) set_vector(static_cast<std::uint8_t>(n), iret);
  install_equipment(*this);
  print_screen_->install();
  time_->install(config_.start_ticks);
  keyboard_bios_->install();
  video_->install();
  disk_->install();
  bind(FarPtr{map::reset_segment, 0}, [](Machine&) -> void { throw MachineReset{}; });
  dos_->install();
  if (config_.ems_pages) ems_->install();
  install_host_service(*this);
}

Machine::~Machine() = default;

// Packs the stubs of a segment 4 bytes apart. The first call for a segment fixes the start and
// later calls ignore first_offset: the plain return above lands at F000:E000, the next BIOS stub
// at F000:E004.
FarPtr Machine::system_stub(std::uint16_t segment, std::uint16_t first_offset, NativeHandler fn) {
  auto [it, fresh] = next_stub_.try_emplace(segment, first_offset);
  FarPtr at{segment, it->second};
  it->second = static_cast<std::uint16_t>(it->second + NativeCode::stub_size);
  return bind(at, std::move(fn));
}

void Machine::install_system_vector(std::uint8_t n, std::uint16_t segment, std::uint16_t first_offset,
                                    NativeHandler fn) {
  set_vector(n, system_stub(segment, first_offset, std::move(fn)));
}

std::uint8_t Machine::in(std::uint16_t port) {
  switch (port) {
    case 0x20:
    case 0x21:
      return pic_.read(port);
    case 0x60:
      return kbc_.data();
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x61:
      return speaker_.read(port);
    case 0x3DA:
    case 0x3D8:
      return crt_.read(port);
    default:
      return 0xFF;
  }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x20:
    case 0x21:
      pic_.write(port, value);
      return;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x61:
      speaker_.write(port, value);
      return;
    case 0x3D8:
      crt_.write(port, value);
      return;
    default:
      return;
  }
}

// Ticks are not queued: if IRQ 0 is still pending when the next one is raised, the PIC counts a
// lost request and the two merge.
void Machine::tick(std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) pic_.raise(0);
}

// Reads the count in simulated memory, so tick() alone does not advance it; the value changes when
// that memory is written.
std::uint32_t Machine::ticks() const { return memory_.read32(bda::at(bda::tick_count)); }

bool Machine::type_key(std::uint16_t key_word) {
  auto stroke = stroke_for(key_word, memory_.read8(bda::at(bda::shift_flags)));
  if (!stroke) return false;
  kbc_.send(stroke_bytes(*stroke));
  return true;
}

bool Machine::type_char(char c) {
  auto ch = static_cast<std::uint8_t>(c);
  std::uint8_t locks = memory_.read8(bda::at(bda::shift_flags));
  // The first key word whose character is c, searched as the keyboard would give it.
  for (int sc = 1; sc < 0x59; ++sc) {
    for (std::uint8_t mods : {std::uint8_t{0}, bda::shift::left_shift, bda::shift::ctrl}) {
      // The current lock bits take part in the translation but not in the stroke sent, which names
      // only the key and its modifiers. The lowest matching scan code wins, tried plain, then with
      // left shift, then with Ctrl.
      std::uint16_t w = translate_key(static_cast<std::uint8_t>(sc), false,
                                      static_cast<std::uint8_t>(mods | (locks & (bda::shift::caps_lock | bda::shift::num_lock))));
      if (w != 0 && (w & 0xFF) == ch && ch != 0) {
        kbc_.send(stroke_bytes(KeyStroke{static_cast<std::uint8_t>(sc), false, mods}));
        return true;
      }
    }
  }
  return false;
}

// Returning normally tells the waiting code to look again. A missing host input, or one whose
// on_idle() gives false, throws instead, so a wait cannot spin forever.
void Machine::idle() {
  ++idle_rounds_;
  if (!input_) throw MachineStalled("a program waits for input, and no host input is attached");
  if (!input_->on_idle(*this)) throw MachineStalled("a program waits, and the host has nothing more to give");
}

}  // namespace qv::pc
