// The simulated PC on which the residents run: a deterministic, single-threaded machine with
// 1 MiB of memory, the interrupt vector table as real bytes, native handlers for the BIOS,
// DOS, the expanded-memory driver and the programs, the 8259, keyboard controller, timer,
// speaker and CRT ports, and a program loader. Nothing runs by itself: time moves when the
// host calls tick(), keys arrive when the host sends them, and a busy wait asks the host
// for more through idle().
//
// Programs are native code. They talk to the machine as real code does: registers, INT n,
// memory, ports. A handler that a program binds at a far address is reached only through
// the vector table or a far call, so a vector left pointing into freed memory is caught.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/crt_ports.h"
#include "platform/pc/host_input.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/machine_errors.h"
#include "platform/pc/memory.h"
#include "platform/pc/native_code.h"
#include "platform/pc/pic.h"
#include "platform/pc/registers.h"
#include "platform/pc/timer_speaker.h"

namespace qv::pc {

class BiosKeyboard;
class BiosVideo;
class BiosTime;
class BiosDisk;
class PrintScreen;
class Dos;
class Ems;
class ProgramLoader;

struct DosDate {
  int year = 1995, month = 1, day = 2;
};

struct MachineConfig {
  std::filesystem::path drive_c;   // the host folder that is drive C:
  bool mono_adapter = false;       // a monochrome adapter: mode 7 at B000h only
  int serial_ports = 2;
  int printers = 1;
  std::uint16_t ems_pages = 64;    // 16 KiB pages of expanded memory; 0 = no driver
  std::uint32_t start_ticks = 0;   // ticks since midnight at power-on
  DosDate start_date{};
  std::vector<std::string> environment{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
  // Free space the drive reports, in bytes; empty = what the host folder's file system has.
  std::optional<std::uint64_t> reported_free_bytes;
};

class Machine {
 public:
  explicit Machine(MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Registers& regs() { return regs_; }

  // --- processor (cpu.cpp) ---
  // INT n with the registers as they are: pushes flags, CS and IP on the stack in memory,
  // clears IF, runs the handler the vector leads to, and returns as IRET does (the
  // caller's IF and DF come back; the handler's carry, zero and other results stay).
  void interrupt(std::uint8_t n);
  // PUSHF; CALL FAR target: how a hook passes a call on to the vector it saved.
  void chain(FarPtr target);
  // CALL FAR target, for a routine that ends with RETF.
  void call_far(FarPtr target);
  // INT n with the general and data-segment registers of `in`; returns the registers the
  // handler left and puts the caller's back, for code that must not lose its own.
  Registers call(std::uint8_t n, const Registers& in);
  void push(std::uint16_t v);
  std::uint16_t pop();
  void cli();
  void sti();  // may take a pending IRQ at once
  FarPtr bind(FarPtr at, NativeHandler fn);
  FarPtr vector(std::uint8_t n) const { return memory_.read_far(n * 4u); }
  void set_vector(std::uint8_t n, FarPtr p) { memory_.write_far(n * 4u, p); }
  NativeCode& native_code() { return code_; }

  // --- hardware ---
  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);
  Pic& pic() { return pic_; }
  KeyboardController& keyboard() { return kbc_; }
  TimerSpeaker& speaker() { return speaker_; }
  CrtPorts& crt() { return crt_; }
  // n timer ticks, each an IRQ 0.
  void tick(std::uint32_t n = 1);
  // The BIOS tick count at 0040:006C.
  std::uint32_t ticks() const;
  // Types the key that gives this key word (with the modifiers it needs); false if none does.
  bool type_key(std::uint16_t key_word);
  bool type_char(char c);

  // --- waiting ---
  void idle();
  void set_host_input(HostInput* input) { input_ = input; }
  std::uint64_t idle_rounds() const { return idle_rounds_; }

  // --- BIOS, DOS, EMS, programs ---
  BiosKeyboard& bios_keyboard() { return *keyboard_bios_; }
  BiosVideo& video() { return *video_; }
  BiosTime& bios_time() { return *time_; }
  BiosDisk& disk() { return *disk_; }
  PrintScreen& print_screen() { return *print_screen_; }
  Dos& dos() { return *dos_; }
  Ems& ems() { return *ems_; }
  ProgramLoader& programs() { return *loader_; }

  // A native stub in a system segment (BIOS, DOS, drivers), for the services themselves.
  FarPtr system_stub(std::uint16_t segment, std::uint16_t first_offset, NativeHandler fn);
  // Sets vector n to a new system stub.
  void install_system_vector(std::uint8_t n, std::uint16_t segment, std::uint16_t first_offset,
                             NativeHandler fn);

 private:
  void transfer(FarPtr target, int vector, bool push_flags, bool clear_if);
  void service_interrupts();

  MachineConfig config_;
  Memory memory_;
  NativeCode code_;
  Registers regs_;
  Pic pic_;
  KeyboardController kbc_;
  TimerSpeaker speaker_;
  CrtPorts crt_;
  HostInput* input_ = nullptr;
  std::uint64_t idle_rounds_ = 0;
  std::map<std::uint16_t, std::uint16_t> next_stub_;

  std::unique_ptr<BiosKeyboard> keyboard_bios_;
  std::unique_ptr<BiosVideo> video_;
  std::unique_ptr<BiosTime> time_;
  std::unique_ptr<BiosDisk> disk_;
  std::unique_ptr<PrintScreen> print_screen_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Ems> ems_;
  std::unique_ptr<ProgramLoader> loader_;
};

}  // namespace qv::pc
