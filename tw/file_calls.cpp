/*
 * Wraps DOS file functions, tests file names, and maps error codes to messages. The DOS calls go
 * through file_call, so tw_error speaks of the latest one alone; a caller must read it before the
 * next call, as even a close overwrites it.
 */
#include "tw/file_calls.h"

namespace qv::tw {

namespace {

// One DOS call for the file layer: tw_error cleared before, set from AX after a failure.
pc::Registers file_call(pc::Machine& m, const TwData& d, pc::Registers in) {
  // Cleared before the call and not after it: the critical-error prompt can store its cancel code
  // while DOS is working, and that code must survive a return without carry.
  d.set(at::tw_error, std::uint16_t{0});
  pc::Registers out = m.call(0x21, in);
  if (out.carry()) d.set(at::tw_error, out.ax);
  return out;
}

// DOS takes both file names and data buffers in DS:DX, so one helper serves all the calls that
// need either.
pc::Registers with_buffer(std::uint16_t ax, pc::FarPtr p) {
  pc::Registers r;
  r.ax = ax;
  r.ds = p.segment;
  r.dx = p.offset;
  return r;
}

}  // namespace

std::uint16_t _fcreate(pc::Machine& m, const TwData& d, pc::FarPtr name) {
  pc::Registers r = with_buffer(0x3C00, name);
  r.cx = 0;  // attribute 0: a plain file
  return file_call(m, d, r).ax;
}

void _fclose(pc::Machine& m, const TwData& d, std::uint16_t handle) {
  pc::Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  file_call(m, d, r);
}

std::uint16_t _fwrite(pc::Machine& m, const TwData& d, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t length) {
  pc::Registers r = with_buffer(0x4000, buffer);
  r.bx = handle;
  r.cx = length;
  pc::Registers out = file_call(m, d, r);
  // A full disk takes fewer bytes and says nothing else; what was asked is not on disk.
  if (!out.carry() && out.ax < length && d.get(at::tw_error) == 0) d.set(at::tw_error, disk_full);
  return out.ax;
}

std::uint16_t _fopen(pc::Machine& m, const TwData& d, pc::FarPtr name) {
  return file_call(m, d, with_buffer(0x3D00, name)).ax;
}

std::uint16_t _fread(pc::Machine& m, const TwData& d, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t length) {
  pc::Registers r = with_buffer(0x3F00, buffer);
  r.bx = handle;
  r.cx = length;
  // Fewer bytes than asked means the end of the file and is no error here, unlike in _fwrite.
  return file_call(m, d, r).ax;
}

bool check_file(pc::Machine& m, const TwData& d, bool create) {
  const pc::FarPtr name = d.far(at::filename.at);
  const std::uint16_t h = create ? _fcreate(m, d, name) : _fopen(m, d, name);
  // After a failure h holds an error code and not a handle, so it must not be closed.
  if (d.get(at::tw_error)) return false;
  _fclose(m, d, h);
  // The close has cleared tw_error, so this is the result of the close itself.
  return d.get(at::tw_error) == 0;
}

std::string_view error_text(std::uint16_t code) {
  struct ERROR {
    std::uint16_t err_num;
    std::string_view err_msg;
  };
  static constexpr ERROR error_table[] = {
      {0x02, "File not found"},
      {0x03, "Path not found"},
      {0x04, "No file handle available"},
      {0x05, "Access denied"},
      {0x0C, "Invalid file access code"},
      {0x0D, "Invalid data"},
      {0x0F, "Invalid drive specification"},
      {0x13, "Disk write protected"},
      {0x15, "Drive not ready"},
      {bad_time, "Invalid time, must be in HH:MM format"},
      {0, "Disk error"},
  };
  // The entry with number 0 matches any code and so must stay last; disk_full (27h), for one, has
  // no entry and gets "Disk error".
  for (const auto& e : error_table)
    if (e.err_num == code || e.err_num == 0) return e.err_msg;
  return {};
}

std::string assume_ext(std::string_view name, std::string_view ext) {
  std::string out;
  for (std::size_t i = 0; i < name.size() && name[i] != '\0'; ++i) {
    if (name[i] == '.') {
      if (i + 1 < name.size() && name[i + 1] == '.') {
        out += "..";
        // Skips the second dot, which would otherwise be taken for the start of an extension. With
        // ".KEY", "..\TEST.TXT" becomes "..\TEST.KEY".
        ++i;
        continue;
      }
      break;
    }
    out.push_back(name[i]);
  }
  out += ext;
  return out;
}

std::optional<std::string> name_with_ext(std::string_view name, std::string_view ext, std::uint16_t field_size) {
  std::string s = assume_ext(name, ext);
  // The added 1 is the NUL: a 13-byte field takes names of up to 12 characters, extension
  // included.
  if (s.size() + 1 > field_size) return std::nullopt;
  return s;
}

}  // namespace qv::tw
