/*
 * Turns seed text into records and puts their values into the byte layouts of the editor forms and
 * of the settings record. parse_seed splits the text into records with raw field strings, then
 * tries each record on a scratch buffer, so that faults surface before a caller saves anything.
 * apply_fields does the same work on the real form buffer, sending plain fields through a table of
 * field specs to apply_one and row lines to apply_row. apply_setting shares apply_one, with a spec
 * table of its own. Errors travel back as text, and an empty string means success.
 */
#include "tools/qvdb/seed_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include "common/bytes.h"
#include "common/dos_names.h"
#include "records/form_buffers.h"
#include "records/record_copies.h"
#include "records/record_layouts.h"

namespace qv::qvdb {

using namespace records;

namespace {

enum class kind { text, upper, character, digit, i16, i32 };

// Ties a field name to its place in a buffer and to the check its value must pass. apply_one reads
// width for text and upper only, as a count of characters without the extra byte put_text is
// given; the other kinds have their size fixed by the kind itself.
struct field_spec {
  const char* name;
  kind k;
  std::size_t at;
  std::size_t width;  // characters of a text; for digits the two accepted, "78"
  const char* allowed = nullptr;  // characters a character field takes (null: any)
};

const field_spec store_specs[] = {
    {"name", kind::text, stores_form_at::name, 30},
    {"voice", kind::text, stores_form_at::voice, 15},
    {"mod_phone", kind::text, stores_form_at::mod_phone, 15},
    {"contact", kind::text, stores_form_at::contact, 30},
    {"port", kind::upper, stores_form_at::port, 15},
    {"connect", kind::character, stores_form_at::connect, 1},
    {"baud_rate", kind::i32, stores_form_at::baud_rate, 4},
    {"data_bits", kind::digit, stores_form_at::data_bits, 1, "78"},
    {"parity", kind::character, stores_form_at::parity, 1, "NOE"},
    {"stop_bits", kind::digit, stores_form_at::stop_bits, 1, "12"},
};
const field_spec file_list_specs[] = {{"name", kind::text, file_list_form_at::name, 25}};
const field_spec activity_specs[] = {
    {"name", kind::text, act_list_form_at::name, 20},
    {"beg_time", kind::upper, act_list_form_at::beg_time, 5},
    {"log_name", kind::text, act_list_form_at::log_name, 25},
    {"timeout", kind::i16, act_list_form_at::timeout, 2},
    {"retries", kind::i16, act_list_form_at::retries, 2},
};

// Offsets here are those of the settings record, not of a form, so this table is searched by
// apply_setting alone and specs_of does not return it.
const field_spec setup_specs[] = {
    {"port", kind::upper, setup_at::port, 15},
    {"connect", kind::character, setup_at::connect, 1},
    {"baud_rate", kind::i32, setup_at::baud_rate, 4},
    {"data_bits", kind::digit, setup_at::data_bits, 1, "78"},
    {"parity", kind::character, setup_at::parity, 1, "NOE"},
    {"stop_bits", kind::digit, setup_at::stop_bits, 1, "12"},
    {"log_name", kind::text, setup_at::log_name, 25},
    {"timeout", kind::i16, setup_at::timeout, 2},
    {"retries", kind::i16, setup_at::retries, 2},
};

std::span<const field_spec> specs_of(int table) {
  switch (table) {
    case 0: return store_specs;
    case 1: return file_list_specs;
    default: return activity_specs;
  }
}

// The index is the table number in both arrays: parse_seed derives seed_record::table from the
// position in kinds, and apply_fields looks up the row word with it. Stores have no rows, hence
// the empty first name.
const char* const kinds[] = {"store", "filelist", "activity"};
const char* const row_names[] = {"", "file", "event"};

std::vector<std::string> words_of(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Carriage return counts as a blank, so text with CR LF line ends reads the same as text with LF
// alone.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// A character value: one character, or \xNN.
bool char_value(const std::string& v, std::uint8_t& c) {
  if (v.size() == 1) {
    c = static_cast<std::uint8_t>(v[0]);
    return true;
  }
  unsigned n = 0;
  // Exactly two hex digits must follow: "\x41" gives 65, while "\x4G" is refused because the
  // conversion stops before the end.
  if (v.size() == 4 && v[0] == '\\' && v[1] == 'x' &&
      std::from_chars(v.data() + 2, v.data() + 4, n, 16).ptr == v.data() + 4) {
    c = static_cast<std::uint8_t>(n);
    return true;
  }
  return false;
}

// The whole string must be a number: "96OO" with letters stops early and is refused, as are an
// empty value, a leading "+" and a number too large for long long.
bool number(const std::string& v, long long low, long long high, long long& n) {
  const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  return r.ec == std::errc() && r.ptr == v.data() + v.size() && n >= low && n <= high;
}

std::string apply_one(const field_spec& s, const std::string& value, std::span<std::uint8_t> b) {
  switch (s.k) {
    case kind::text:
    case kind::upper: {
      // Checked here so that an overlong value is reported and not cut. A name of 30 characters
      // passes for a store and goes into a field of 31 bytes.
      if (value.size() > s.width)
        return std::string(s.name) + " is longer than " + std::to_string(s.width) + " characters";
      put_text(b, s.at, s.width + 1, s.k == kind::upper ? upper_ascii(value) : value);
      return "";
    }
    case kind::character:
    case kind::digit: {
      std::uint8_t c = 0;
      const std::string v = s.allowed ? upper_ascii(value) : value;
      if (!char_value(v, c) || (s.allowed && !std::strchr(s.allowed, c)))
        return std::string(s.name) + " takes " +
               (s.allowed ? std::string("one of ") + s.allowed : std::string("one character"));
      b[s.at] = c;
      return "";
    }
    case kind::i16:
    case kind::i32: {
      long long n = 0;
      const long long high = s.k == kind::i16 ? INT16_MAX : INT32_MAX;
      // A timeout must be at least 1, while the other numbers may be 0. With the high bound of the
      // kind, timeout takes 1 to 32767 and baud_rate 0 to 2147483647, so the casts below lose
      // nothing.
      const long long low = std::string(s.name) == "timeout" ? 1 : 0;
      if (!number(value, low, high, n))
        return std::string(s.name) + " takes a number from " + std::to_string(low) + " to " + std::to_string(high);
      if (s.k == kind::i16) put_i16(b, s.at, static_cast<std::int16_t>(n));
      else put_i32(b, s.at, static_cast<std::int32_t>(n));
      return "";
    }
  }
  return "";
}

// An id of at most five characters, in capitals ("-": none).
bool id_value(const std::string& w, std::string& id) {
  // The id is set even when it is too long, so callers must look at the result before using it.
  // "-" passes as an empty id, which parse_seed refuses for a record but an event row accepts.
  id = w == "-" ? "" : upper_ascii(w);
  return id.size() <= 5;
}

// Writes one row, numbered from 0, at the start of the rows plus row times the row size. The limit
// on rows comes first, since that offset would otherwise run past the row area.
std::string apply_row(int table, const std::vector<std::string>& w, int row, std::span<std::uint8_t> b) {
  if (row >= region_rows) return "more than " + std::to_string(region_rows) + " rows";
  if (table == 1) {
    namespace F = file_list_form_at;
    if (w.empty() || w.size() > 3) return "file takes a hub name, a store name and a required flag";
    // An absent store name and "-" are both stored as empty, so "PRICES.DAT - Y" can give the flag
    // without a store name. Words are split at blanks, so a file name cannot contain one.
    std::string second = w.size() > 1 && w[1] != "-" ? w[1] : "";
    if (w[0].size() > 25 || second.size() > 25) return "a file name is longer than 25 characters";
    std::uint8_t flag = 0;
    if (w.size() > 2 && !char_value(upper_ascii(w[2]), flag)) return "the required flag is one character";
    const std::size_t at = F::rows + static_cast<std::size_t>(row) * F::row_size;
    put_text(b, at + F::first_name, 26, w[0]);
    put_text(b, at + F::second_name, 26, second);
    b[at + F::required] = flag;
    return "";
  }
  namespace A = act_list_form_at;
  if (w.size() != 3) return "event takes a store id, a send list and a receive list (\"-\": none)";
  std::string ids[3];
  for (int i = 0; i < 3; ++i)
    if (!id_value(w[static_cast<std::size_t>(i)], ids[i])) return "an id is longer than 5 characters";
  const std::size_t at = A::rows + static_cast<std::size_t>(row) * A::row_size;
  // The store id is normalized just as parse_seed does for a store record, so that an event
  // written with "7" refers to store "007".
  put_text(b, at + A::store_id, 6, normalize_id(ids[0]));
  put_text(b, at + A::send_id, 6, ids[1]);
  put_text(b, at + A::recv_id, 6, ids[2]);
  return "";
}

}  // namespace

std::string char_text(std::uint8_t c) {
  // A space is written as \x20 too, because a bare one would be lost when parse_seed trims the
  // line or splits a row into words.
  if (c > ' ' && c < 127) return std::string(1, static_cast<char>(c));
  char t[8];
  std::snprintf(t, sizeof t, "\\x%02X", c);
  return t;
}

std::string apply_setting(const std::string& name, const std::string& value, std::span<std::uint8_t> setup) {
  for (const field_spec& s : setup_specs)
    if (name == s.name) return apply_one(s, value, setup);
  return "the settings have no field \"" + name + "\"";
}

// Fields are applied in the order of the text, so a plain field given twice ends with the later
// value. The first fault stops the work, with the fields before it already in the buffer.
std::string apply_fields(const seed_record& r, std::span<std::uint8_t> b) {
  int row = 0;
  bool rows_given = false;
  for (const seed_field& f : r.fields) {
    std::string failed;
    if (r.table != 0 && f.name == row_names[r.table]) {
      if (!rows_given) {
        // The rows given replace the record's rows.
        const std::size_t first = r.table == 1 ? file_list_form_at::rows : act_list_form_at::rows;
        // Clears up to the end of the span, so the caller must pass exactly one form's buffer.
        // This happens at the first row line only; three "file" lines then fill rows 0, 1 and 2.
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(first), b.end(), 0);
        rows_given = true;
      }
      failed = apply_row(r.table, words_of(f.value), row++, b);
    } else {
      const auto specs = specs_of(r.table);
      const auto s = std::find_if(specs.begin(), specs.end(), [&](const field_spec& x) { return f.name == x.name; });
      failed = s == specs.end() ? "a " + std::string(kinds[r.table]) + " has no field \"" + f.name + "\""
                                : apply_one(*s, f.value, b);
    }
    if (!failed.empty()) return "line " + std::to_string(f.line) + ": " + failed;
  }
  return "";
}

seed_text parse_seed(const std::string& text) {
  seed_text out;
  std::istringstream in(text);
  std::string line;
  // Counts every line, blank lines and comments included, so that the numbers in messages match
  // the text in an editor.
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string t = trim(line);
    // "#" starts a comment only at the head of a line; within a value, as in "MSG.#", it is kept.
    if (t.empty() || t[0] == '#') continue;
    const std::size_t gap = t.find_first_of(" \t");
    const std::string word = t.substr(0, gap), value = gap == std::string::npos ? "" : trim(t.substr(gap));
    const auto k = std::find(std::begin(kinds), std::end(kinds), word);
    if (k != std::end(kinds)) {
      seed_record r;
      r.table = static_cast<int>(k - std::begin(kinds));
      r.line = n;
      // Blanks are looked for separately because the length check would let an id such as "1 2"
      // through.
      if (!id_value(value, r.id) || r.id.empty() || value.find_first_of(" \t") != std::string::npos) {
        out.error = "line " + std::to_string(n) + ": a " + word + " needs an id of 1 to 5 characters";
        return out;
      }
      if (r.table == 0) r.id = normalize_id(r.id);
      out.records.push_back(r);
      continue;
    }
    if (out.records.empty()) {
      out.error = "line " + std::to_string(n) + ": \"" + word + "\" comes before any store, filelist or activity";
      return out;
    }
    // Field names are not looked up yet; the line number is kept so that apply_fields can name the
    // line at fault.
    out.records.back().fields.push_back({word, value, n});
  }
  // Every value is checked now, so that a fault is found before anything is saved.
  std::vector<std::uint8_t> scratch(form_size::file_list);
  // Starting from zeros instead of the record on file does not change the verdict, as the checks
  // depend only on the values and the row count. The buffer is cut to the size of the record's
  // form, because clearing the rows runs to the end of the span.
  for (const seed_record& r : out.records) {
    std::fill(scratch.begin(), scratch.end(), 0);
    const std::size_t size = r.table == 0 ? form_size::stores : r.table == 1 ? form_size::file_list : form_size::act_list;
    std::string failed = apply_fields(r, std::span<std::uint8_t>(scratch).first(size));
    if (!failed.empty()) {
      out.error = failed;
      return out;
    }
  }
  return out;
}

}  // namespace qv::qvdb
