/*
 * Turns one script line, a two-letter code followed by name=value fields, into a prepared request
 * in the client's memory without issuing it. The line is first split completely into fields, then
 * the client is reset and each field is written at its place, mostly through a table of digit
 * fields. The parts of a text block are collected on the way and written together at the end,
 * since the width may depend on the lines. Errors come back as text starting with "?", and an
 * empty string means the request is ready.
 */
#include "screenres/client/request_script.h"

#include <algorithm>
#include <vector>

#include "screenres/request_block.h"

namespace qv::ksc {

namespace {

struct Field {
  std::string name, value;
};

// The fields after the code; false and the reason on a field without "=".
bool split_fields(std::string_view line, std::vector<Field>& out, std::string& error) {
  std::size_t at = 0;
  auto skip_blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  // Blanks are skipped before each test, so trailing blanks end the loop instead of starting an
  // empty field.
  while (skip_blanks(), at < line.size()) {
    const std::size_t eq = line.find('=', at), blank = line.find_first_of(" \t", at);
    // A blank before the next "=" means the current word has no value: in "row col=05" the word
    // "row" is reported, not taken as a field named "row col".
    if (eq == std::string_view::npos || (blank != std::string_view::npos && blank < eq)) {
      error = "? a field is name=value: " + std::string(line.substr(at, blank - at));
      return false;
    }
    Field f{std::string(line.substr(at, eq - at)), {}};
    at = eq + 1;
    if (at < line.size() && line[at] == '"') {
      // Quotes let a value hold blanks. There is no escape for a quote inside, and without a
      // closing quote the value runs to the end of the line.
      const std::size_t close = line.find('"', at + 1);
      f.value = std::string(line.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1));
      at = close == std::string_view::npos ? line.size() : close + 1;
    } else if (f.name == "text") {
      // An unquoted text takes the whole rest of the line, even what looks like further fields, so
      // it has to come last: text=HELLO row=02 sets no row.
      f.value = std::string(line.substr(at));
      at = line.size();
    } else {
      const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
      f.value = std::string(line.substr(at, end - at));
      at = end;
    }
    out.push_back(std::move(f));
  }
  return true;
}

// Empty parts are kept, so "a||b" gives three parts and an empty string gives one empty part. This
// keeps later parts at their positions.
std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t to = s.find(by, from);
    parts.push_back(s.substr(from, to == std::string::npos ? std::string::npos : to - from));
    if (to == std::string::npos) return parts;
    from = to + 1;
  }
}

bool all_digits(std::string_view v) {
  return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
}

// A number of at most five digits' worth; 0 for anything else.
int small_number(const std::string& v) {
  if (!all_digits(v)) return 0;
  int n = 0;
  // The cap is applied at each digit, so the value before it never exceeds 999999 and a long run
  // of digits cannot overflow.
  for (char c : v) n = std::min(n * 10 + (c - '0'), 99999);
  return n;
}

// A number of `width` digits (its lowest ones), or the characters as they stand.
std::string digit_field(const std::string& v, int width) {
  const auto w = static_cast<std::size_t>(width);
  // At width 2, "5" becomes "05", "123" becomes "23" and "A" becomes "A ". Non-digits pass through
  // so that a script can send a malformed field on purpose.
  if (!all_digits(v)) return (v + std::string(w, ' ')).substr(0, w);
  std::string padded = std::string(w, '0') + v;
  return padded.substr(padded.size() - w);
}

enum class Block { p1, p2 };
struct DigitField {
  const char* name;
  Block block;
  std::uint16_t at;
  int width;
};
// Some names share bytes under different meanings: "low" starts where "row" does but is three
// digits wide, and "dr" and "high" are the same field. If a line gives both, the later one
// overwrites the earlier.
constexpr DigitField digit_fields[] = {
    {"row", Block::p1, p1::row, 2},        {"col", Block::p1, p1::column, 2},     {"len", Block::p1, p1::length, 2},
    {"sub", Block::p1, p1::sub_code, 2},   {"dr", Block::p1, 7, 3},               {"dc", Block::p1, 11, 3},
    {"from", Block::p1, p1::text + 1, 4},  {"to", Block::p1, p1::text + 6, 4},    {"low", Block::p1, p1::row, 3},
    {"high", Block::p1, 7, 3},             {"date", Block::p1, p1::default_date, 6}, {"top", Block::p2, p2::top, 2},
    {"bottom", Block::p2, p2::bottom, 2},  {"left", Block::p2, p2::left, 2},      {"right", Block::p2, p2::right, 2},
    {"stretch", Block::p2, p2::stretch, 2}, {"bcol", Block::p2, p2::border_colour, 5},
    {"wcol", Block::p2, p2::window_colour, 5}, {"tcol", Block::p2, p2::text_colour, 5},
};

bool set_field(KscClient& c, const Field& f, std::string& error) {
  for (const DigitField& d : digit_fields)
    if (f.name == d.name) {
      const std::string v = digit_field(f.value, d.width);
      if (d.block == Block::p1) c.chars(d.at, v);
      else c.control_chars(d.at, v);
      return true;
    }
  // An empty value counts as a blank, so single-character fields can be cleared with, for example,
  // type="".
  const char first = f.value.empty() ? ' ' : f.value[0];
  if (f.name == "sel") c.selector(first);
  else if (f.name == "type") c.chars(p1::field_type, std::string(1, first));
  else if (f.name == "opt") c.chars(p1::field_option, std::string(1, first));
  else if (f.name == "text") c.text(f.value);
  else if (f.name == "keys") c.chars(p1::text + 1, (f.value + "   ").substr(0, 3));
  else if (f.name == "ik") c.chars(p1::length, (f.value + "  ").substr(0, 2));
  else if (f.name == "dmkey" || f.name == "kclass") c.chars(p1::column, std::string(1, first));
  else if (f.name == "cnkey") c.chars(p1::key_option, std::string(1, first));
  else if (f.name == "alpha") c.chars(p1::alpha_value, (f.value + std::string(80, ' ')).substr(0, 80));
  else if (f.name == "num") c.chars(p1::numeric_value, f.value.substr(0, 17));
  else if (f.name == "sign") c.chars(p1::sign, std::string(1, first));
  else if (f.name == "ans") c.chars(p1::answer, std::string(1, first));
  else if (f.name == "raw") c.chars(p1::numeric_value, std::string{'Z', static_cast<char>(small_number(f.value) & 0xFF)});
  else if (f.name == "redisplay") c.control_chars(p2::redisplay, std::string(1, first));
  else if (f.name == "title") c.title(f.value);
  else if (f.name == "noborder") c.control_chars(p2::no_border, std::string(1, first));
  else if (f.name == "margins" || f.name == "borders") {
    const bool margins = f.name == "margins";
    const std::vector<std::string> parts = split(f.value, ',');
    // Takes up to four margins of two digits or nine border characters of three, ignoring extras.
    // The third border value goes to offset 6 of its table; an empty part writes blanks there.
    for (std::size_t i = 0; i < parts.size() && i < (margins ? 4u : 9u); ++i)
      c.control_chars(static_cast<std::uint16_t>((margins ? p2::margins : p2::border_chars) + (margins ? 2 : 3) * i),
                      digit_field(parts[i], margins ? 2 : 3));
  } else {
    error = "? unknown field " + f.name;
    return false;
  }
  return true;
}

}  // namespace

std::string prepare_request(KscClient& client, std::string_view line) {
  const std::size_t code_end = std::min(line.find_first_of(" \t"), line.size());
  const std::string_view code = line.substr(0, code_end);
  if (code.size() != 2) return "? a request code has two letters: " + std::string(code);
  std::vector<Field> fields;
  std::string error;
  // Splitting comes before the reset, so a malformed line leaves the previous request untouched.
  // An unknown field is found only later, when the new request is partly written, so the caller
  // must not issue it after an error.
  if (!split_fields(line.substr(code_end), fields, error)) return error;
  client.reset();
  client.code(code);
  std::vector<int> block;
  std::vector<std::string> lines;
  for (const Field& f : fields) {
    if (f.name == "block") {
      for (const std::string& part : split(f.value, ',')) block.push_back(small_number(part));
    } else if (f.name == "lines") {
      lines = split(f.value, '|');
    } else if (!set_field(client, f, error)) {
      return error;
    }
  }
  // The reset does not clear the data area, so a request without these fields leaves an earlier
  // text block in place.
  if (!block.empty() || !lines.empty()) {
    // Missing numbers become 0 and extras are dropped. With block=16,45 and lines="ab|abcd" the
    // width is 0, so the longest line sets it to 4.
    block.resize(5, 0);
    int width = block[2];
    if (width == 0)
      for (const std::string& l : lines) width = std::max(width, static_cast<int>(l.size()));
    client.text_block(block[0], block[1], width, block[3], block[4], lines);
  }
  return {};
}

}  // namespace qv::ksc
