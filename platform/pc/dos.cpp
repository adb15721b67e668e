/*
 * Sets up DOS in the machine's memory and routes INT 21h to the area objects that the constructor
 * creates. install lays down the DOS data, the vectors and a root process, whose PSP, environment
 * and stack exist before any program is loaded. A program ends by a thrown ProgramTerminated, so
 * cleanup on the way out rests on destructors. The InDOS and error-mode flags live in machine
 * memory, not in the object, so residents can watch them there.
 */
#include "platform/pc/dos.h"

#include "platform/pc/dos_clock.h"
#include "platform/pc/dos_console.h"
#include "platform/pc/dos_drive.h"
#include "platform/pc/dos_errors.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/dos_memory.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

namespace {

constexpr std::uint16_t root_paragraphs = 0x100;  // the command interpreter's PSP and stack

}  // namespace

Dos::Dos(Machine& m) : m_(m) {
  memory_ = std::make_unique<DosMemory>(*this, m.memory(), map::dos_segment, map::dos_list_of_lists);
  process_ = std::make_unique<DosProcess>(m);
  drive_ = std::make_unique<DosDrive>(m);
  files_ = std::make_unique<DosFiles>(m, *this);
  clock_ = std::make_unique<DosClock>(m, m.config().start_date);
  console_ = std::make_unique<DosConsole>(m, *this);
}

// Defined here because the header only forward-declares the area classes, and unique_ptr needs the
// full types to delete them.
Dos::~Dos() = default;

std::uint8_t Dos::in_dos() const { return m_.memory().read8(linear(map::dos_segment, map::dos_in_dos)); }

std::uint8_t Dos::error_mode() const {
  return m_.memory().read8(linear(map::dos_segment, map::dos_error_mode));
}

void Dos::set_in_dos(std::uint8_t v) { m_.memory().write8(linear(map::dos_segment, map::dos_in_dos), v); }

void Dos::set_error_mode(std::uint8_t v) {
  m_.memory().write8(linear(map::dos_segment, map::dos_error_mode), v);
}

void Dos::install() {
  Memory& mem = m_.memory();
  mem.write16(linear(map::dos_segment, map::dos_list_of_lists - 2), map::first_mcb);
  mem.write8(linear(map::dos_segment, map::dos_list_of_lists + 0x21), 5);  // last drive: E:
  memory_->arena().init();

  m_.install_system_vector(0x20, map::dos_segment, map::dos_stub_area,
                           [this](Machine&) { terminate(0, TerminationType::normal); });
  m_.install_system_vector(0x21, map::dos_segment, map::dos_stub_area, [this](Machine&) { int21(); });
  // INT 22h is only an address, kept in every PSP: nothing may call it.
  m_.install_system_vector(0x22, map::dos_segment, map::dos_stub_area, [](Machine&) {
    throw MachineFault("INT 22h called: it is a terminate address, not a service");
  });
  // The default critical-error answer is fail, so a disk error in a program without its own
  // handler comes back to the caller as a failure.
  m_.install_system_vector(0x24, map::dos_segment, map::dos_stub_area,
                           [](Machine& m) { m.regs().set_al(static_cast<std::uint8_t>(CriticalAnswer::fail)); });
  m_.install_system_vector(0x2F, map::dos_segment, map::dos_stub_area, [](Machine&) {});
  console_->install();

  // The command interpreter's own process: the root of every program's parent chain.
  auto env_text = std::string{};
  for (const auto& s : m_.config().environment) {
    env_text += s;
    env_text.push_back('\0');
  }
  // A second zero byte ends the list, as in "A=1", 0, "B=2", 0, 0.
  env_text.push_back('\0');
  // Rounds up to whole paragraphs and adds two spare: 40 bytes give 55 / 16 = 3, plus 2, so 5
  // paragraphs.
  auto env_paragraphs = static_cast<std::uint16_t>((env_text.size() + 15) / 16 + 2);
  auto root = memory_->arena().allocate(root_paragraphs, MemoryArena::dos_owner);
  auto env = memory_->arena().allocate(env_paragraphs, MemoryArena::dos_owner);
  root_psp_ = root.segment;
  // The owner is a PSP segment, which is not known until the root block is allocated, so both
  // blocks start out as DOS's and are handed over here.
  memory_->arena().set_owner(root.segment, root_psp_);
  memory_->arena().set_owner(env.segment, root_psp_);
  memory_->arena().set_name(root.segment, "COMMAND");
  mem.write_block(linear(env.segment, 0),
                  std::span(reinterpret_cast<const std::uint8_t*>(env_text.data()), env_text.size()));
  process_->new_instance(root_psp_);
  process_->build_psp(root_psp_, static_cast<std::uint16_t>(root_psp_ + root_paragraphs), root_psp_,
                      env.segment, "");
  files_->open_standard(root_psp_);
  process_->set_current_psp(root_psp_);
  process_->set_dta(FarPtr{root_psp_, psp::tail});
  Registers& r = m_.regs();
  r.ss = root_psp_;
  // The stack starts at the top word of the root block: 100h * 16 - 2 = 0FFEh.
  r.sp = static_cast<std::uint16_t>(root_paragraphs * 16 - 2);
  r.cs = r.ds = r.es = root_psp_;
}

[[noreturn]] void Dos::terminate(std::uint8_t code, TerminationType how) {
  throw ProgramTerminated{code, how, 0};
}

CriticalAnswer Dos::critical_error(std::uint8_t code, bool writing, bool ignore_allowed) {
  // Restores the flags on every way out, including a handler that ends the program by throwing.
  // The InDOS value is saved here, before it is set to 0 below.
  struct Flags {
    Dos& d;
    std::uint8_t in_dos;
    ~Flags() {
      d.set_error_mode(0);
      d.set_in_dos(in_dos);
    }
  } flags{*this, in_dos()};
  set_error_mode(1);
  set_in_dos(0);  // the handler may call DOS's console functions
  Registers in;
  std::uint8_t allowed = 0x08 | 0x10 | (ignore_allowed ? 0x20 : 0);
  // AH tells the handler what happened and what it may answer: 08h fail, 10h retry, 20h ignore,
  // 06h for the data area of the disk and bit 0 for a write. A failed write that may be ignored
  // gives 3Fh.
  in.set_ah(static_cast<std::uint8_t>(allowed | (3 << 1) | (writing ? 1 : 0)));
  in.set_al(2);  // drive C:
  in.di = code;
  in.bp = map::dos_segment;
  in.si = 0;
  // The mask leaves just the four known answers. An abort is returned like the others, and acting
  // on it is up to the caller.
  auto answer = static_cast<CriticalAnswer>(m_.call(0x24, in).al() & 0x03);
  if (answer == CriticalAnswer::ignore && !ignore_allowed) answer = CriticalAnswer::fail;
  return answer;
}

void Dos::int21() {
  // InDOS is a counter, so a DOS call made from within another nests correctly. The destructor
  // also lowers it when a terminating function throws. It is raised before sti, so an interrupt
  // taken there already sees DOS as busy.
  struct Busy {
    Dos& d;
    explicit Busy(Dos& x) : d(x) { d.set_in_dos(static_cast<std::uint8_t>(d.in_dos() + 1)); }
    ~Busy() { d.set_in_dos(static_cast<std::uint8_t>(d.in_dos() - 1)); }
  } busy{*this};
  m_.sti();  // DOS runs with interrupts on, so keys and ticks arrive while it waits
  Registers& r = m_.regs();
  switch (r.ah()) {
    case 0x00:
      // No break is needed, as terminate never returns.
      terminate(0, TerminationType::normal);
    case 0x4C:
      terminate(r.al(), TerminationType::normal);
    case 0x31:
      throw ProgramTerminated{r.al(), TerminationType::resident, r.dx};
    case 0x34:
      r.es = map::dos_segment;
      r.bx = map::dos_in_dos;
      return;
    default:
      break;
  }
  // The areas are asked in turn and the first to return true ends the search, so an area must
  // return false for a function it does not own.
  if (console_->serve(r) || process_->serve(r) || memory_->serve(r) || files_->serve(r) ||
      drive_->serve(r) || clock_->serve(r))
    return;
  dos_fail(r, dos_error::invalid_function);
}

}  // namespace qv::pc
