/*
 * Walks the argument list with one cursor, at_, which rests on the argument in hand: next() steps
 * it, value() and number() step it once more to take an option's value, and rest() runs it to the
 * end. Call next() before reading an argument, since at_ starts on the program's own path. A usage
 * error does not return to the caller: fail() prints and exits.
 */
#include "common/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qv {

CommandLine::CommandLine(int argc, char** argv, std::string_view program, std::string_view usage)
    : args_(argv, argv + argc), program_(program), usage_(usage) {
  // With argc 0 the list would be empty; this entry keeps args_[at_] valid.
  if (args_.empty()) args_.emplace_back(program_);
}

bool CommandLine::next() {
  if (at_ + 1 >= args_.size()) return false;
  ++at_;
  if (is("--help") || is("-h")) help();
  return true;
}

std::string CommandLine::value() {
  if (at_ + 1 >= args_.size()) fail("missing value after " + arg());
  return args_[++at_];
}

long long CommandLine::number(long long lo, long long hi) {
  // Copied before value() moves at_, so that a complaint names the option and not its value.
  const std::string option = arg();
  return to_number(value(), lo, hi, option);
}

std::optional<std::string> CommandLine::joined(std::string_view name) const {
  const std::string& a = arg();
  if (a.size() <= name.size() || a.compare(0, name.size(), name) != 0 || a[name.size()] != '=') return std::nullopt;
  return a.substr(name.size() + 1);
}

long long CommandLine::to_number(const std::string& text, long long lo, long long hi, std::string_view what) const {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // errno catches overflow, end == text.c_str() a text without digits, and *end trailing
  // characters, as in "12x".
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < lo || v > hi)
    fail(std::string(what) + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
         ", not \"" + text + "\"");
  return v;
}

std::vector<std::string> CommandLine::rest() {
  std::vector<std::string> r(args_.begin() + static_cast<std::ptrdiff_t>(at_ + 1), args_.end());
  at_ = args_.size() - 1;
  return r;
}

void CommandLine::fail(std::string_view why) const {
  std::fprintf(stderr, "%s: %.*s\n%s", program_.c_str(), static_cast<int>(why.size()), why.data(), usage_.c_str());
  std::exit(2);
}

void CommandLine::unknown() const {
  fail((positional() ? "unexpected argument " : "unknown option ") + arg());
}

void CommandLine::help() const {
  std::fputs(usage_.c_str(), stdout);
  std::exit(0);
}

}  // namespace qv
