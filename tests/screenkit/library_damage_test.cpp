// Damaged libraries: every fault fails with its kit error, builds nothing, and never reads or
// writes outside a buffer (run these under the sanitizers too).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "common/bytes.h"
#include "platform/kit/kit.h"
#include "screenkit/library.h"
#include "screenkit/library_objects.h"
#include "tests/screenkit/fixture_library.h"
#include "tools/vvdc/program_objects.h"

namespace qv::screenkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One small form with a text, a region of three rows and a plain field, so that a fault can be put
// into each kind of record. The sizes in the buffer test are worked out from its field lengths.
const char* const sample = R"(
object "frm"
  frame top=2 left=2 bottom=10 right=40 attr=1 border=1
  head title="T"
  item text top=0 left=1
    text "abc"
  item region top=1 left=0 bottom=5 right=30
    region row_count=3 top=1 left=0 rows_shown=3 cols_shown=20 name="rows"
    item field top=0 left=1
      field type=0 length=5 name="cell"
      picture "XXXXX"
    endregion
  item field top=6 left=1
    field type=0 length=4 name="f"
    picture "XXXX"
  end
)";

// Offsets inside the compiled sample.
struct Layout {
  std::size_t object;  // first record of "frm"
  // Both functions give the start of a record, which opens with a 16-bit kind and a 32-bit length
  // at offset 2. Changing the record layout means changing these distances and the offsets in the
  // cases.
  std::size_t frame() const { return object + 32; }
  std::size_t head() const { return object + 58; }
};

// The directory begins at byte 70, and an entry keeps its object's file offset at byte 6. Only the
// first entry is read, which is enough for the one object of the sample.
Layout layout_of(const Bytes& b) { return Layout{static_cast<std::size_t>(get_i32(b, 70 + 6))}; }

// Gives the first match, or the size of the file when there is none, so callers must search for a
// text that the sample holds.
std::size_t find(const Bytes& b, const std::string& text) {
  auto it = std::search(b.begin(), b.end(), text.begin(), text.end());
  return static_cast<std::size_t>(it - b.begin());
}

class DamageTest : public testing::LibraryTest {
 protected:
  // Reads "frm" as a data form from the bytes; the kit error, or 0 when the read succeeded.
  int read_form(const Bytes& bytes, std::size_t buffer = 0) {
    // Each call writes the file anew under the same name, and the library is closed again before
    // returning, so the reads don't share an open library.
    testing::write_bytes(path(), bytes);
    auto lib = dl_open(path());
    // A fault may be found while opening or while reading. Both ways return the kit error, so the
    // cases don't depend on which step notices it.
    if (!lib) return kit::kit_error;
    std::vector<std::uint8_t> record(buffer);
    // A number left by an earlier failure would otherwise pass for the result of this read.
    kit::kit_error = 0;
    // Size 0 passes an empty span, which means a form without a record buffer; it is not refused
    // as too small. A real size is checked against what the form needs.
    kit::form* f = lib_read_form("frm", buffer ? std::span<std::uint8_t>(record) : std::span<std::uint8_t>(),
                                 nullptr, nullptr, *lib);
    const int error = f ? 0 : kit::kit_error;
    // Freed before the name is looked up, so form_find must come back empty after a good read as
    // well as after a failed one.
    if (f) kit::form_free(f);
    EXPECT_EQ(kit::form_find("frm"), nullptr) << "nothing of a failed read survives";
    dl_close(std::move(lib));
    return error;
  }
};

TEST_F(DamageTest, EachFaultFailsWithItsKitError) {
  const Bytes good = testing::compile_source(sample);
  // The undamaged sample has to load first; otherwise a failure below would say nothing about the
  // damage.
  ASSERT_EQ(read_form(good), 0);
  const Layout at = layout_of(good);
  const std::size_t text = find(good, "abc");  // the item text's bytes; its count is 2 before

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    int error;
  };
  // The changes overwrite bytes in place, so offsets taken from the good image hold in its copies.
  // The text's count sits in the two bytes before "abc" and its NUL three bytes after the start.
  const Case cases[] = {
      {"record length below its head", [&](Bytes& b) { put_i32(b, at.frame() + 2, 3); }, 12},
      {"record length past the end of the file", [&](Bytes& b) { put_i32(b, at.frame() + 2, 1 << 30); }, 12},
      {"string without its NUL", [&](Bytes& b) { b[text + 3] = 'x'; }, 12},
      {"string count above its field's maximum", [&](Bytes& b) { put_i16(b, text - 2, 300); }, 12},
      {"string count of zero", [&](Bytes& b) { put_i16(b, text - 2, 0); }, 12},
      {"negative string count", [&](Bytes& b) { put_i16(b, text - 2, -4); }, 12},
      {"attribute past the table", [&](Bytes& b) { b[at.frame() + 16] = 200; }, 12},
      {"frame off the screen", [&](Bytes& b) { put_i16(b, at.frame() + 10, 30); }, 12},
      {"frame with a negative corner", [&](Bytes& b) { put_i16(b, at.frame() + 6, -3); }, 12},
      {"unexpected record kind", [&](Bytes& b) { put_i16(b, at.frame(), -9); }, 12},
      {"more items than the object holds", [&](Bytes& b) { put_i16(b, at.head() + 8, 40); }, 12},
      {"region claiming more nested items than are left",
       [&](Bytes& b) {
         // Steps back from the region's name: 24 bytes to the start of the region record, then 28
         // over the item head before it.
         const std::size_t region_head = find(b, "rows") - 24 - 28;  // the item head before the region record
         // Confirms that the arithmetic landed on an item head. A failed ASSERT leaves only the
         // lambda, so the bytes stay sound and the read's result fails the case as well.
         ASSERT_EQ(get_i16(b, region_head), -9);
         // The region has one nested item, and claiming 9 would make the reader take items that
         // belong to the form or don't exist.
         put_i16(b, region_head + 16, 9);
       },
       12},
      {"pool smaller than the strings", [&](Bytes& b) { put_i16(b, at.head() + 20, 2); }, 12},
      {"object offset past the file", [&](Bytes& b) { put_i32(b, 70 + 6, static_cast<std::int32_t>(b.size() + 10)); }, 12},
      {"file cut inside the object", [&](Bytes& b) { b.resize(text + 1); }, 12},
      {"directory name longer than 16", [&](Bytes& b) { put_i16(b, 70 + 16, 17); }, 12},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the damages from adding up.
    Bytes b = good;
    c.damage(b);
    EXPECT_EQ(read_form(b), c.error) << c.name;
  }
}

TEST_F(DamageTest, RegionInsideARegionIsRefused) {
  vvdc::LibrarySource lib;
  vvdc::Diagnostics diags;
  ASSERT_TRUE(vvdc::parse_library_text(sample, lib, diags));
  // The source language refuses this, so the object is changed after parsing.
  ItemRecords& region = lib.objects[0].records.items[1];
  // Pushes a copy of the region into its own list, so the nesting is two deep and not endless.
  region.nested.push_back(region);
  Bytes bytes;
  vvdc::compile_image(lib, bytes, diags);
  EXPECT_EQ(read_form(bytes), 12);
}

TEST_F(DamageTest, RecordBufferSmallerThanTheFormFailsWithTheKitsNumber) {
  const Bytes good = testing::compile_source(sample);
  // 3 rows of a 5-character cell (6 bytes) and a 4-character field (5 bytes).
  EXPECT_EQ(read_form(good, 23), 0);
  // One byte short of 3 * 6 + 5. The library itself is sound, so the kit's own number comes
  // through and not the 12 of a damaged file.
  EXPECT_EQ(read_form(good, 22), kit::ke_buffer);
}

TEST_F(DamageTest, ObjectsTheKitCannotBuildAsAskedFailWith12) {
  const Bytes good = testing::compile_source(sample);
  testing::write_bytes(path(), good);
  auto lib = dl_open(path());
  ASSERT_NE(lib, nullptr);
  kit::kit_error = 0;
  // The file is sound here and only the kind asked for is wrong: the form is read once as a window
  // and once as a menu.
  EXPECT_EQ(lib_read_window("frm", nullptr, *lib), nullptr) << "fields and regions need a form";
  EXPECT_EQ(kit::kit_error, 12);
  kit::kit_error = 0;
  EXPECT_EQ(dl_mnget("frm", 1, nullptr, *lib), nullptr) << "a menu holds no region";
  EXPECT_EQ(kit::kit_error, 12);
}

TEST_F(DamageTest, SubMenuCyclesAreRefused) {
  // "a" and "b" call each other and "self" calls itself. "top" calls "leaf" twice, which looks
  // similar but has to be allowed.
  const char* const menus = R"(
object "a"
  frame bottom=3 right=20
  item field top=0 left=0
    field type=11 action="MENUCALL" target="b"
    picture "to b"
  end
object "b"
  frame bottom=3 right=20
  item field top=0 left=0
    field type=11 action="MENUCALL" target="a"
    picture "back to a"
  end
object "self"
  frame bottom=3 right=20
  item field top=0 left=0
    field type=11 action="MENUCALL" target="self"
    picture "again"
  end
object "top"
  frame bottom=3 right=20
  item field top=0 left=0
    field type=11 action="MENUCALL" target="leaf"
    picture "leaf"
  item field top=1 left=0
    field type=11 action="MENUCALL" target="leaf"
    picture "leaf again"
  end
object "leaf"
  frame bottom=3 right=20
  item field top=0 left=0
    field type=11 action="CHECKMARK"
    picture "tick"
  end
)";
  auto lib = dl_open(write_library(menus));
  ASSERT_NE(lib, nullptr);
  // The cycle must be refused from either end, and form_find shows that the menu built so far was
  // taken down again.
  for (const char* name : {"a", "b", "self"}) {
    kit::kit_error = 0;
    EXPECT_EQ(dl_mnget(name, 1, nullptr, *lib), nullptr) << name;
    EXPECT_EQ(kit::kit_error, 12) << name;
    EXPECT_EQ(kit::form_find(name), nullptr) << name;
  }
  // Two items naming one sub-menu are not a cycle: the second finds it loaded.
  kit::form* top = dl_mnget("top", 1, nullptr, *lib);
  ASSERT_NE(top, nullptr) << kit::kit_error;
  kit::form* leaf = kit::form_find("leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(kit::item_target(kit::form_item_by_index(top, 0)), leaf);
  EXPECT_EQ(kit::item_target(kit::form_item_by_index(top, 1)), leaf);
  EXPECT_EQ(kit::form_check_char(leaf), 251);
  // Two items point at the one sub-menu, so freeing the top menu must release it just once.
  kit::form_free(top);
  EXPECT_EQ(kit::form_find("leaf"), nullptr) << "the sub-menu belongs to its top-level menu";
}

// Random damage to the program's own library: reads may fail, but only with a kit error.
TEST_F(DamageTest, FuzzedLibrariesNeverReadOutsideTheirBuffers) {
  const Bytes good = testing::read_bytes(testing::built_library());
  ASSERT_GT(good.size(), 1000u);
  // The fixed seed gives the same damage on each run with the same standard library, so a failing
  // round can be repeated.
  std::mt19937 rng(20261221);
  const auto objects = vvdc::program_objects();
  int opened = 0, read = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes b = good;
    // The mode changes from round to round: 0 writes random bytes anywhere, 1 writes them in the
    // objects, 2 flips single bits in the objects and 3 cuts the file.
    const int mode = round % 4;
    if (mode == 3) {
      // Both ends are included, so a cut can leave an empty file or the whole one.
      b.resize(std::uniform_int_distribution<std::size_t>(0, b.size())(rng));
    } else {
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < flips; ++i) {
        // Mode 0 damages anywhere, the others the objects, where most of the bytes are.
        const std::size_t from = mode == 0 ? 0 : 70 + 40 * objects.size();
        // The objects start after the 70 bytes of the header and one 40-byte directory entry for
        // each program object. The upper bound is inclusive, hence the - 1.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(from, b.size() - 1)(rng);
        // A flipped bit keeps the value near the old one, which gets past coarse checks more often
        // than a random byte does.
        b[at] = mode == 2 ? static_cast<std::uint8_t>(b[at] ^ (1u << (rng() % 8))) : static_cast<std::uint8_t>(rng());
      }
    }
    testing::write_bytes(path(), b);
    auto lib = dl_open(path());
    if (!lib) {
      EXPECT_NE(kit::kit_error, 0);
      continue;
    }
    ++opened;
    for (const auto& o : objects) {
      // Cleared for each object, so that a failed read has to set its own error to pass the check
      // below.
      kit::kit_error = 0;
      bool ok = false;
      if (o.kind == ObjectKind::window) {
        kit::window* w = lib_read_window(o.name, nullptr, *lib);
        ok = w != nullptr;
        // Results are freed at once, as a form left loaded could be found by name when a later
        // object is read.
        if (w) kit::win_remove(w);
      } else {
        kit::form* f = o.kind == ObjectKind::menu ? dl_mnget(o.name, 1, nullptr, *lib)
                                                  : lib_read_form(o.name, {}, nullptr, nullptr, *lib);
        ok = f != nullptr;
        if (f) kit::form_free(f);
      }
      if (ok)
        ++read;
      else
        EXPECT_NE(kit::kit_error, 0) << o.name;
    }
    dl_close(std::move(lib));
  }
  // Guards the test itself: if each damaged file were refused at opening, the object readers would
  // not run at all.
  EXPECT_GT(opened, 0);
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace qv::screenkit
