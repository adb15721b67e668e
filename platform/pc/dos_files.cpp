/*
 * Carries out the DOS handle calls on host files. A handle indexes the job table in the program's
 * PSP, whose byte there is an index into sft_, the system file table; several handles, also of
 * different processes, can share one entry and so one position. The calls go from serve to a
 * method that finds the entry, lets disk_check raise any configured disk fault, and then does the
 * host call. Each entry counts the handles that refer to it, and a file is closed on the host when
 * the last one goes.
 */
#include "platform/pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/pc/bios_print_screen.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_console.h"
#include "platform/pc/dos_drive.h"
#include "platform/pc/dos_errors.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"

namespace qv::pc {

namespace fs = std::filesystem;

namespace {

// A position moved before the start wraps to a huge one, as on DOS; nothing is written there.
constexpr std::uint32_t max_file_size = 0x7FFFFFFFu;

std::uint16_t from_errno(int e, const fs::path& host) {
  switch (e) {
    // The host has one code for both cases, so the parent folder decides: if it exists, only the
    // file is missing.
    case ENOENT: {
      std::error_code ec;
      return fs::is_directory(host.parent_path(), ec) ? dos_error::file_not_found : dos_error::path_not_found;
    }
    case ENOTDIR:
      return dos_error::path_not_found;
    case EEXIST:
      return dos_error::file_exists;
    case EMFILE:
    case ENFILE:
      return dos_error::too_many_open_files;
    default:
      return dos_error::access_denied;
  }
}

}  // namespace

DosFiles::DosFiles(Machine& m, Dos& dos) : m_(m), dos_(dos), sft_(system_files) {
  // Entries 0 to 2 belong to the devices for good, and open_standard relies on this order. Mode 2
  // is read and write.
  sft_[0].kind = Kind::console;
  sft_[1].kind = Kind::aux;
  sft_[2].kind = Kind::printer;
  sft_[0].mode = sft_[1].mode = sft_[2].mode = 2;
}

DosFiles::~DosFiles() {
  for (auto& f : sft_)
    if (f.fd >= 0) ::close(f.fd);
}

// The pointer is read from the PSP at each use, so a program that moves its table is followed.
std::uint32_t DosFiles::job_table(std::uint16_t psp) const {
  return m_.memory().read_far(linear(psp, psp::job_files_pointer)).linear();
}

std::uint16_t DosFiles::job_table_size(std::uint16_t psp) const {
  return m_.memory().read16(linear(psp, psp::job_files_size));
}

// The number comes from program memory and may be anything, so it is checked against the table
// before it is used as an index.
bool DosFiles::in_use(std::uint8_t sft) const {
  return sft != 0xFF && sft < sft_.size() && sft_[sft].kind != Kind::none;
}

int DosFiles::system_file(std::uint16_t handle) const {
  std::uint16_t psp = dos_.process().current_psp();
  if (handle >= job_table_size(psp)) return -1;
  std::uint8_t n = m_.memory().read8(job_table(psp) + handle);
  return in_use(n) ? n : -1;
}

// The entry is not reserved: it stays free until attach fills it, so a caller that fails in
// between has nothing to undo.
int DosFiles::new_system_file() {
  for (int i = 0; i < system_files; ++i)
    if (sft_[i].kind == Kind::none) return i;
  return -1;
}

// Hands out the lowest free handle and counts the reference. With a full table it returns FFFFh
// and changes nothing.
std::uint16_t DosFiles::new_handle(int sft) {
  std::uint16_t psp = dos_.process().current_psp();
  std::uint16_t size = job_table_size(psp);
  std::uint32_t table = job_table(psp);
  for (std::uint16_t h = 0; h < size; ++h)
    if (m_.memory().read8(table + h) == 0xFF) {
      m_.memory().write8(table + h, static_cast<std::uint8_t>(sft));
      ++sft_[sft].refs;
      return h;
    }
  return 0xFFFF;
}

void DosFiles::release(int sft) {
  OpenFile& f = sft_[sft];
  if (--f.refs > 0) return;
  if (f.kind == Kind::file) {
    if (f.fd >= 0) ::close(f.fd);
    f = OpenFile{};
  } else {
    f.refs = 0;  // the devices stay
  }
}

// Handles 0, 1 and 2 go to the console, 3 to AUX and 4 to the printer. Old entries are overwritten
// without being released, so the table must be new and hold at least five.
void DosFiles::open_standard(std::uint16_t psp) {
  std::uint32_t table = job_table(psp);
  static constexpr std::uint8_t standard[5] = {0, 0, 0, 1, 2};
  for (std::uint16_t h = 0; h < 5; ++h) {
    m_.memory().write8(table + h, standard[h]);
    ++sft_[standard[h]].refs;
  }
}

void DosFiles::inherit(std::uint16_t parent_psp, std::uint16_t child_psp) {
  std::uint32_t from = job_table(parent_psp), to = job_table(child_psp);
  std::uint16_t n = std::min(job_table_size(parent_psp), job_table_size(child_psp));
  for (std::uint16_t h = 0; h < n; ++h) {
    std::uint8_t s = m_.memory().read8(from + h);
    // Bit 7 of the open mode keeps a file from the child. Skipped entries are not written, so the
    // child's table must already mark them free.
    if (!in_use(s) || (sft_[s].mode & 0x80)) continue;
    m_.memory().write8(to + h, s);
    // Parent and child now share the entry, so a read by one moves the position of the other.
    ++sft_[s].refs;
  }
}

void DosFiles::close_all(std::uint16_t psp) {
  std::uint32_t table = job_table(psp);
  std::uint16_t n = job_table_size(psp);
  for (std::uint16_t h = 0; h < n; ++h) {
    std::uint8_t s = m_.memory().read8(table + h);
    if (in_use(s)) release(s);
    m_.memory().write8(table + h, 0xFF);
  }
}

int DosFiles::open_count() const {
  int n = 0;
  for (const auto& f : sft_)
    if (f.kind == Kind::file) ++n;
  return n;
}

// Issues a one-sector INT 13h call for the first hard disk, so that file work shows up as disk
// activity. Its result is not used; the file's data moves through host calls.
void DosFiles::disk_access(bool writing) {
  Registers in;
  in.ax = writing ? 0x0301 : 0x0201;
  in.dx = 0x0080;
  m_.call(0x13, in);
}

// Returns 0 to go on or a DOS error to report. Each try uses up one fault, so with two left and a
// retry answered both times, the third pass succeeds. Only read and write look at the ignored
// flag; for create, open and remove an ignored fault simply lets the work go on.
std::uint16_t DosFiles::disk_check(bool writing, bool data, bool& ignored) {
  ignored = false;
  for (;;) {
    bool hit = fault_.times > 0 && (writing ? fault_.on_writes : fault_.on_reads);
    if (!hit) {
      disk_access(writing);
      return 0;
    }
    --fault_.times;
    switch (dos_.critical_error(fault_.code, writing, data)) {
      case CriticalAnswer::retry:
        continue;
      case CriticalAnswer::ignore:
        ignored = true;
        return 0;
      case CriticalAnswer::abort:
        dos_.terminate(0, TerminationType::critical_error);
      case CriticalAnswer::fail:
      default:
        // The critical-error codes follow on from 13h: code 2, for example, gives 15h, not ready.
        return static_cast<std::uint16_t>(dos_error::write_protect + fault_.code);
    }
  }
}

bool DosFiles::serve(Registers& r) {
  switch (r.ah()) {
    case 0x3C: create(r, false); return true;
    case 0x5B: create(r, true); return true;
    case 0x3D: open(r); return true;
    case 0x3E: close(r); return true;
    case 0x3F: read(r); return true;
    case 0x40: write(r); return true;
    case 0x41: remove(r); return true;
    case 0x42: seek(r); return true;
    default: return false;
  }
}

DosPath DosFiles::file_named(const Registers& r) const {
  DosPath p = dos_.drive().resolve(m_.memory().read_string(linear(r.ds, r.dx), 128));
  // The root resolves without error but is no file, so it is refused here for every call that
  // takes a name.
  if (!p.error && p.root) p.error = dos_error::access_denied;
  return p;
}

// Takes over fd: it is closed here if the program has no free handle. The entry starts with no
// references, and new_handle adds the first.
void DosFiles::attach(Registers& r, int sft, int fd, std::uint8_t mode, const std::string& dos_name) {
  sft_[sft] = OpenFile{Kind::file, 0, fd, mode, 0, dos_name};
  std::uint16_t h = new_handle(sft);
  if (h == 0xFFFF) {
    ::close(fd);
    sft_[sft] = OpenFile{};
    return dos_fail(r, dos_error::too_many_open_files);
  }
  r.ax = h;
  dos_ok(r);
}

void DosFiles::create(Registers& r, bool exclusive) {
  DosPath p = file_named(r);
  if (!p.error && (r.cx & 0x18)) p.error = dos_error::access_denied;  // volume label, folder
  if (p.error) return dos_fail(r, p.error);
  bool ignored;
  if (std::uint16_t e = disk_check(true, false, ignored)) return dos_fail(r, e);
  int sft = new_system_file();
  if (sft < 0) return dos_fail(r, dos_error::too_many_open_files);
  // 5Bh must fail if the file exists, while 3Ch empties it.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  // The read-only attribute becomes the host's permission bits. They bind later opens, while this
  // descriptor can still write.
  mode_t perm = (r.cx & 0x01) ? 0444 : 0644;
  int fd = ::open(p.host.c_str(), flags, perm);
  if (fd < 0) return dos_fail(r, from_errno(errno, p.host));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return dos_fail(r, dos_error::access_denied);
  }
  attach(r, sft, fd, 2, p.dos);
}

void DosFiles::open(Registers& r) {
  std::uint8_t access = r.al() & 0x07;
  if (access > 2) return dos_fail(r, dos_error::invalid_access);
  DosPath p = file_named(r);
  if (p.error) return dos_fail(r, p.error);
  bool ignored;
  if (std::uint16_t e = disk_check(false, false, ignored)) return dos_fail(r, e);
  int sft = new_system_file();
  if (sft < 0) return dos_fail(r, dos_error::too_many_open_files);
  static constexpr int modes[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  int fd = ::open(p.host.c_str(), modes[access] | O_CLOEXEC);
  if (fd < 0) return dos_fail(r, from_errno(errno, p.host));
  struct stat st {};
  // The host lets a folder be opened for reading, so the kind is checked afterwards. If fstat
  // fails, st is still zero and the answer is file not found.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return dos_fail(r, S_ISDIR(st.st_mode) ? dos_error::access_denied : dos_error::file_not_found);
  }
  // Sharing bits (70h) are taken and not enforced: one program at a time opens files here.
  attach(r, sft, fd, static_cast<std::uint8_t>(access | (r.al() & 0x80)), p.dos);
}

void DosFiles::close(Registers& r) {
  int sft = system_file(r.bx);
  if (sft < 0) return dos_fail(r, dos_error::invalid_handle);
  std::uint16_t psp = dos_.process().current_psp();
  // Only this handle is freed; release keeps the file open while others refer to the entry.
  m_.memory().write8(job_table(psp) + r.bx, 0xFF);
  release(sft);
  dos_ok(r);
}

void DosFiles::read(Registers& r) {
  int sft = system_file(r.bx);
  if (sft < 0) return dos_fail(r, dos_error::invalid_handle);
  OpenFile& f = sft_[sft];
  std::uint32_t buf = linear(r.ds, r.dx);
  if (f.kind == Kind::console) {
    r.ax = dos_.console().read_line_into(buf, r.cx);
    return dos_ok(r);
  }
  // AUX and the printer have nothing to read, and 0 bytes means end of file to the program.
  if (f.kind != Kind::file) {
    r.ax = 0;
    return dos_ok(r);
  }
  if ((f.mode & 0x07) == 1) return dos_fail(r, dos_error::access_denied);
  bool ignored;
  if (std::uint16_t e = disk_check(false, true, ignored)) return dos_fail(r, e);
  if (ignored) {
    r.ax = 0;
    return dos_ok(r);
  }
  std::vector<std::uint8_t> data(r.cx);
  // The position is kept in the entry and passed with each call, so the host's own file offset
  // plays no part. At or past the end, 0 bytes come back, which is not an error.
  ssize_t got = data.empty() ? 0 : ::pread(f.fd, data.data(), data.size(), f.position);
  if (got < 0) return dos_fail(r, dos_error::access_denied);
  data.resize(static_cast<std::size_t>(got));
  m_.memory().write_block(buf, data);
  f.position += static_cast<std::uint32_t>(got);
  r.ax = static_cast<std::uint16_t>(got);
  dos_ok(r);
}

void DosFiles::write(Registers& r) {
  int sft = system_file(r.bx);
  if (sft < 0) return dos_fail(r, dos_error::invalid_handle);
  OpenFile& f = sft_[sft];
  std::vector<std::uint8_t> data(r.cx);
  m_.memory().read_block(linear(r.ds, r.dx), data);
  if (f.kind == Kind::console) {
    for (std::uint8_t c : data) dos_.console().output(c);
    r.ax = r.cx;
    return dos_ok(r);
  }
  if (f.kind == Kind::printer) {
    m_.print_screen().print(data);
    r.ax = r.cx;
    return dos_ok(r);
  }
  // Output to AUX is dropped but reported as fully written.
  if (f.kind != Kind::file) {
    r.ax = r.cx;
    return dos_ok(r);
  }
  if ((f.mode & 0x07) == 0) return dos_fail(r, dos_error::access_denied);
  bool ignored;
  if (std::uint16_t e = disk_check(true, true, ignored)) return dos_fail(r, e);
  if (ignored) {
    r.ax = 0;
    return dos_ok(r);
  }
  // The first test keeps the subtraction from wrapping. At 7FFFFFF0h there is room for 15 bytes:
  // 15 are written, while 16 are refused whole.
  if (f.position >= max_file_size || data.size() > max_file_size - f.position) {
    r.ax = 0;  // past what a DOS file can hold: nothing is written, as on a full disk
    return dos_ok(r);
  }
  if (data.empty()) {  // a write of nothing sets the file's end at the position
    if (::ftruncate(f.fd, f.position) != 0) return dos_fail(r, dos_error::access_denied);
    r.ax = 0;
    return dos_ok(r);
  }
  // What the write adds to the file (a gap left by a seek past the end counts too).
  std::uint64_t old_size = 0;
  if (space_left_) {
    struct stat st {};
    if (::fstat(f.fd, &st) == 0) old_size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t end = std::uint64_t{f.position} + data.size();
    // Only growth counts against the space left. For a file of 1000 bytes, 300 written at 900 end
    // at 1200 and add 200; with 50 left, 150 are cut and the other 150 end at 1050.
    std::uint64_t growth = end > old_size ? end - old_size : 0;
    if (growth > *space_left_)
      data.resize(data.size() - static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), growth - *space_left_)));
  }
  ssize_t put = data.empty() ? 0 : ::pwrite(f.fd, data.data(), data.size(), f.position);
  if (put < 0) put = 0;  // a full disk writes less, which the caller sees in AX
  // Charged after the write, from the count the host accepted. In the example above the 50 left
  // are used up.
  if (space_left_) {
    std::uint64_t end = std::uint64_t{f.position} + static_cast<std::uint64_t>(put);
    if (end > old_size) *space_left_ -= std::min(*space_left_, end - old_size);
  }
  f.position += static_cast<std::uint32_t>(put);
  r.ax = static_cast<std::uint16_t>(put);
  dos_ok(r);
}

void DosFiles::remove(Registers& r) {
  DosPath p = file_named(r);
  if (p.error) return dos_fail(r, p.error);
  struct stat st {};
  // lstat looks at a link itself and not its target, so a link is refused below as no regular
  // file.
  if (::lstat(p.host.c_str(), &st) != 0) return dos_fail(r, from_errno(errno, p.host));
  // The host's unlink goes by the folder's permissions, not the file's, so a read-only file has to
  // be refused here.
  if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) return dos_fail(r, dos_error::access_denied);
  bool ignored;
  if (std::uint16_t e = disk_check(true, false, ignored)) return dos_fail(r, e);
  if (::unlink(p.host.c_str()) != 0) return dos_fail(r, from_errno(errno, p.host));
  dos_ok(r);
}

void DosFiles::seek(Registers& r) {
  int sft = system_file(r.bx);
  if (sft < 0) return dos_fail(r, dos_error::invalid_handle);
  OpenFile& f = sft_[sft];
  if (r.al() > 2) return dos_fail(r, dos_error::invalid_function);
  // CX:DX is one 32-bit offset, and a negative one works by wrapping: FFFFFFF6h from position 100
  // gives 90. From 5 it gives FFFFFFFBh, which write then turns down.
  std::uint32_t offset = (static_cast<std::uint32_t>(r.cx) << 16) | r.dx;
  std::uint32_t base = 0;
  if (r.al() == 1) base = f.position;
  // For a device the base stays 0, as it has no size.
  if (r.al() == 2 && f.kind == Kind::file) {
    struct stat st {};
    if (::fstat(f.fd, &st) == 0) base = static_cast<std::uint32_t>(st.st_size);
  }
  f.position = base + offset;  // as DOS does: modulo 2^32, before the start included
  r.dx = static_cast<std::uint16_t>(f.position >> 16);
  r.ax = static_cast<std::uint16_t>(f.position);
  dos_ok(r);
}

}  // namespace qv::pc
