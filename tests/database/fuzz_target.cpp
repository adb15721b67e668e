// libFuzzer entry (clang only). The input edits a sound index and data file of the test layout
// (each 3 bytes: a 16-bit place and a byte to put there, the first byte choosing the file);
// the damaged pair is then opened and walked, changed and checked like in the seeded loop.
// Build with clang++ (add -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link for coverage inside the
// engine) and run tests/database/database_fuzz -max_total_time=60 in the build folder.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/database/db_test_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::db;
using qv::db::testing::item;
using qv::db::testing::slurp;
using qv::db::testing::spit;

struct stopped {};

const fs::path& folder() {
  static const fs::path dir = fs::temp_directory_path() / ("qvfuzz_" + std::to_string(::getpid()));
  return dir;
}

auto fields = qv::db::testing::item_fields();
auto keys = qv::db::testing::item_keys();

int open_items() {
  init_file("", nullptr, nullptr, 1);
  return open_file((folder() / "ITEMS").c_str(), item::kLength, keys.data(), fields.data(), 33, 1);
}

// A sound pair of files with a few levels of nodes, deleted records and free nodes.
void make_good(std::vector<std::uint8_t>& idx, std::vector<std::uint8_t>& dat) {
  fs::remove_all(folder());
  fs::create_directories(folder());
  install_driver(1);
  set_new_file_elements(4);
  int s = open_items();
  qv::db::testing::add_damage_seed(s);
  close_file(s);
  set_new_file_elements(50);
  idx = slurp(folder() / "ITEMS.IDX");
  dat = slurp(folder() / "ITEMS.DAT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> good_idx, good_dat;
  if (good_idx.empty()) make_good(good_idx, good_dat);
  auto idx = good_idx, dat = good_dat;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    auto& v = (data[i] & 0x80) ? dat : idx;
    if (v.empty()) continue;
    std::size_t at = ((static_cast<std::size_t>(data[i] & 0x7F) << 8) | data[i + 1]) % v.size();
    v[at] = data[i + 2];
  }
  spit(folder() / "ITEMS.IDX", idx);
  spit(folder() / "ITEMS.DAT", dat);
  install_driver(1);
  set_fatal_handler([](int, const std::string&) { throw stopped{}; });
  try {
    int s = open_items();
    if (s >= 0) {
      item x;
      int steps = 0;
      for (io_status st = first_rec(s, x.span()); st == 0 && steps < 200; st = next_rec(s, x.span())) ++steps;
      select_key(s, 2, 0, 0);
      for (io_status st = last_rec(s, x.span()); st == 0 && steps < 400; st = prev_rec(s, x.span())) ++steps;
      item n("NEW", 1);
      add_rec(s, n.span());
      check_integrity(s);
      close_file(s);
    }
  } catch (const stopped&) {
    abandon_all();
  }
  return 0;
}
