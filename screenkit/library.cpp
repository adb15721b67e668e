#include "screenkit/library.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <vector>

#include "common/dos_names.h"
#include "platform/kit/kit_error.h"
#include "platform/kit/kit_screen.h"

namespace qv::screenkit {

namespace {

struct LibraryState {
  std::vector<std::weak_ptr<OpenLibrary>> open;
  // Entries that a window read from them keeps for the rest of the run.
  std::vector<std::shared_ptr<OpenLibrary>> pinned;
  bool locking = true;
};

LibraryState& state() {
  static LibraryState s;
  return s;
}

std::shared_ptr<OpenLibrary> find_entry(std::string_view path) {
  auto& list = state().open;
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }),
             list.end());
  for (auto& w : list)
    if (auto e = w.lock(); e && e->path == path) return e;
  return nullptr;
}

// The monochrome modes take the first table of the attribute record.
bool is_mono_mode(int mode) { return mode == 0 || mode == 2 || mode == 7; }

int read_header(LibraryFile& f, Header& h) {
  int st = f.read_record(Kind::header, h);
  if (st == st_wrong_kind) return st_not_library;
  if (st != st_ok) return st;
  return h.magic == library_magic ? st_ok : st_not_library;
}

// The attribute area the header points at: the attribute record that is used, the second one
// passed over, then the names record.
int read_attribute_area(LibraryFile& f, const Header& h, AttributeRecord& attrs) {
  int st = f.seek(h.attribute_offset);
  if (st == st_ok) st = f.read_record(Kind::attributes, attrs);
  RecordHead second;
  if (st == st_ok) st = f.next_record(second, true);
  AttributeNames names;
  if (st == st_ok) st = f.read_record(Kind::attribute_names, names);
  return st;
}

// The owner note inside a lock directory: host, process id and the process's start time (so a
// later process that got the same id is not taken for the owner).
constexpr const char* owner_note = "owner";

std::string host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "?";
  return buf;
}

// Field 22 of /proc/<pid>/stat, the process's start in clock ticks since boot; 0 when unknown.
unsigned long long process_start(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(rest >> field)) return 0;
  return std::strtoull(field.c_str(), nullptr, 10);
}

void write_owner_note(const std::string& dir) {
  std::ofstream out(dir + "/" + owner_note);
  const long pid = static_cast<long>(::getpid());
  out << host_name() << ' ' << pid << ' ' << process_start(pid) << '\n';
}

// A lock is stale when its note names a process of this host that no longer runs, or when it
// is older than any read could take (a dead reader on another host, or one that died before
// it wrote its note).
bool lock_is_stale(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime > lock_stale_seconds) return true;
  std::ifstream in(dir + "/" + owner_note);
  std::string host;
  long pid = 0;
  unsigned long long started = 0;
  if (!(in >> host >> pid >> started) || pid <= 0 || host != host_name()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  // The id is in use: by the owner, or by a later process that got the same id.
  const unsigned long long now_started = process_start(pid);
  return started != 0 && now_started != 0 && started != now_started;
}

bool remove_lock_dir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove(dir + "/" + owner_note, ec);
  return ::rmdir(dir.c_str()) == 0;
}

}  // namespace

library::~library() {
  if (locked()) {
    int st = 0;
    lib_unlock(*this, st);
  }
}

void set_library_locking(bool on) { state().locking = on; }
bool library_locking() { return state().locking; }

void lib_pin(const std::shared_ptr<OpenLibrary>& entry) {
  auto& pinned = state().pinned;
  if (entry && std::find(pinned.begin(), pinned.end(), entry) == pinned.end()) pinned.push_back(entry);
}

std::shared_ptr<OpenLibrary> lib_find_open(std::string_view path) { return find_entry(path); }

long lib_use_count(std::string_view path) {
  auto e = find_entry(path);
  return e ? e.use_count() - 1 : 0;
}

std::unique_ptr<library> dl_open(const std::string& path) {
  int st = st_ok;
  std::unique_ptr<library> lib;
  try {
    lib = std::make_unique<library>();
    lib->path_ = path;
    st = lib->file_.open(path);
    Header h;
    if (st == st_ok) st = read_header(lib->file_, h);
    if (st == st_ok) {
      lib->read_only_ = (h.flags & (header_no_lock | header_no_update)) != 0;
      if (auto e = find_entry(path)) {
        lib->entry_ = std::move(e);
      } else {
        AttributeRecord attrs;
        st = read_attribute_area(lib->file_, h, attrs);
        if (st == st_ok) {
          auto entry = std::make_shared<OpenLibrary>();
          entry->path = path;
          entry->attributes = is_mono_mode(kit::current_video_mode()) ? attrs.mono : attrs.color;
          state().open.push_back(entry);
          lib->entry_ = std::move(entry);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    st = st_memory;
  }
  if (st != st_ok) {
    kit::kit_error = static_cast<std::int16_t>(lib_error_code(st));
    return nullptr;
  }
  return lib;
}

int dl_close(std::unique_ptr<library> lib) {
  if (!lib) return 1;
  int st = lib->file_.close();
  if (lib->locked()) {
    int ust = st_ok;
    if (!lib_unlock(*lib, ust) && st == st_ok) st = ust;
  }
  lib->entry_.reset();
  lib.reset();
  if (st != st_ok) {
    kit::kit_error = static_cast<std::int16_t>(st);
    return 0;
  }
  return 1;
}

bool lib_dir_find(library& lib, std::string_view name, int& status) {
  if (name.empty()) {
    status = st_empty_name;
    return false;
  }
  LibraryFile& f = lib.file();
  if ((status = f.seek(static_cast<long>(directory_offset))) != st_ok) return false;
  for (;;) {
    RecordHead head;
    if ((status = f.next_record(head, false)) != st_ok) return false;
    if (head.kind() != Kind::directory) {
      status = st_not_found;
      return false;
    }
    DirectoryEntry e;
    if ((status = f.read_record(Kind::directory, e)) != st_ok) return false;
    if (e.name_length < 1 || e.name_length > static_cast<std::int16_t>(max_name_length)) {
      status = st_read;
      return false;
    }
    if ((e.flags & entry_deleted) != 0) continue;
    if (static_cast<std::size_t>(e.name_length) != name.size()) continue;
    if (std::memcmp(e.name.data(), name.data(), name.size()) != 0) continue;
    status = f.seek(e.offset);
    return status == st_ok;
  }
}

std::string lock_name(std::string_view path) {
  std::string p(path);
  const auto sep = p.find_last_of("\\/");
  const auto dot = p.find_last_of('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) p.erase(dot);
  return p + ".vv$";
}

namespace {

// The lock as it lies on disk: a DOS reader may have made it in capitals.
std::string lock_on_disk(const std::string& library_path) {
  const std::filesystem::path given(lock_name(library_path));
  if (!given.has_parent_path()) return resolve_nocase(".", given.filename().string()).filename().string();
  return resolve_nocase(given.parent_path(), given.filename().string()).string();
}

}  // namespace

int lib_lock(library& lib, int& status) {
  if (!library_locking() || lib.read_only_ || lib.locked()) return 1;
  const std::string dir = lock_on_disk(lib.path_);
  bool took_stale = false;
  for (int attempt = 1;; ++attempt) {
    if (::mkdir(dir.c_str(), 0777) == 0) {
      write_owner_note(dir);
      lib.lock_dir_ = dir;
      return 1;
    }
    if (errno != EEXIST) {
      status = st_lock_create;
      return 0;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      status = st_lock_not_dir;
      return 0;
    }
    if (!took_stale && lock_is_stale(dir) && remove_lock_dir(dir)) {
      took_stale = true;
      --attempt;  // a dead reader's lock costs no attempt
      continue;
    }
    if (attempt >= lock_attempts) {
      status = st_locked;
      return 0;
    }
    kit::tick_delay(static_cast<int>(lock_pause_ticks));
  }
}

int lib_unlock(library& lib, int& status) {
  // A lock taken while locking was on is removed even if locking was turned off since.
  if (!lib.locked()) return 1;
  const std::string dir = std::move(lib.lock_dir_);
  lib.lock_dir_.clear();
  if (!remove_lock_dir(dir)) {
    status = st_unlock;
    return 0;
  }
  return 1;
}

int lib_error_code(int status) {
  switch (status) {
    case st_memory: return 1;
    case st_read:
    case st_seek:
    case st_build:
    case st_empty_name:
    case st_eof:
    case st_wrong_kind:
    case st_not_found: return 12;
    case st_not_library: return 13;
    case st_unlock: return 14;
    case st_locked: return 15;
    case st_open:
    case st_lock_create:
    case st_lock_not_dir: return 2;
    default: return status;
  }
}

}  // namespace qv::screenkit
