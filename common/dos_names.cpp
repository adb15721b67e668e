/*
 * Matches DOS-style names against real folder entries, folding only ASCII letters. safe_join()
 * cuts a name at either kind of slash, checks each element and hands it to resolve_nocase(), which
 * takes an existing entry from find_nocase() or else keeps the spelling given. Each resolved
 * element becomes the folder of the next lookup, so the case may differ at every level.
 */
#include "common/dos_names.h"

#include <array>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

char upper_ascii(char c) { return fold(c); }

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

bool is_dos_device_name(std::string_view stem) {
  // An extension does not hide a device: "nul.txt" is cut to "nul", and "COM1 .x" to "COM1" once
  // the trailing space goes.
  auto dot = stem.find('.');
  if (dot != std::string_view::npos) stem = stem.substr(0, dot);
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> plain{"CON", "NUL", "PRN", "AUX", "CLOCK$",
                                                          "CONFIG$"};
  for (auto d : plain)
    if (equal_nocase(stem, d)) return true;
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
      (equal_nocase(stem.substr(0, 3), "COM") || equal_nocase(stem.substr(0, 3), "LPT")))
    return true;
  return false;
}

std::optional<fs::path> find_nocase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  fs::path exact = folder / std::string(name);
  if (fs::exists(exact, ec)) return exact;
  std::optional<fs::path> found;
  // An empty folder is listed as ".", yet the result is built from the empty path and stays
  // relative. A folder that cannot be listed sets ec and ends the loop without throwing.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equal_nocase(entry, name)) {
      // Keep the first in name order so that a folder holding both "a.dat" and "A.DAT"
      // always gives the same answer.
      if (!found || entry < found->filename().string()) found = folder / entry;
    }
  }
  return found;
}

fs::path resolve_nocase(const fs::path& folder, std::string_view name) {
  if (auto p = find_nocase(folder, name)) return *p;
  return folder / std::string(name);
}

std::optional<fs::path> safe_join(const fs::path& base, std::string_view name, name_root root) {
  if (root == name_root::drive) {
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
  }
  if (name.empty()) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  // Drive mode gets here too: "C:D:X" loses its first drive letter above and is refused for the
  // second.
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  fs::path out = base;
  std::size_t start = 0;
  bool any = false;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    start = end + 1;
    // Empty and "." elements are skipped, so "a//./b" resolves as a/b, while "." alone leaves
    // `any` false and is refused.
    if (part.empty() || part == ".") {
      if (end == name.size()) break;
      continue;
    }
    if (part == ".." || is_dos_device_name(part)) return std::nullopt;
    if (part.find('\0') != std::string_view::npos) return std::nullopt;
    out = resolve_nocase(out, part);
    any = true;
    if (end == name.size()) break;
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace qv
