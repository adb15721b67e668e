/*
 * Carries one encoded setup record between the settings file, the application state and the form
 * buffers. Loading fills the state from disk or from the defaults. Saving takes the form buffer
 * through a temporary file and touches the state only once the new file is in place. The stores
 * form is filled from the state, not from disk, so read_setup has to run before it.
 */
#include "records/settings_file.h"

#include <cerrno>
#include <cstring>

#include "common/yes_flag.h"
#include "database/env.h"
#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/message_boxes.h"

namespace qv::records {

namespace {

// The system's reason for the failure of the call just made, or `fallback` when it gave none.
std::string reason(const char* fallback) { return errno ? std::strerror(errno) : fallback; }

}  // namespace

std::filesystem::path setup_path() { return db::env().resolve(db_folder() / setup_file_name); }

void read_setup() {
  app_state& a = app();
  std::array<std::uint8_t, setup_record::size> bytes{};
  std::unique_ptr<db::File> f = db::env().open(setup_path());
  // The count must be exactly 54 before anything reaches the state, so a file cut off at 40 bytes
  // falls through to the defaults instead of leaving half a record there.
  if (f && f->read_at(0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size())) {
    f->close();
    a.settings = bytes;
    return;
  }
  if (f) f->close();
  setup_record::defaults().encode(a.settings);
}

// errno is cleared ahead of the calls whose failure is reported, so that reason() cannot pick up a
// leftover from an earlier one. The first failure is the one kept: later steps are skipped or
// leave its text alone.
std::string write_setup_file(const std::filesystem::path& path, const setup_record& record) {
  db::Env& e = db::env();
  std::filesystem::path temp = path;
  temp += ".new";
  std::array<std::uint8_t, setup_record::size> bytes{};
  record.encode(bytes);
  errno = 0;
  e.remove(temp);
  std::unique_ptr<db::File> f = e.create(temp);
  if (!f) return "cannot create " + temp.string() + ": " + reason("refused");
  errno = 0;
  const bool written = f->write_at(0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  std::string failed = written ? "" : "cannot write " + temp.string() + ": " + reason("short write");
  errno = 0;
  if (!f->close() && failed.empty()) failed = "cannot write " + temp.string() + ": " + reason("close failed");
  errno = 0;
  // Runs only after the write and the close both succeeded, so an incomplete temporary file does
  // not displace the old settings.
  if (failed.empty() && !e.rename(temp, path))
    failed = "cannot replace " + path.string() + ": " + reason("rename failed");
  if (!failed.empty()) e.remove(temp);
  return failed;
}

int write_setup() {
  app_state& a = app();
  const setup_record r = setup_record::decode(a.set_up_buffer);
  const std::string failed = write_setup_file(setup_path(), r);
  if (!failed.empty()) {
    show_message("Settings not saved: " + failed);
    return -1;
  }
  r.encode(a.settings);
  return 0;
}

void setup_to_store_form() { setup_to_store_form(app().stores_buffer); }

void setup_to_store_form(std::span<std::uint8_t> to) {
  const const_byte_span from(app().settings);
  auto copy = [&](std::size_t dest, int src, std::size_t n) {
    std::memcpy(to.data() + dest, from.data() + src, n);
  };
  copy(stores_form_at::port, setup_at::port, 16);
  // The form's field takes Y or N: the settings' default, the byte 1, would show as a stray
  // character that the field's check refuses.
  to[stores_form_at::connect] = is_yes(static_cast<char>(from[setup_at::connect])) ? 'Y' : 'N';
  copy(stores_form_at::baud_rate, setup_at::baud_rate, 4);
  copy(stores_form_at::data_bits, setup_at::data_bits, 1);
  copy(stores_form_at::parity, setup_at::parity, 1);
  copy(stores_form_at::stop_bits, setup_at::stop_bits, 1);
}

}  // namespace qv::records
