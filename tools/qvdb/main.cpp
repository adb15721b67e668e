// qvdb: seeds and dumps the polling program's four tables and writes its settings file, for
// tests and demos.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "records/app_state.h"
#include "records/db_tables.h"
#include "records/record_copies.h"
#include "records/settings_file.h"
#include "records/table_operations.h"
#include "tools/qvdb/seed_text.h"
#include "tools/qvdb/table_dump.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::records;

namespace {

const char* const usage_text =
    "usage: qvdb [--dir DIR] seed FILE\n"
    "       qvdb [--dir DIR] dump TABLE\n"
    "       qvdb [--dir DIR] setup [NAME=VALUE...]\n"
    "\n"
    "The tables and qvsetup.cfg are in DIR (default: the current folder).\n"
    "  seed FILE    saves the stores, file lists and activities of a seed text (\"-\": standard\n"
    "               input) into the tables, creating them when they are missing; a record\n"
    "               already on file is updated. The format is that of a dump.\n"
    "  dump TABLE   prints a table in id order: stores, filelists or activities as seed text,\n"
    "               lastpoll as its keys and results\n"
    "  setup        writes qvsetup.cfg: the settings on file (or the defaults) with the given\n"
    "               fields changed: port, connect, baud_rate, data_bits, parity, stop_bits,\n"
    "               log_name, timeout, retries (for example port=COM2 baud_rate=9600)\n"
    "  --help       prints this text\n";

// Gives exit status 2, for a command that was typed wrongly, where fail gives 1 for a run that
// could not do its work. main returns either value unchanged, so a script can tell the two apart.
int usage_error(const std::string& what) {
  std::fprintf(stderr, "qvdb: %s\n%s", what.c_str(), usage_text);
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "qvdb: %s\n", what.c_str());
  return 1;
}

// The database and the block of form buffers the record copies work in, for one run.
struct session {
  app_state state;
  // The folder is set before db_init, and the state is attached before read_setup, because setup
  // takes the settings from app() as soon as the session stands.
  explicit session(const fs::path& dir) {
    set_db_folder(dir);
    db_init();
    use_app_state(&state);
    read_setup();
  }
  // Runs on each way out of seed, dump and setup once the session stands, early error returns
  // included, because they hold it as a local. The pointer to state is withdrawn here, while the
  // member still exists; it is destroyed only after this body ends.
  ~session() {
    db_shutdown();
    use_app_state(nullptr);
  }
};

// The position of a row is the table number used across the tool, so the rows must stay in table
// order and there must be one for each of the kTableCount tables. Either name of a row fits, in
// any case: "FileLists" and "qvflists" both give 1. An unknown name gives -1.
int table_named(const std::string& name) {
  const char* const names[][2] = {
      {"stores", "QVSTORES"}, {"filelists", "QVFLISTS"}, {"activities", "QVACTIVS"}, {"lastpoll", "QVLASTPL"}};
  for (int t = 0; t < kTableCount; ++t)
    for (const char* n : names[t])
      if (strcasecmp(name.c_str(), n) == 0) return t;
  return -1;
}

int seed(const fs::path& dir, const std::string& file) {
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file + ": " + std::strerror(errno));
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The whole text is parsed and checked before the session opens a table, so a fault on the last
  // line still leaves the tables as they were.
  const qvdb::seed_text parsed = qvdb::parse_seed(text);
  if (!parsed.error.empty()) return fail(file + ": " + parsed.error);
  session s(dir);
  if (db_open_all()) return fail("cannot open the tables in " + dir.string());
  // One count for each kind of record a seed text can hold. parse_seed gives table numbers 0 to 2
  // only, so lastpoll needs no place here.
  int saved[3] = {0, 0, 0};
  for (const qvdb::seed_record& r : parsed.records) {
    const std::span<std::uint8_t> buffer = editor_buffer(r.table);
    db_file& t = db_files[static_cast<std::size_t>(r.table)];
    // A record on file is first copied into the form, so that fields the text leaves out keep
    // their values when the form is copied back before the save.
    const bool on_file = db_find(r.id, r.table) == 0;
    if (on_file) {
      t.new_record = 0;
      record_to_screen(r.table);
    } else {
      t.new_record = 2;
      clear_screen_copy(r.table);
      put_text(buffer, 0, 6, r.id);
      // The form has its defaults and id by now; the record itself is zeroed as well, so that
      // bytes which screen_to_record may not set cannot carry over from the record handled before.
      const byte_span rec = table_record(r.table);
      std::fill(rec.begin(), rec.end(), 0);
    }
    if (const std::string failed = qvdb::apply_fields(r, buffer); !failed.empty()) return fail(file + ": " + failed);
    screen_to_record(r.table);
    // The first failed save ends the run. Records earlier in the text have already gone through
    // db_save by then, and the line reported is the one that opens the failing record.
    if (db_save(r.table) != 0) return fail(file + ": line " + std::to_string(r.line) + ": " + r.id + " not saved");
    ++saved[r.table];
  }
  std::printf("saved %d stores, %d file lists, %d activities in %s\n", saved[0], saved[1], saved[2],
              dir.string().c_str());
  return 0;
}

int dump(const fs::path& dir, const std::string& name) {
  const int table = table_named(name);
  if (table < 0) return usage_error("no table \"" + name + "\" (stores, filelists, activities, lastpoll)");
  session s(dir);
  const std::string base = db_path(table);
  const db::file_names n = db::build_file_names(base);
  // Both the data and the index file must be there before the open is tried, so that a missing
  // table is reported with the two file names expected.
  if (!file_exists(n.data) || !file_exists(n.index))
    return fail("no table " + std::string(db_files[static_cast<std::size_t>(table)].base_name) + " in " +
                dir.string() + " (" + db_data_name(table) + " and " + db_index_name(table) + ")");
  if (db_open_file(table, 33, 1)) return fail("cannot open " + db_data_name(table) + " in " + dir.string());
  return qvdb::dump_table(table, stdout) == 0 ? 0 : 1;
}

int setup(const fs::path& dir, const std::vector<std::string>& settings) {
  session s(dir);
  // Changes are made to a copy, and the file is written only after every setting has passed, so
  // one bad setting leaves qvsetup.cfg as it was. Without settings the loop does nothing and the
  // current ones are written out.
  std::array<std::uint8_t, setup_record::size> bytes = app().settings;
  for (const std::string& a : settings) {
    // Splits at the first "=", so a value may hold more of them: "log_name=A=B" sets log_name to
    // "A=B".
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos) return usage_error("a setting is NAME=VALUE: " + a);
    if (const std::string failed = qvdb::apply_setting(a.substr(0, eq), a.substr(eq + 1), bytes); !failed.empty())
      return usage_error(failed);
  }
  const std::string failed = write_setup_file(setup_path(), setup_record::decode(bytes));
  if (!failed.empty()) return fail(failed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Looked for among all arguments before anything else, so --help wins even after a faulty
  // command.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(usage_text, stdout);
      return 0;
    }
  fs::path dir = ".";
  std::size_t i = 0;
  // Taken only as the first argument; after the command, "--dir" would be passed on as one of that
  // command's own arguments.
  if (i < args.size() && args[i] == "--dir") {
    if (i + 1 >= args.size()) return usage_error("--dir needs a folder");
    dir = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) return usage_error("no command");
  std::error_code ec;
  // The error_code form does not throw: a folder that is missing or cannot be examined gives false
  // and ends here.
  if (!fs::is_directory(dir, ec)) return fail("cannot use " + dir.string() + ": not a folder");
  const std::string command = args[i++];
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (command == "seed") {
    if (rest.size() != 1) return usage_error("seed takes one FILE");
    return seed(dir, rest[0]);
  }
  if (command == "dump") {
    if (rest.size() != 1) return usage_error("dump takes one TABLE");
    return dump(dir, rest[0]);
  }
  if (command == "setup") return setup(dir, rest);
  return usage_error("unknown command \"" + command + "\"");
}
