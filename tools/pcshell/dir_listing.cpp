/*
 * Lists a host folder the way DOS would show it, with 8.3 names in upper case and DOS wildcards.
 * list_dir settles which folder is meant and which pattern applies, then reads the folder, drops
 * names that DOS could not hold and sorts the rest. Pattern and name are both laid out as the same
 * 11 characters by fields, so matching is a comparison position by position. The outcome is either
 * entries or an error text, and an empty result counts as an error.
 */
#include "tools/pcshell/dir_listing.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "common/dos_names.h"
#include "platform/pc/dos_drive.h"

namespace qv::pcshell {

namespace fs = std::filesystem;

namespace {

// A name as DOS's 11 name bytes: 8 of name and 3 of extension, blank-padded, with "*"
// turned into "?" to the end of its part.
std::array<char, 11> fields(std::string_view name) {
  std::array<char, 11> out;
  out.fill(' ');
  auto dot = name.find('.');
  // A part longer than its width is cut, and whatever follows a star in the same part is ignored.
  // "AB*.C" becomes AB, six question marks, C and two blanks.
  auto fill = [&out](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(at + i), out.begin() + static_cast<std::ptrdiff_t>(at + width), '?');
        return;
      }
      out[at + i] = part[i];
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return out;
}

bool fits_short_name(const std::string& name) {
  auto dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // This drops host names such as ".GIT", which has no base, and "A.B.C", which has a second dot.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  // The cast keeps characters above 7Fh from counting as negative, and so as control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || std::string_view("\"*+,/:;<=>?[\\]|").find(c) != std::string_view::npos)
      return false;
  return true;
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

// A question mark also matches the blank padding, so "A?.TXT" finds A.TXT, and "*.*" finds names
// without an extension.
bool dos_name_matches(std::string_view pattern, std::string_view name) {
  const auto p = fields(upper_ascii(pattern));
  const auto n = fields(upper_ascii(name));
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

DirListing list_dir(const pc::DosDrive& drive, std::string_view arg) {
  DirListing out;
  std::error_code ec;
  auto is_folder = [&ec](const pc::DosPath& p) { return p.error == 0 && fs::is_directory(p.host, ec); };
  // A folder is listed whole; otherwise the last element picks from the folder before it.
  pc::DosPath where = drive.resolve(arg.empty() ? "." : arg);
  std::string pattern;
  // An argument with wildcards is split even if a folder resolves from it. "SUB\*.TXT" gives the
  // folder "SUB\" and the pattern "*.TXT"; "C:X" is split after the colon.
  if (has_wildcards(arg) || !is_folder(where)) {
    auto cut = arg.find_last_of("\\/");
    if (cut == std::string_view::npos && arg.size() >= 2 && arg[1] == ':') cut = 1;
    const std::string_view folder = cut == std::string_view::npos ? "." : arg.substr(0, cut + 1);
    pattern = std::string(cut == std::string_view::npos ? arg : arg.substr(cut + 1));
    where = drive.resolve(folder);
    if (!is_folder(where) || pattern == "." || pattern == "..") {
      out.error = "Path not found";
      return out;
    }
  }
  if (pattern.empty()) pattern = "*.*";
  // A name without a dot matches any extension: "READ" becomes "READ.*". "READ." already has its
  // dot and finds only a file without one.
  if (pattern.find('.') == std::string::npos) pattern += ".*";
  out.folder = where.dos;

  // The error-code forms are used so that a failure ends the loop instead of throwing; ec then
  // tells it apart from a normal end.
  for (fs::directory_iterator it(where.host, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = upper_ascii(it->path().filename().string());
    if (!fits_short_name(name) || !dos_name_matches(pattern, name)) continue;
    DirEntry e;
    const auto dot = name.find('.');
    e.base = name.substr(0, dot);
    e.ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // A separate code keeps a failed query on one entry from ending the whole listing through ec.
    std::error_code e2;
    e.folder = it->is_directory(e2);
    if (!e.folder) e.size = it->file_size(e2);
    out.entries.push_back(std::move(e));
  }
  if (ec) {
    out.error = ec == std::errc::permission_denied ? "Access denied" : "Path not found";
    // A listing that broke off midway is dropped, so the caller does not take it for complete.
    out.entries.clear();
    return out;
  }
  // The directory iterator promises no order. Comparing base before extension puts A.TXT ahead of
  // A-B.TXT, which comparing whole names would reverse, as "-" sorts before the dot.
  std::sort(out.entries.begin(), out.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return std::tie(a.base, a.ext) < std::tie(b.base, b.ext); });
  if (out.entries.empty()) out.error = "File not found";
  return out;
}

}  // namespace qv::pcshell
