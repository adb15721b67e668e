// The database-identifier layer: slots, dispatch through the indirection table of each slot's
// identifier, retry loops, the duplicate probe, stepping within a key prefix, and the common
// failure path.
#include <algorithm>
#include <cstring>

#include "database/engine.h"

namespace qv::db {

namespace {

bool retry_forever = false;
// Tells init_file that it may clear the slots: true at the start and again once close_file has
// freed the last one.
bool all_free = true;
// Null until login is first given both a user and a password.
const char* credentials = nullptr;
char credential_area[40];
std::vector<std::uint8_t> probe_buf, step_buf;

// Used where no slot exists yet. An unusable identifier is fatal here, while slot_table only notes
// it and returns null.
indirection_table& table_for(int identifier, const char* where) {
  if (identifier < 1) fatal_error("Invalid Database identifier specified in %s !", where);
  if (identifier > kMaxIdentifiers || !indirection_tables[static_cast<std::size_t>(identifier)].init)
    fatal_error("Database indirection tables not loaded");
  return indirection_tables[static_cast<std::size_t>(identifier)];
}

// The table of an open slot; null (after a note) for a slot that is not in use.
indirection_table* slot_table(int slot) {
  if (slot < 0 || slot >= kMaxFiles || !open_file_slots[static_cast<std::size_t>(slot)].in_use) {
    diag_note("ERROR: database slot %d is not open", slot);
    return nullptr;
  }
  int id = open_file_slots[static_cast<std::size_t>(slot)].identifier;
  if (id < 1 || id > kMaxIdentifiers || !indirection_tables[static_cast<std::size_t>(id)].init) {
    diag_note("ERROR: database slot %d has identifier %d without a driver", slot, id);
    return nullptr;
  }
  return &indirection_tables[static_cast<std::size_t>(id)];
}

open_file_slot& slot_of(int slot) { return open_file_slots[static_cast<std::size_t>(slot)]; }

// Repeats the operation while it returns IOLOCKED, without a pause. lock_retries counts calls in
// total: 3 allows three, 0 and 1 allow one, and -1 goes on until the status changes. Any other
// status ends the loop at once.
io_status with_retries(int slot, record_op indirection_table::*op, byte_span record, const char* name) {
  indirection_table* t = slot_table(slot);
  if (!t) return IOERROR;
  int left = slot_of(slot).lock_retries;
  io_status st = (t->*op)(slot, record);
  while (st == IOLOCKED) {
    if (left <= 1 && !retry_forever) break;
    --left;
    st = (t->*op)(slot, record);
  }
  if (st) return report_error(slot, st, name);
  return IOGOOD;
}

void fit(std::vector<std::uint8_t>& buf, std::size_t n) {
  detail::grow(buf, std::max<std::size_t>(n, kLayerBufferSize));
}

}  // namespace

void allocate_layer_buffers() {
  fit(probe_buf, kLayerBufferSize);
  fit(step_buf, kLayerBufferSize);
}

void free_layer_buffers() {
  // Clearing alone would keep the memory allocated; shrink_to_fit asks for it to be given back.
  probe_buf.clear();
  probe_buf.shrink_to_fit();
  step_buf.clear();
  step_buf.shrink_to_fit();
}

bool layer_buffers_allocated() { return !probe_buf.empty() && !step_buf.empty(); }

io_status init_file(const char* text, const char* user, const char* password, int identifier) {
  indirection_table& t = table_for(identifier, "init_file");
  // Done only while no file is open, so a later call for another driver leaves the open slots
  // alone.
  if (all_free) {
    for (auto& s : open_file_slots) s.in_use = 0;
    all_free = false;
  }
  // The login comes before the driver's init, and its failure keeps init from running. Both get
  // slot -1, as no file is involved yet.
  if (io_status st = login(user, password, identifier)) return report_error(-1, st, "INIT1");
  if (io_status st = t.init(-1, text ? text : "")) return report_error(-1, st, "INIT2");
  return IOGOOD;
}

io_status login(const char* user, const char* password, int identifier) {
  indirection_table& t = table_for(identifier, "login");
  // The first complete pair is kept, and later calls log in with it whatever they pass. Each part
  // is cut to 19 characters in its 20-byte half, so the cleared area always supplies the closing
  // zero.
  if (user && password && !credentials) {
    std::memset(credential_area, 0, sizeof credential_area);
    std::strncpy(credential_area, user, 19);
    std::strncpy(credential_area + 20, password, 19);
    credentials = credential_area;
  }
  return t.login(-1, credentials);
}

// Returns the slot number, or a negative status. The slot keeps the keys and fields pointers, not
// copies, so both arrays must outlive it; extract_key reads the keys later.
int open_file(const char* name, int record_length, const key_definition* keys,
              field_definition* fields, int open_flags, int identifier) {
  indirection_table& t = table_for(identifier, "open_file");
  int slot = -1;
  for (int i = 0; i < kMaxFiles; ++i)
    if (!open_file_slots[static_cast<std::size_t>(i)].in_use) {
      slot = i;
      break;
    }
  if (slot < 0) {
    diag_note("Maximum number of open files exceeded");
    return IOERROR;
  }
  open_file_slot& sl = slot_of(slot);
  sl.identifier = static_cast<std::int16_t>(identifier);
  std::memset(sl.file_name, 0, sizeof sl.file_name);
  std::strncpy(sl.file_name, name ? name : "", sizeof sl.file_name - 1);
  // The slot keeps the name cut to its 49 characters; the files are named from the whole
  // name, so that a long path is never cut into another one.
  t.name(slot, name ? name : "");
  sl.in_use = 1;
  sl.selected_key = 0;
  sl.lock_retries = 0;
  sl.spare = 0;
  sl.record_length = static_cast<std::int16_t>(record_length);
  sl.open_flags = static_cast<std::int16_t>(open_flags);
  sl.fields = fields;
  sl.keys = keys;
  // Both arrays end in a marker: a null name for fields, a negative segment count for keys. The
  // first loop also changes the caller's array, turning FT_TEXT5 of length 4 into FT_INT before
  // the driver opens the file.
  int nf = 0, nk = 0;
  for (; fields && fields[nf].name; ++nf)
    if (fields[nf].type == FT_TEXT5 && fields[nf].length == 4) fields[nf].type = FT_INT;
  for (; keys && keys[nk].segments >= 0; ++nk) {
  }
  sl.field_count = static_cast<std::int16_t>(nf);
  sl.key_count = static_cast<std::int16_t>(nk);
  // The driver is given only the slot number, so the slot must be filled in before this call. A
  // failure frees the slot again.
  if (io_status st = t.open(slot, 0)) {
    sl.in_use = 0;
    return report_error(slot, st, "OPEN");
  }
  return slot;
}

io_status close_file(int slot) {
  indirection_table* t = slot_table(slot);
  if (!t) return IOERROR;
  io_status st = t->close(slot, 0);
  // The engine has let go of the file even when writing it back failed, so the slot is free
  // either way; the failure is still reported.
  slot_of(slot).in_use = 0;
  if (std::none_of(open_file_slots.begin(), open_file_slots.end(), [](const open_file_slot& s) { return s.in_use; }))
    all_free = true;
  if (st) return report_error(slot, st, "CLOSE");
  return IOGOOD;
}

// key counts from 1 and is stored from 0, so key 1 becomes selected_key 0. Its range is not
// checked here; extract_key tests it before use. Match mode and retry count stay with the slot for
// the calls that follow.
io_status select_key(int slot, int key, int match_mode, int lock_retries) {
  indirection_table* t = slot_table(slot);
  if (!t) return IOERROR;
  open_file_slot& sl = slot_of(slot);
  sl.selected_key = static_cast<std::int16_t>(key - 1);
  sl.match_mode = static_cast<std::int16_t>(match_mode);
  sl.lock_retries = static_cast<std::int16_t>(lock_retries);
  retry_forever = lock_retries == -1;
  return t->select(slot);
}

io_status find_rec(int slot, byte_span record) { return with_retries(slot, &indirection_table::find, record, "FIND"); }
io_status first_rec(int slot, byte_span record) { return with_retries(slot, &indirection_table::first, record, "FRST"); }
io_status last_rec(int slot, byte_span record) { return with_retries(slot, &indirection_table::last, record, "LAST"); }
io_status lock_rec(int slot, byte_span record) { return with_retries(slot, &indirection_table::lock, record, "LOCK"); }
io_status next_rec(int slot, byte_span record) { return step_rec(slot, record, 1); }
io_status prev_rec(int slot, byte_span record) { return step_rec(slot, record, -1); }

// Looks the record up by the given key and returns IODUP on a hit. The find works on a copy in
// probe_buf, so the caller's record keeps its bytes.
io_status check_dup(int slot, byte_span record, int key) {
  indirection_table* t = slot_table(slot);
  if (!t) return IOERROR;
  open_file_slot& sl = slot_of(slot);
  const std::size_t len = static_cast<std::size_t>(sl.record_length);
  if (record.size() < len) return IOERROR;
  fit(probe_buf, len);
  std::memcpy(probe_buf.data(), record.data(), len);
  // The probe runs in mode 1; the slot's own mode is put back because extract_key and step_rec
  // depend on it.
  const std::int16_t mode = sl.match_mode;
  io_status result = 0;
  if (select_key(slot, key, 1, 0) == IOGOOD && t->find(slot, probe_buf) == IOGOOD) {
    unlock_rec(slot, probe_buf);
    result = IODUP;
  }
  sl.match_mode = mode;
  return result;
}

// Joins the segments of the selected key and returns the bytes written, or 0 without a usable key.
// Mode 99 leaves out the last segment: lengths 4, 2 and 3 give 9 bytes, but 6 in mode 99.
int extract_key(int slot, const_byte_span record, byte_span buffer) {
  if (slot < 0 || slot >= kMaxFiles) return 0;
  open_file_slot& sl = slot_of(slot);
  if (!sl.keys || sl.selected_key < 0 || sl.selected_key >= sl.key_count) return 0;
  const key_definition& kd = sl.keys[sl.selected_key];
  int segs = kd.segments;
  if (sl.match_mode == 99) --segs;
  std::size_t at = 0;
  for (int s = 0; s < segs; ++s) {
    const std::size_t off = static_cast<std::size_t>(kd.seg_offset[s]), n = static_cast<std::size_t>(kd.seg_length[s]);
    // A segment that does not fit the record or the buffer ends the key; the bytes before it still
    // count.
    if (off + n > record.size() || at + n > buffer.size()) break;
    std::memcpy(buffer.data() + at, record.data() + off, n);
    at += n;
  }
  return static_cast<int>(at);
}

// On entry record must hold the current record. In match modes 1 and 99 the step counts only if
// the new record has the same extracted key; in other modes any record reached is accepted.
io_status step_rec(int slot, byte_span record, int direction) {
  indirection_table* t = slot_table(slot);
  if (!t) return IOERROR;
  open_file_slot& sl = slot_of(slot);
  const char* name = direction > 0 ? "NEXT" : "PREV";
  const std::size_t len = static_cast<std::size_t>(sl.record_length);
  if (record.size() < len) return IOERROR;
  const bool prefix = sl.match_mode == 1 || sl.match_mode == 99;
  std::vector<std::uint8_t> want(prefix ? len : 0), got(prefix ? len : 0);
  int wn = 0;
  // The old record and its key are saved first, because the step overwrites record.
  if (prefix) {
    fit(step_buf, len);
    std::memcpy(step_buf.data(), record.data(), len);
    wn = extract_key(slot, record, want);
  }
  if (io_status st = with_retries(slot, direction > 0 ? &indirection_table::next : &indirection_table::prev, record, name))
    return st;
  if (!prefix) return IOGOOD;
  int gn = extract_key(slot, record, got);
  if (gn == wn && std::memcmp(want.data(), got.data(), static_cast<std::size_t>(wn)) == 0) return IOGOOD;
  report_error(slot, IONONEXT, name);
  // The step has left the prefix. The unlock comes first, while record still holds the new record;
  // then the old bytes go back and are handed to reread, so the caller gets IONONEXT with the
  // record it had.
  t->unlock(slot, record);
  std::memcpy(record.data(), step_buf.data(), len);
  if (io_status st = t->reread(slot, record)) return report_error(slot, st, "REREAD");
  return IONONEXT;
}

namespace {

// The lock is released whether or not the change worked. The status is taken before the unlock, so
// a failed change is still reported.
io_status change(int slot, byte_span record, record_op indirection_table::*op, const char* name) {
  indirection_table* t = slot_table(slot);
  if (!t) return IOERROR;
  io_status st = (t->*op)(slot, record);
  t->unlock(slot, record);
  if (st) return report_error(slot, st, name);
  return IOGOOD;
}

}  // namespace

io_status add_rec(int slot, byte_span record) { return change(slot, record, &indirection_table::add, "ADD"); }
io_status update_rec(int slot, byte_span record) { return change(slot, record, &indirection_table::update, "UPD"); }
io_status delete_rec(int slot, byte_span record) { return change(slot, record, &indirection_table::del, "DEL"); }

io_status reread_rec(int slot, byte_span record) {
  indirection_table* t = slot_table(slot);
  if (!t) return IOERROR;
  if (io_status st = t->reread(slot, record)) return report_error(slot, st, "REREAD");
  return IOGOOD;
}

void unlock_rec(int slot, byte_span record) {
  indirection_table* t = slot_table(slot);
  // A slot selected with lock_retries 0 gets no unlock call.
  if (t && slot_of(slot).lock_retries != 0) t->unlock(slot, record);
}

// The status comes back unchanged, so a failure path can return this call's result directly.
io_status report_error(int, io_status status, const char*) {
  // Nothing is closed here: a failed open has already let go of its own file, and every other
  // open file stays usable under the slot number its caller holds.
  return status;
}

}  // namespace qv::db
