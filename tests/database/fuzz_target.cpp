// libFuzzer entry (clang only): the input is taken as an index file of the test layout, opened
// and walked. Build with -DCMAKE_CXX_COMPILER=clang++; run build/tests/database/database_fuzz.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/database/db_test_util.h"

namespace {
struct stopped {};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::db;
  static const auto dir = std::filesystem::temp_directory_path() / ("qvfuzz_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "ITEMS.IDX", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::ofstream(dir / "ITEMS.DAT", std::ios::binary | std::ios::trunc) << std::string(240, 'K');
  }
  static auto fields = qv::db::testing::item_fields();
  static auto keys = qv::db::testing::item_keys();
  install_driver(1);
  set_fatal_handler([](int, const std::string&) { throw stopped{}; });
  try {
    init_file("", nullptr, nullptr, 1);
    int s = open_file((dir / "ITEMS").c_str(), 24, keys.data(), fields.data(), 33, 1);
    if (s >= 0) {
      qv::db::testing::item x;
      int steps = 0;
      for (io_status st = first_rec(s, x.span()); st == 0 && steps < 200; st = next_rec(s, x.span())) ++steps;
      close_file(s);
    }
  } catch (const stopped&) {
    abandon_all();
  }
  return 0;
}
