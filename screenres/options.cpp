/*
 * Turns the command line into option values in the resident's data segment. Defaults have to be
 * stored first, because parsing writes only the options it meets, with the later of two equal ones
 * winning. The current directory is stored before the arguments are read, so that /FP can replace
 * it. The closing backslash and the two separators are derived once all arguments are in.
 */
#include "screenres/options.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "common/dos_names.h"
#include "screenres/colours.h"
#include "screenres/dos_bios.h"
#include "screenres/errors.h"

namespace qv::ksc {

namespace {

constexpr std::array<std::string_view, 20> option_codes = {"CF", "DM", "EC", "ED", "EN", "EQ", "ER",
                                                            "ES", "EU", "EX", "FP", "MC", "MO", "QV",
                                                            "NN", "NS", "SP", "SS", "SY", "XM"};

bool is_number_option(std::string_view code) {
  return code == "DM" || code == "ER" || code == "MC" || code == "SP";
}

bool is_text_option(std::string_view code) { return code == "CF" || code == "FP"; }

// The digits after "=": -1 when one is not a digit, 0 when there are none; a number too
// large for a word is the largest one.
int number_value(std::string_view text) {
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    // Capping at each digit keeps the product small: 40000 reaches 4000, then becomes 32767. A
    // later non-digit still gives -1.
    v = std::min(v * 10 + (c - '0'), static_cast<int>(std::numeric_limits<std::int16_t>::max()));
  }
  return v;
}

char current_drive_letter(const Resident& r) { return static_cast<char>('A' + call_with_dl(r, 0x19, 0)); }

// "C:\" and the current folder, into the level-file directory.
bool read_current_directory(const Resident& r) {
  // DOS function 47h returns the path without drive or leading backslash, so these three
  // characters are stored first and SI points just past them. DL 0 means the current drive.
  std::string prefix = std::string(1, current_drive_letter(r)) + ":\\";
  r.set_text(data::level_dir, prefix);
  pc::Registers in;
  in.ax = 0x4700;
  in.set_dl(0);
  in.ds = r.data();
  in.si = static_cast<std::uint16_t>(data::level_dir.at + prefix.size());
  // DOS sets the carry flag on failure.
  return !r.machine().call(0x21, in).carry();
}

}  // namespace

void set_default_options(const Resident& r) {
  r.set_i16(data::opt_xm, 0);
  r.set_i16(data::opt_mo, 0);
  r.set_i16(data::opt_ed, 0);
  r.set_i16(data::opt_en, 0);
  r.set_i16(data::opt_er, 1);
  r.set_i16(data::opt_sp, 7);
  r.set_i16(data::opt_dm, 1);
  r.set_i16(data::opt_mc, 0);
  r.set_text(data::colour_file, default_colour_file);
}

// The first bad argument ends the parse with its recorded error; options stored before it stay.
int parse_options(const Resident& r, const std::vector<std::string>& args) {
  if (!read_current_directory(r)) return 1;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i];
    // Everything after the first character is upper-cased, file and directory names included.
    if (a.size() > 1) a = a.substr(0, 1) + upper_ascii(std::string_view(a).substr(1));
    const std::string_view code = std::string_view(a).substr(std::min<std::size_t>(1, a.size()), 2);
    const bool known = code.size() == 2 && std::find(option_codes.begin(), option_codes.end(), code) != option_codes.end();
    int error = 0;
    // The tests run from weakest to strongest, the last match winning. "ED" without a slash gives
    // the unknown code "D" (1103) and ends as 1104; "/ED/EN" has a known code but ends as 1102.
    if (!known) error = 1103;
    if (a.empty() || a[0] != '/') error = 1104;
    if (a.size() > 3 && a[3] == '/') error = 1102;
    if (error) return record_error(r, error, 260, module::initscr);
    const bool has_value = a.size() > 3 && a[3] == '=';
    const std::string_view value = has_value ? std::string_view(a).substr(4) : std::string_view{};
    if (is_number_option(code) && !has_value) return record_error(r, 1100, 383, module::initscr);
    // A value longer than its buffer is refused like one without "=".
    if (is_text_option(code) && (!has_value || value.size() > data::name_max))
      return record_error(r, 1105, 401, module::initscr);
    // An empty value counts as 0, and one with a non-digit as -1.
    const int n = is_number_option(code) ? number_value(value) : 0;
    if (code == "CF") {
      r.set_text(data::colour_file, value.empty() ? default_colour_file : value);
    } else if (code == "FP") {
      // A directory without a drive letter lies on the current drive.
      bool lettered = value.size() >= 2 && value[1] == ':';
      r.set_text(data::level_dir, lettered ? std::string(value) : std::string(1, current_drive_letter(r)) + ":" + std::string(value));
    } else if (code == "DM") {
      r.set_i16(data::opt_dm, n);
    } else if (code == "ER") {
      r.set_i16(data::opt_er, n);
    } else if (code == "SP") {
      // The speed stays within 1 to 9: "/SP=" and "/SP=0" give 1, while "/SP=12" and "/SP=x" give
      // 9.
      r.set_i16(data::opt_sp, n > 9 || n < 0 ? 9 : (n == 0 ? 1 : n));
    } else if (code == "MC") {
      r.set_i16(data::opt_mc, std::min(n, 3));
    } else if (code == "ED") {
      r.set_i16(data::opt_ed, 1);
    } else if (code == "EN") {
      r.set_i16(data::opt_en, 1);
    } else if (code == "MO") {
      r.set_i16(data::opt_mo, 1);
    } else if (code == "XM") {
      r.set_i16(data::opt_xm, 1);
    }
  }
  std::string dir = r.text(data::level_dir);
  // One trailing backslash is dropped and one added, so "C:\" stays as it is and "C:\WORK" becomes
  // "C:\WORK\". A file name can then be appended directly.
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  r.set_text(data::level_dir, dir + "\\");
  const bool comma_decimal = r.i16(data::opt_en) != 0;
  r.set_u8(data::decimal_separator, comma_decimal ? ',' : '.');
  r.set_u8(data::thousands_separator, comma_decimal ? '.' : ',');
  return 0;
}

}  // namespace qv::ksc
