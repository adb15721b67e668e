// A tool's command line, walked one argument at a time, so that every tool answers alike:
// "--help" (or "-h") prints the usage on standard output and exits 0; a bad argument prints
// one line ("tool: what is wrong") and the usage on standard error and exits 2. Errors met
// later, while the tool runs, are the tool's own: one line, no usage.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class CommandLine {
 public:
  // `usage` is the whole usage text, starting "usage: " and ending in a newline.
  CommandLine(int argc, char** argv, std::string_view program, std::string_view usage);

  // Moves to the next argument; false when none is left. "--help" and "-h" end the program
  // here with the usage.
  bool next();
  const std::string& arg() const { return args_[at_]; }
  bool is(std::string_view option) const { return arg() == option; }
  // True for an argument that is not an option (a name, a number, or "-" alone).
  bool positional() const { return arg().empty() || arg()[0] != '-' || arg() == "-"; }

  // The value after the current option (a missing one is a usage error).
  std::string value();
  // The value after the current option as a whole number from lo to hi.
  long long number(long long lo, long long hi);
  // The value of an option written "NAME=VALUE" when the current argument is one.
  std::optional<std::string> joined(std::string_view name) const;
  // `text` as a whole number from lo to hi, named `what` in the complaint.
  long long to_number(const std::string& text, long long lo, long long hi, std::string_view what) const;
  // The arguments after the current one, taken all at once.
  std::vector<std::string> rest();

  [[noreturn]] void fail(std::string_view why) const;
  // "unknown option X", or "unexpected argument X" for one that is not an option.
  [[noreturn]] void unknown() const;
  [[noreturn]] void help() const;

 private:
  std::vector<std::string> args_;
  std::size_t at_ = 0;  // the current argument; args_[0] is the program's own path
  std::string program_;
  std::string usage_;
};

}  // namespace qv
