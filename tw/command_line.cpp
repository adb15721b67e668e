/*
 * Carries out the switches of the command tail from left to right, then stays resident if no copy
 * was found in memory. Two sets of data are in play: own_ belongs to the running program, and
 * active_ to the copy being commanded, which is the same one on a new load. check_for_self has to
 * settle active_ and new_load_ before the first switch is handled. A handler's Then result decides
 * whether the next switch is read, the run goes to finish(), or it ends at once. Jobs are handed
 * over by writing the mode and its fields with interrupts off, because the resident's timer tick
 * works on the same data.
 */
#include "tw/command_line.h"

#include "platform/pc/dos_psp.h"
#include "tw/decimal.h"
#include "tw/file_calls.h"
#include "tw/hot_keys.h"
#include "tw/key_ring.h"
#include "tw/macros.h"
#include "tw/messages.h"
#include "tw/resident.h"
#include "tw/service_calls.h"

namespace qv::tw {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The hooks in the order they are installed, with where the old vector is kept.
struct Hook {
  std::uint8_t vector;
  Field<pc::FarPtr> old;
  // An offset, joined with a copy's segment by far(), so that one table serves both for installing
  // this copy and for checking another.
  std::uint16_t handler;
};
// unhook_order holds indexes into this table (3 is the 1Ch row), so moving a row here means
// renumbering there.
constexpr Hook hooks[] = {
    {0x16, at::old_16, at::new_16}, {0x13, at::old_13, at::new_13}, {0x28, at::old_28, at::new_28},
    {0x1C, at::old_1c, at::new_1c}, {0x09, at::old_9, at::new_9},
};
// Unloading gives them back in another order: 16h, 1Ch, 13h, 28h, 9.
constexpr int unhook_order[] = {0, 3, 1, 2, 4};

}  // namespace

// active_ starts out as own_ and stays so when no resident is found; switches then prepare the
// copy that is about to be installed.
CommandLine::CommandLine(pc::Machine& m, const pc::ProgramStart& start)
    : m_(m), own_(m.memory(), start.code_segment), active_(own_), con_(m, own_), psp_(start.psp) {}

int CommandLine::main() {
  parse_args();
  check_for_self();
  if (words_ > 0 && word(0).starts_with("?")) {
    // Affects the message alone: with new_load_ still set, print_help would announce an
    // installation that this path never makes.
    new_load_ = false;
    print_help();
    return 0;
  }
  // An empty tail is a request to load, so finish() reports a copy that is already there.
  if (words_ == 0) load_attempt_ = true;
  // Ends because a handler that returns go_on has taken at least one word off arg_cnt_.
  while (arg_cnt_ > 0) {
    Then t = handle_switch();
    if (t == Then::end) return failed_ ? 1 : 0;
    if (t == Then::finish) break;
  }
  finish();
  return failed_ ? 1 : 0;
}

// --- the command tail and the installed copy ------------------------------------------------

void CommandLine::parse_args() {
  own_.set(at::my_psp, dos(m_, 0x6200).bx);
  pc::Memory& mem = m_.memory();
  const std::uint8_t count = mem.read8(pc::linear(psp_, pc::psp::tail));
  std::uint16_t i = 0;
  // Words beyond the size of arg_list_ are left out.
  while (i < count && words_ < static_cast<int>(arg_list_.size())) {
    auto at_tail = [&](std::uint16_t k) { return pc::linear(psp_, static_cast<std::uint16_t>(pc::psp::tail + 1 + k)); };
    if (mem.read8(at_tail(i)) <= ' ') {
      ++i;
      continue;
    }
    // Words are kept as offsets into the PSP. For the tail " -P X", count is 5 and the words start
    // at i = 1 and i = 4, stored as tail + 2 and tail + 5; the zeros go to i = 3 and i = 5.
    arg_list_[words_++] = static_cast<std::uint16_t>(pc::psp::tail + 1 + i);
    while (i < count && mem.read8(at_tail(i)) > ' ') ++i;
    mem.write8(at_tail(i), 0);  // the word ends here (at the tail's end, on its CR)
  }
  // words_ keeps the total, while arg_cnt_ goes down as switches are handled.
  arg_cnt_ = words_;
}

// Counts from the current switch: word(0) is the switch itself and word(1) its first argument.
// There is no range check here, so callers test arg_cnt_ or words_ first.
std::string CommandLine::word(int n) const {
  return m_.memory().read_string(pc::linear(psp_, arg_list_[current_arg_ + n]), 128);
}

bool CommandLine::has_signature(std::uint16_t code_segment) const {
  return m_.memory().read_string(pc::linear(code_segment, at::signature.at), at::signature.size) == msg::signature;
}

// Looks for a resident copy in two ways: by asking on INT 16h, then by walking the DOS memory
// blocks for the signature, which also finds a copy the call did not reach. Without a match, the
// run counts as a new load.
void CommandLine::check_for_self() {
  pc::Registers lol = dos(m_, 0x5200);
  // The word before the DOS list of lists is the segment of the first memory block. It is read
  // ahead of the early return because free_nodes needs it too.
  first_mcb_ = m_.memory().read16(pc::linear(lol.es, static_cast<std::uint16_t>(lol.bx - 2)));
  const std::uint16_t answer = service(m_, 0x16, 0x7700, 0).bx;
  // Something else on INT 16h may answer 77h too: only our signature makes it a copy.
  if (answer != 0 && has_signature(answer)) {
    active_ = TwData(m_.memory(), answer);
    active_psp_ = static_cast<std::uint16_t>(answer - pc::psp::paragraphs);
    return;
  }
  active_psp_ = psp_;
  new_load_ = true;
  const pc::Memory& mem = m_.memory();
  for (std::uint16_t mcb = first_mcb_;;) {
    const std::uint8_t type = mem.read8(pc::linear(mcb, 0));
    if (type != 'M' && type != 'Z') return;  // a broken chain is not walked further
    const std::uint16_t owner = mem.read16(pc::linear(mcb, 1));
    // Free blocks have owner 0, and this program's own blocks are passed over because its own
    // signature would match.
    if (owner != 0 && owner != psp_ && has_signature(static_cast<std::uint16_t>(owner + pc::psp::paragraphs))) {
      new_load_ = false;
      active_psp_ = owner;
      active_ = TwData(m_.memory(), static_cast<std::uint16_t>(owner + pc::psp::paragraphs));
      return;
    }
    if (type == 'Z') return;
    // The header takes one paragraph and the size at offset 3 leaves it out: a block at 2000h of
    // size 100h is followed by one at 2101h.
    mcb = static_cast<std::uint16_t>(mcb + 1 + mem.read16(pc::linear(mcb, 3)));
  }
}

// --- the switches -------------------------------------------------------------------------

CommandLine::Then CommandLine::fail(std::string_view message) {
  // Returns end so that handlers can report and leave in one statement. Helpers with another
  // result type ignore it and rely on failed_, which sets the exit code.
  con_.say(message);
  failed_ = true;
  return Then::end;
}

// The message comes from own_'s tw_error, so the failing file call must have worked on own_.
CommandLine::Then CommandLine::fail_file() {
  print_error();
  failed_ = true;
  return Then::end;
}

// The first letter picks the switch and the second, if present, its variant, both in either case:
// "-rt" gives 'R' with letter 'T'. Argument counts are tested by the handlers.
CommandLine::Then CommandLine::handle_switch() {
  const std::string w = word(0);
  if (w.size() < 2 || w[0] != '-') return fail(msg::bad_switch);
  const char letter = w.size() > 2 ? upper(w[2]) : '\0';
  auto go_on = [this](int words) {
    // Both move together, so that word(0) is the next switch and arg_cnt_ counts the words from
    // there on.
    current_arg_ += words;
    arg_cnt_ -= words;
    return Then::go_on;
  };
  switch (upper(w[1])) {
    case 'Q':
      con_.set_quiet();
      return go_on(1);
    case 'I':
      load_attempt_ = true;
      // Set in own_, so it matters when this copy is the one that gets installed.
      own_.set(at::load_interactive, std::uint8_t{1});
      return go_on(1);
    case 'W':
      // "-W-" clears the flag in the active copy at once. Plain "-W" is held in temp_wait_ until
      // start_job writes it for a playback, so it has to stand before the "-P" it is meant for.
      if (letter == '-') active_.set(at::wait_flag, std::uint8_t{0});
      else temp_wait_ = true;
      return go_on(1);
    case 'C':
      if (letter != '\0' && letter != '+' && letter != '-') return fail(msg::bad_switch);
      active_.set(at::clock_flag, std::uint8_t{letter == '-' ? std::uint8_t{0} : std::uint8_t{1}});
      return go_on(1);
    case 'H':
      if (hot_key_set() == Then::end) return Then::end;
      return go_on(2);
    case 'P':
      if (play(letter) == Then::end) return Then::end;
      // The switch and its file name are two words. Further switches may follow a playback,
      // whereas record() insists on being last.
      return go_on(2);
    case 'R':
      if (letter == '\0' || letter == 'T') return record(letter == 'T');
      if (letter == 'E') return end_record();
      if (letter == 'M') return record_macro();
      return fail(msg::bad_switch);
    case 'M':
      if (letter == 'L') return load_table();
      if (letter == 'S') return save_table();
      return fail(msg::bad_switch);
    case 'A':
      if (letter == 'A') return add_alarm(w.size() > 3 ? upper(w[3]) : '\0');
      if (letter == 'L') return list_alarms();
      if (letter == 'D') return delete_alarm();
      return fail(msg::bad_switch);
    case 'U':
      return unhook_it();
    default:
      return fail(msg::bad_switch);
  }
}

std::optional<std::string> CommandLine::file_word(int n, std::string_view ext) {
  auto name = name_with_ext(word(n), ext, filename_size);
  if (!name) {
    fail(msg::name_too_long);
    return std::nullopt;
  }
  // The name is left in own_ as well, where check_file and start_job pick it up; a handler
  // therefore calls this before test_file.
  own_.set_text(at::filename, *name);
  return name;
}

bool CommandLine::test_file(bool create) {
  if (check_file(m_, own_, create)) return true;
  fail_file();
  return false;
}

bool CommandLine::start_job(Mode mode, bool timed) {
  // The copy's tick may have started an alarm since the test: look again, and write the job
  // so that no tick sees it half done.
  bool on = interrupts_off(m_);
  // Playing, recording and macro work each hold the mode, so NONE is the one state in which a job
  // may be written. On a new load the job lands in own_ and waits there until install() has set
  // the hooks.
  const bool idle = active_.get(at::mode) == Mode::NONE;
  if (idle) {
    active_.set(at::time_keys, std::uint8_t{timed});
    active_.copy_from(own_, at::filename);
    active_.set(at::file_init_flag, std::uint8_t{0});
    active_.set(at::key_timer, std::uint32_t{0});
    // Overwrites whatever was there: a playback without "-W" before it clears the flag.
    if (mode == Mode::PLAY) active_.set(at::wait_flag, std::uint8_t{temp_wait_});
    // The tick counts key_timer down for 2, stopping at 0, and up for 1, stopping at FFFFFFFFh;
    // playback takes the first and recording the second.
    active_.set(at::timer_direction, std::uint8_t{mode == Mode::PLAY ? std::uint8_t{2} : std::uint8_t{1}});
    active_.set(at::mode, mode);
  }
  restore_interrupts(m_, on);
  return idle;
}

bool CommandLine::keyfile_job(Mode mode, bool timed) {
  const bool play = mode == Mode::PLAY;
  auto name = file_word(1, key_ext);
  if (!name) return false;
  con_._dos_prints(play ? msg::play_msg : msg::record_msg);
  con_.dos_print_asciiz(*name);
  con_._dos_prints("\r\n");
  // A recording passes true for create, a playback false. The failure has been reported by the
  // time this returns.
  if (!test_file(!play)) return false;
  if (start_job(mode, timed)) return true;
  fail(play ? msg::cant_play : msg::cant_record);
  return false;
}

CommandLine::Then CommandLine::play(char letter) {
  // Refuses a busy copy before anything is printed or any file is touched; start_job makes the
  // binding test later with interrupts off.
  if (active_.get(at::mode) != Mode::NONE) return fail(msg::cant_play);
  if (arg_cnt_ < 2) return fail(msg::no_file);
  if (letter != '\0' && letter != 'T') return fail(msg::bad_switch);
  return keyfile_job(Mode::PLAY, letter == 'T') ? Then::go_on : Then::end;
}

CommandLine::Then CommandLine::record(bool timed) {
  // Exactly two words must be left, so recording is the last switch on the line.
  if (arg_cnt_ != 2) return fail(msg::no_file);
  if (active_.get(at::mode) != Mode::NONE) return fail(msg::cant_record);
  return keyfile_job(Mode::RECORD, timed) ? Then::finish : Then::end;
}

CommandLine::Then CommandLine::end_record() {
  bool on = interrupts_off(m_);
  // If nothing is being recorded, this changes nothing and still counts as success.
  if (active_.get(at::mode) == Mode::RECORD) {
    active_.set(at::time_keys, std::uint8_t{0});
    active_.set_text(at::filename, "");
    active_.set(at::record_mode, static_cast<std::uint8_t>(Mode::RECORD));
    // Only asks for the end: the resident finds this mode at its next activation and runs
    // end_record_mode itself, when DOS can take the file work.
    active_.set(at::mode, Mode::END_RECORD);
  }
  restore_interrupts(m_, on);
  return Then::finish;
}

CommandLine::Then CommandLine::record_macro() {
  bool on = interrupts_off(m_);
  const bool idle = active_.get(at::mode) == Mode::NONE;
  if (idle) {
    active_.set(at::time_keys, std::uint8_t{0});
    active_.set_text(at::filename, "");
    // The resident's next activation acts on this mode by calling init_macro_record.
    active_.set(at::mode, Mode::MACRO_INIT);
  }
  restore_interrupts(m_, on);
  return idle ? Then::finish : fail(msg::cant_record);
}

CommandLine::Then CommandLine::load_table() {
  if (arg_cnt_ != 2) return fail(msg::no_file);
  if (active_.get(at::mode) != Mode::NONE) return fail(msg::cant_load_table);
  if (!file_word(1, macro_ext)) return Then::end;
  // The file is read into own_ while interrupts are still on, so a failed read leaves a resident
  // copy's table as it was.
  const auto free_header = read_macro_table(m_, own_);
  if (!free_header) return fail_file();
  // Nothing may play from the block or build in it while it is replaced.
  bool on = interrupts_off(m_);
  // Tested again because an alarm may have started during the read.
  const bool idle = active_.get(at::mode) == Mode::NONE;
  if (idle) install_macro_table(active_, own_, *free_header);
  restore_interrupts(m_, on);
  return idle ? Then::finish : fail(msg::cant_load_table);
}

CommandLine::Then CommandLine::save_table() {
  if (arg_cnt_ != 2) return fail(msg::no_file);
  if (!file_word(1, macro_ext)) return Then::end;
  // A copy taken while the block is whole: no macro is being built in it.
  bool on = interrupts_off(m_);
  const bool idle = active_.get(at::mode) == Mode::NONE;
  // Despite the order of the arguments, the data goes from active_'s macro block into own_'s
  // scratch area. The slow file write then runs from there with interrupts on.
  if (idle) own_.copy_to(at::table_scratch, active_, at::macro_block);
  restore_interrupts(m_, on);
  if (!idle) return fail(msg::cant_save_table);
  write_macro_table(m_, own_, at::table_scratch);
  // write_macro_table gives no result here; its failure shows in tw_error.
  if (own_.get(at::tw_error)) return fail_file();
  return Then::finish;
}

CommandLine::Then CommandLine::hot_key_set() {
  std::optional<std::uint16_t> n;
  if (arg_cnt_ >= 2) n = dectoword(word(1));
  // A missing argument, one that is no number and one out of range all end in the same message;
  // valid sets run from 0 to hot_key_sets - 1.
  if (!n || *n >= hot_key_sets) return fail(msg::bad_hot_key_set);
  choose_hot_key_set(active_, *n);
  return Then::go_on;
}

CommandLine::Then CommandLine::add_alarm(char letter) {
  if (letter != '\0' && letter != 'T') return fail(msg::bad_switch);
  if (arg_cnt_ != 3) return fail(msg::no_file);
  const auto minute = parse_time(word(1));
  if (!minute) return fail(msg::bad_time);
  auto name = file_word(2, key_ext);
  if (!name || !test_file(false)) return Then::end;

  // The file has been tested by now, so interrupts stay off just for finding and filling the slot.
  // The tick then sees the slot either free or complete.
  bool on = interrupts_off(m_);
  int slot = -1;
  for (int n = 0; n < alarm_slots && slot < 0; ++n)
    if (active_.get(TwData::alarm_active(n)) == alarm::free) slot = n;
  if (slot >= 0) {
    active_.set(TwData::alarm_time(slot), *minute);
    active_.set(TwData::alarm_time_keys(slot), std::uint8_t{letter == 'T'});
    active_.set_text(TwData::alarm_file(slot), *name);
    active_.set(TwData::alarm_active(slot), alarm::armed);
  }
  restore_interrupts(m_, on);
  // Reported after interrupts are back, since fail() prints.
  if (slot < 0) return fail(msg::no_alarms);
  return Then::finish;
}

CommandLine::Then CommandLine::list_alarms() {
  // Slots live in a resident copy, so on a new load there is nothing to list. Ending with end also
  // keeps finish() from being reached.
  if (new_load_) return fail(msg::not_res);
  con_.say(msg::list_msg);
  for (int n = 0; n < alarm_slots; ++n) {
    std::string line = " " + wordtodec(static_cast<unsigned>(n + 1), 2) + "   ";
    if (active_.get(TwData::alarm_active(n)) != alarm::free) {
      const unsigned minute = active_.get(TwData::alarm_time(n));
      line += format_time(static_cast<std::uint16_t>(minute)) + "  ";
      con_._dos_prints(line);
      con_.dos_print_asciiz(active_.text(TwData::alarm_file(n)));
      con_._dos_prints("\r\n");
    } else {
      con_.say(line);
    }
  }
  return Then::end;
}

CommandLine::Then CommandLine::delete_alarm() {
  const std::string bad_slot = std::string(msg::bad_slot) + wordtodec(alarm_slots, 2) + ".";
  if (arg_cnt_ != 2) return fail(bad_slot);
  if (new_load_) return fail(msg::not_res);
  auto n = dectoword(word(1));
  // Users count slots from 1, as the listing shows them, so slot 1 is index 0.
  if (!n || *n < 1 || *n > alarm_slots) return fail(bad_slot);
  // A single byte is stored, so no tick can find it half written and interrupts may stay on.
  active_.set(TwData::alarm_active(*n - 1), alarm::free);
  return Then::end;
}

CommandLine::Then CommandLine::unhook_it() {
  if (new_load_) return fail(msg::not_res);
  // Checked and undone with interrupts off, straight in the vector table, so that no alarm
  // starts in between.
  bool on = interrupts_off(m_);
  bool hooked = false;
  // True if at least one vector no longer points at the copy's handler. A program that hooked
  // later may still chain to this copy, so giving back the memory would leave it calling into a
  // freed block.
  for (const Hook& h : hooks) hooked |= m_.vector(h.vector) != active_.far(h.handler);
  const bool busy = active_.get(at::mode) != Mode::NONE;
  if (!hooked && !busy)
    for (int i : unhook_order) m_.set_vector(hooks[i].vector, active_.get(hooks[i].old));
  restore_interrupts(m_, on);
  if (hooked) return fail(msg::cant_unload_hooked);
  if (busy) return fail(msg::cant_unload_busy);
  // Comes after the vectors are restored: until then an interrupt would still enter the memory
  // being freed.
  free_nodes();
  con_.say(msg::unload_ok);
  return Then::end;
}

// Walks the chain from first_mcb_ and frees the blocks owned by active_psp_, both set by
// check_for_self. Owner 0 marks a block as free, and a broken chain ends the walk.
void CommandLine::free_nodes() {
  pc::Memory& mem = m_.memory();
  for (std::uint16_t mcb = first_mcb_;;) {
    const std::uint8_t type = mem.read8(pc::linear(mcb, 0));
    if (type != 'M' && type != 'Z') return;
    if (mem.read16(pc::linear(mcb, 1)) == active_psp_) mem.write16(pc::linear(mcb, 1), 0);
    if (type == 'Z') return;
    mcb = static_cast<std::uint16_t>(mcb + 1 + mem.read16(pc::linear(mcb, 3)));
  }
}

void CommandLine::print_error() { con_.say(error_text(own_.get(at::tw_error))); }

// --- the end of the run -------------------------------------------------------------------

void CommandLine::finish() {
  // new_load_ alone decides on staying resident, so "-P" with a file also installs when no copy is
  // there. load_attempt_ merely chooses whether an existing copy is mentioned.
  if (new_load_) install();
  else if (load_attempt_) con_.say(msg::already_here);
}

void CommandLine::print_help() {
  if (con_.quiet()) return;
  // Clears rows 0 to 24 and columns 0 to 79 (184Fh) with attribute 07h; the next call puts the
  // cursor at the top left.
  service(m_, 0x10, 0x0600, 0x0700, 0x0000, 0x184F);
  service(m_, 0x10, 0x0200);
  const std::string horiz_bar(80, '\xCD');
  con_._dos_prints(horiz_bar);
  for (std::string_view line : msg::help_msg) con_.say(line);
  // The remainder keeps the index inside key_sets whatever number is stored.
  const HotKeySet& keys = key_sets[active_.get(at::hot_key_set) % hot_key_sets];
  con_.dos_attr_print_asciiz("Hot Keys - Record: Ctrl+Left_Shift+");
  con_.dos_attr_print_asciiz(keys.macro_name);
  con_.dos_attr_print_asciiz("         Interactive: Ctrl+Left_Shift+");
  con_.dos_attr_print_asciiz(keys.popup_name);
  con_._dos_prints("\r\n");
  // Judged by the segments because the "?" path has cleared new_load_ by now, which leaves that
  // flag unable to tell a resident copy from none.
  const bool installed = active_.segment() != own_.segment();
  con_.say(new_load_ ? msg::res_msg : installed ? msg::no_load : msg::not_res);
  if (active_.get(at::load_interactive) == 1) con_.say(msg::hot_key_msg);
  con_._dos_prints(horiz_bar);
}

void CommandLine::install() {
  print_help();
  pc::Registers busy = dos(m_, 0x3400);
  // Must be in place before 1Ch is hooked, as the tick reads the InDOS flag through this pointer
  // from its first call.
  own_.set(at::dos_busy_flag, pc::FarPtr{busy.es, busy.bx});
  pc::Registers dta = dos(m_, 0x2F00);
  own_.set(at::my_dta, pc::FarPtr{dta.es, dta.bx});
  bind_handlers(m_, own_.segment());
  for (const Hook& h : hooks) {
    pc::Registers v = dos(m_, static_cast<std::uint16_t>(0x3500 | h.vector));
    // The old vector is saved before the new one is set, because the handler may be entered at
    // once and chains to it. For 16h the two calls are 3516h and 2516h.
    own_.set(h.old, pc::FarPtr{v.es, v.bx});
    dos(m_, static_cast<std::uint16_t>(0x2500 | h.vector), 0, own_.far(h.handler));
  }
  // Ends the program but keeps its memory, so control does not come back to main(). The
  // interactive form keeps a different number of paragraphs.
  service(m_, 0x21, 0x3100, 0, 0, own_.get(at::load_interactive) == 1 ? interactive_paragraphs : resident_paragraphs);
}

}  // namespace qv::tw
