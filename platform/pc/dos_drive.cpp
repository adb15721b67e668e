/*
 * Turns DOS names into host paths and answers the drive and folder calls of INT 21h. resolve works
 * on text: it builds a list of short elements from the current folder and the name given, then
 * makes both the DOS spelling and the host path from that one list. serve uses it to change folder
 * and stores the result in cwd_, from which later relative names start.
 */
#include "platform/pc/dos_drive.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/dos_names.h"
#include "platform/pc/dos_errors.h"
#include "platform/pc/machine.h"

namespace qv::pc {

namespace fs = std::filesystem;

namespace {

// The colon is listed, so one is accepted only in the drive prefix, which resolve removes first.
// Dots and separators are handled elsewhere.
constexpr std::string_view bad_chars = "\"*+,:;<=>?[]| ";

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The elements of a name between separators; empty ones are skipped.
std::vector<std::string_view> elements_of(std::string_view name) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t stop = start;
    while (stop < name.size() && !is_separator(name[stop])) ++stop;
    if (stop > start) out.push_back(name.substr(start, stop - start));
    start = stop + 1;
  }
  return out;
}

// One element cut to 8.3 and upper-cased; nullopt when DOS would not take it as a name.
std::optional<std::string> short_name(std::string_view e) {
  // The cast keeps bytes from 80h up from counting as negative, and so as control characters.
  for (char c : e)
    if (static_cast<unsigned char>(c) < 0x20 || bad_chars.find(c) != std::string_view::npos)
      return std::nullopt;
  auto dot = e.find('.');
  std::string_view base = e.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : e.substr(dot + 1);
  // At most one dot, and something before it: "longfilename.text" becomes "LONGFILE.TEX", "NAME."
  // becomes "NAME", and ".X" or "A.B.C" is refused.
  if (ext.find('.') != std::string_view::npos || base.empty()) return std::nullopt;
  std::string out = upper_ascii(base.substr(0, 8));
  if (!ext.empty()) out += "." + upper_ascii(ext.substr(0, 3));
  return out;
}

}  // namespace

DosDrive::DosDrive(Machine& m) : m_(m), root_(m.config().drive_c) {}

// With GAMES as the current folder, "..\docs\readme.text" starts from GAMES, drops it, then adds
// DOCS and README.TEX, giving "C:\DOCS\README.TEX". On refusal only the error field is meaningful.
DosPath DosDrive::resolve(std::string_view name) const {
  DosPath out;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    char d = rest[0];
    if (d != 'c' && d != 'C') {
      out.error = dos_error::invalid_drive;
      return out;
    }
    rest.remove_prefix(2);
  }
  std::vector<std::string> parts;
  // A drive letter alone does not make a name absolute: "C:FILE" still starts from the current
  // folder.
  if (rest.empty() || !is_separator(rest.front()))
    for (std::string_view e : elements_of(cwd_)) parts.emplace_back(e);
  // The last element of the rest names a file, the others folders.
  const std::vector<std::string_view> elements = elements_of(rest);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    bool last = i + 1 == elements.size();
    std::string_view e = elements[i];
    std::uint16_t not_found = last ? dos_error::file_not_found : dos_error::path_not_found;
    if (e == ".") continue;
    if (e == "..") {
      if (parts.empty()) {
        out.error = dos_error::path_not_found;
        return out;
      }
      parts.pop_back();
      continue;
    }
    auto s = short_name(e);
    if (!s) {
      out.error = not_found;
      return out;
    }
    // Tested after the cut to 8.3, since the shortened name is the one that would be used.
    if (is_dos_device_name(*s)) {
      out.error = dos_error::access_denied;
      return out;
    }
    parts.push_back(*s);
  }
  out.dos = "C:\\";
  std::string relative;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) {
      out.dos += "\\";
      relative += "/";
    }
    out.dos += parts[i];
    relative += parts[i];
  }
  // Reached by "\" or by ".." back to the top; the root has no relative part to join.
  if (parts.empty()) {
    out.root = true;
    out.host = root_;
    return out;
  }
  auto joined = safe_join(root_, relative);
  if (!joined) {
    out.error = dos_error::path_not_found;
    return out;
  }
  out.host = *joined;
  return out;
}

bool DosDrive::serve(Registers& r) {
  switch (r.ah()) {
    case 0x0E:
      r.set_al(5);  // drives A: to E: exist as letters; only C: holds anything
      return true;
    case 0x19:
      r.set_al(2);
      return true;
    case 0x36: {
      if (r.dl() != 0 && r.dl() != 3) {
        r.ax = 0xFFFF;
        return true;
      }
      std::uint64_t free_bytes = 0, total_bytes = 0;
      struct statvfs st {};
      if (::statvfs(root_.c_str(), &st) == 0) {
        free_bytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
        total_bytes = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
      }
      if (m_.config().reported_free_bytes) {
        free_bytes = *m_.config().reported_free_bytes;
        // A configured free figure may exceed the host's total, so the total is raised to match.
        total_bytes = std::max(total_bytes, free_bytes);
      }
      // 64 sectors of 512 bytes a cluster; a 16-bit cluster count, as a large FAT drive shows.
      constexpr std::uint64_t cluster = 64 * 512;
      r.ax = 64;
      r.cx = 512;
      // A cluster is 32768 bytes, so 1 GB free shows as 32768 clusters. The cap of FFFEh makes
      // about 2 GB the most ever shown.
      r.bx = static_cast<std::uint16_t>(std::min<std::uint64_t>(free_bytes / cluster, 0xFFFE));
      r.dx = static_cast<std::uint16_t>(std::min<std::uint64_t>(std::max(total_bytes / cluster, std::uint64_t{r.bx}), 0xFFFE));
      return true;
    }
    case 0x3B: {
      std::string name = m_.memory().read_string(linear(r.ds, r.dx), 128);
      DosPath p = resolve(name);
      std::error_code ec;
      if (p.error == 0 && !fs::is_directory(p.host, ec)) p.error = dos_error::path_not_found;
      if (p.error) {
        // resolve reports a bad last element as a missing file, but here that element is a folder
        // too.
        dos_fail(r, p.error == dos_error::file_not_found ? dos_error::path_not_found : p.error);
        return true;
      }
      // Drops "C:\", which leaves an empty string at the root.
      cwd_ = p.dos.substr(3);
      dos_ok(r);
      return true;
    }
    case 0x47: {
      if (r.dl() != 0 && r.dl() != 3) {
        dos_fail(r, dos_error::invalid_drive);
        return true;
      }
      m_.memory().write_asciiz(linear(r.ds, r.si), cwd_);
      r.ax = 0x0100;
      dos_ok(r);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qv::pc
