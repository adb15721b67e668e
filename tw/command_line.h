// The command-line part of tw, run at every start: it splits the command tail into words,
// finds an installed copy (INT 16h function 77h, else the signature in the memory-block
// chain), carries out the switches on that copy's data, or on its own when none is
// installed, and then installs its own copy as the resident when that is what the command
// line comes to. It is never kept in memory.
//
//   TW [-q] [-i] [-c] [-w] [-h #] [command]
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/program_loader.h"
#include "tw/console.h"
#include "tw/tw_data.h"

namespace qv::tw {

class CommandLine {
 public:
  CommandLine(pc::Machine& m, const pc::ProgramStart& start);
  // The exit code: 0, or 1 after a message that refused something.
  int main();

 private:
  enum class Then { go_on, finish, end };

  void parse_args();
  void check_for_self();
  bool has_signature(std::uint16_t code_segment) const;
  std::string word(int n) const;  // n words after the current one
  Then handle_switch();
  Then fail(std::string_view message);
  Then fail_file();
  void finish();

  Then hot_key_set();
  Then play(char letter);
  Then record(bool timed);
  Then end_record();
  Then record_macro();
  Then load_table();
  Then save_table();
  Then add_alarm(char letter);
  Then list_alarms();
  Then delete_alarm();
  Then unhook_it();

  // The name n words after the switch with its forced extension, put into this image's
  // `filename`; nullopt, after the message, when it does not fit there.
  std::optional<std::string> file_word(int n, std::string_view ext);
  // Opens (or creates) the name in this image's `filename` as a test; false after its
  // error text.
  bool test_file(bool create);
  // Writes a job into the active copy with interrupts off, if that copy is still idle.
  bool start_job(Mode mode, bool timed);
  // The keyfile of -p or -r: its name said, the file tested, the job started; false after
  // the message that refused it.
  bool keyfile_job(Mode mode, bool timed);
  void print_error();
  void print_help();
  void install();
  void free_nodes();

  pc::Machine& m_;
  const TwData own_;
  TwData active_;
  Console con_;
  std::uint16_t psp_;

  std::array<std::uint16_t, 10> arg_list_{};  // offsets of the words in the PSP
  int words_ = 0;
  int arg_cnt_ = 0;
  int current_arg_ = 0;
  std::uint16_t first_mcb_ = 0;
  std::uint16_t active_psp_ = 0;
  bool new_load_ = false;
  bool load_attempt_ = false;
  bool temp_wait_ = false;
  bool failed_ = false;
};

}  // namespace qv::tw
