// Test libraries: a library source compiled into a file of a scratch folder, and the kit
// started on a memory screen for the reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kit/kit_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/vvdc/library_image.h"
#include "tools/vvdc/library_text.h"

namespace qv::screenkit::testing {

// The bytes of a compiled library source; the test fails when the source does not compile.
inline std::vector<std::uint8_t> compile_source(const std::string& text) {
  vvdc::LibrarySource lib;
  vvdc::Diagnostics diags;
  std::vector<std::uint8_t> bytes;
  if (!vvdc::parse_library_text(text, lib, diags) || !vvdc::compile_image(lib, bytes, diags)) {
    for (const auto& d : diags) ADD_FAILURE() << d.line << ": " << d.text;
    return {};
  }
  return bytes;
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's library as the build made it.
inline std::string built_library() { return QV_TEST_BINARY_DIR "/data/qvscreen.vvd"; }

class LibraryTest : public kit::testing::KitTest {
 protected:
  std::string path(const std::string& name = "qvscreen.vvd") const { return (dir / name).string(); }
  std::string write_library(const std::string& text, const std::string& name = "qvscreen.vvd") {
    write_bytes(path(name), compile_source(text));
    return path(name);
  }
  // A private copy of the built library: tests run in parallel processes, and reads of one
  // shared file would meet each other's locks.
  std::string program_library() {
    write_bytes(path(), read_bytes(built_library()));
    return path();
  }
  qv::testing::TempDir dir;
};

}  // namespace qv::screenkit::testing
