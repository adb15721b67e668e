// Values of fields in record buffers: little-endian integers, 8-byte reals, zero-ended texts.
#include "platform/kit/field_value.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"

namespace qv::kit {

std::string rtrim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

namespace {

std::string trim(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return rtrim(s.substr(a));
}

// A blank text counts as 0. Otherwise the whole trimmed text must be one number that fits a long:
// "12" passes, "12a" and "1 2" fail, and out is untouched on failure.
bool parse_long(std::string_view v, long& out) {
  std::string t = trim(v);
  if (t.empty()) {
    out = 0;
    return true;
  }
  // strtol sets errno on overflow but does not clear it, so an old error would look like a failure
  // here.
  errno = 0;
  char* end = nullptr;
  long x = std::strtol(t.c_str(), &end, 10);
  if (errno != 0 || end == t.c_str() || *end != 0) return false;
  out = x;
  return true;
}

bool parse_real(std::string_view v, double& out) {
  std::string t = trim(v);
  if (t.empty()) {
    out = 0;
    return true;
  }
  char* end = nullptr;
  double x = std::strtod(t.c_str(), &end);
  // isfinite refuses the texts inf and nan, which strtod accepts, and an overflow such as 1e999.
  if (end == t.c_str() || *end != 0 || !std::isfinite(x)) return false;
  out = x;
  return true;
}

std::string default_date_picture(const item& f) { return f.format.empty() ? "MM/DD/YY" : f.format; }
std::string default_time_picture(const item& f) { return f.format.empty() ? "HH:MM:SS" : f.format; }

// The shown text of a date or time value, and back, through the field's picture.
std::string shown_from_value(const item& f, std::string_view value) {
  return merge_picture(field_layout(f), value, ' ');
}

bool to_number(const item& f, std::string_view value, double& out) {
  switch (f.type) {
    case ft_int: case ft_long: case ft_byte: {
      long v;
      if (!parse_long(value, v)) return false;
      out = static_cast<double>(v);
      return true;
    }
    case ft_real: return parse_real(value, out);
    // A blank date or time is 0. Anything else gets the picture's fixed characters back first,
    // since value holds just the input positions while the parsers read the shown form.
    case ft_date: case ft_time:
      if (trim(value).empty()) {
        out = 0;
        return true;
      }
      return date_time_value(f, shown_from_value(f, value), out);
    default: return false;
  }
}

}  // namespace

// Both results are packed so that comparing the numbers compares the dates or times: 15 March 2024
// is 20240315, and 13:05:09 is 13 * 3600 + 5 * 60 + 9 = 47109.
bool date_time_value(const item& f, std::string_view shown, double& out) {
  int a, b, c;
  if (f.type == ft_date) {
    if (!date_parse(shown, default_date_picture(f), a, b, c)) return false;
    out = a * 10000.0 + b * 100 + c;
    return true;
  }
  if (f.type == ft_time) {
    if (!time_parse(shown, default_time_picture(f), a, b, c)) return false;
    out = a * 3600.0 + b * 60 + c;
    return true;
  }
  return false;
}

std::size_t value_size(const item& f) {
  // Each line takes one byte beyond its width: 5 lines of 40 make 5 * 41 = 205 bytes.
  if (f.kind == item_kind::textarea) return static_cast<std::size_t>(f.text_lines) * static_cast<std::size_t>(f.line_width + 1);
  switch (f.type) {
    case ft_text: return static_cast<std::size_t>(f.length) + 1;
    case ft_char: case ft_byte: case ft_option: return 1;
    case ft_int: return 2;
    case ft_long: case ft_date: case ft_time: return 4;
    case ft_real: return 8;
    default: return 0;
  }
}

picture_layout field_layout(const item& f) {
  if (f.type == ft_option) return layout_picture("X", 1);
  int n = f.length > 0 ? f.length : 1;
  // A char has one position whatever its length, and a byte four, enough for -128. The rest use
  // the field's length.
  return layout_picture(f.picture, f.type == ft_char || f.type == ft_byte ? (f.type == ft_char ? 1 : 4) : n);
}

// The result goes to snprintf with exactly one argument, so a format that would read more, or read
// another type, falls back to the default. For an integer field %05d becomes %05ld.
std::string number_format(const item& f) {
  bool real = f.type == ft_real;
  std::string def = real ? "%.2f" : "%ld";
  const std::string& fmt = f.format;
  if (fmt.empty()) return def;
  // Exactly one conversion: % [flags] [width] [.precision] [l] conversion, the rest literal.
  std::size_t pct = fmt.find('%');
  if (pct == std::string::npos) return def;
  std::size_t i = pct + 1;
  while (i < fmt.size() && std::strchr("-+ 0#", fmt[i])) ++i;
  while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) ++i;
  if (i < fmt.size() && fmt[i] == '.') {
    ++i;
    while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) ++i;
  }
  std::string spec = fmt.substr(pct, i - pct);
  bool has_l = i < fmt.size() && fmt[i] == 'l';
  if (has_l) ++i;
  if (i >= fmt.size()) return def;
  char conv = fmt[i];
  std::string rest = fmt.substr(i + 1);
  // A second percent sign could ask for an argument that is not passed. This refuses a doubled one
  // too, so a format cannot show a literal percent.
  if (rest.find('%') != std::string::npos || fmt.substr(0, pct).find('%') != std::string::npos) return def;
  if (spec.size() > 8) return def;
  if (real) {
    if (!std::strchr("feEgG", conv) || has_l) return def;
    return fmt.substr(0, pct) + spec + conv + rest;
  }
  if (!std::strchr("dixXou", conv)) return def;
  // stored_value passes a long, so the l is put in whether or not the format had it; one already
  // there was stepped over above.
  return fmt.substr(0, pct) + spec + "l" + conv + rest;
}

// Finds the live bytes of a value, so writing to the span changes the store itself. row counts
// just for a field in a region. With the region at 10, rows of 25 bytes and the cell at 4, row 2
// lies at 10 + 2 * 25 + 4 = 64.
std::span<std::uint8_t> place_of(item& f, int row) {
  form* frm = f.owner;
  if (!frm) return {};
  std::span<std::uint8_t> store = f.in_record ? frm->record() : std::span<std::uint8_t>(frm->private_store);
  std::size_t at = f.offset;
  if (f.region) {
    item& rg = *f.region;
    if (row < 0 || row >= rg.row_count) return {};
    // The region's own flag decides which store its cells are in; the cell's flag is not asked.
    store = rg.in_record ? frm->record() : std::span<std::uint8_t>(frm->private_store);
    at = rg.offset + static_cast<std::size_t>(row) * rg.row_size + f.offset;
  }
  std::size_t n = value_size(f);
  // A store shorter than the layout needs gives no place instead of an access past its end.
  if (at + n > store.size()) return {};
  return store.subspan(at, n);
}

std::string stored_value(item& f, int row) {
  std::span<std::uint8_t> p = place_of(f, row);
  if (p.empty()) return {};
  char buf[64];
  switch (f.type) {
    case ft_text: {
      std::size_t n = 0;
      while (n < p.size() - 1 && p[n] != 0) ++n;
      return std::string(reinterpret_cast<const char*>(p.data()), n);
    }
    case ft_char: case ft_option: return p[0] ? std::string(1, static_cast<char>(p[0])) : std::string();
    case ft_byte: return std::to_string(static_cast<std::int8_t>(p[0]));
    case ft_int: return std::to_string(get_i16(p, 0));
    case ft_long: {
      std::snprintf(buf, sizeof buf, number_format(f).c_str(), static_cast<long>(get_i32(p, 0)));
      return buf;
    }
    case ft_real: {
      std::uint64_t bits = static_cast<std::uint64_t>(get_u32(p, 0)) | static_cast<std::uint64_t>(get_u32(p, 4)) << 32;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      std::snprintf(buf, sizeof buf, number_format(f).c_str(), d);
      return buf;
    }
    case ft_date: {
      std::int32_t v = get_i32(p, 0);
      // Zero is the blank date. Otherwise the packing is undone: 20240315 / 10000 is 2024, / 100 %
      // 100 is 3, % 100 is 15.
      if (v == 0) return {};
      std::string shown = date_format(default_date_picture(f), v / 10000, v / 100 % 100, v % 100);
      return strip_picture(field_layout(f), shown);
    }
    case ft_time: {
      std::int32_t v = get_i32(p, 0);
      std::string shown = time_format(default_time_picture(f), v / 3600 % 24, v / 60 % 60, v % 60);
      return strip_picture(field_layout(f), shown);
    }
    default: return {};
  }
}

std::string check_value(const item& f, std::string_view value) {
  if (f.kind == item_kind::textarea || f.type == ft_text || f.type == ft_char || f.type == ft_option) {
    if (f.range.set && !f.range.numeric) {
      // These bounds compare character by character, so "10" comes before "9" in a text range.
      std::string v = rtrim(value);
      if (v < f.range.lo_text || v > f.range.hi_text) return "Value must be from " + f.range.lo_text + " to " + f.range.hi_text;
    }
    return {};
  }
  double v;
  // A blank text passes as 0 and then has to meet the range like another number, so a range from 1
  // refuses it.
  if (!to_number(f, value, v)) {
    if (f.type == ft_date) return "Not a valid date";
    if (f.type == ft_time) return "Not a valid time";
    return "Not a valid number";
  }
  if (f.type == ft_int && (v < -32768 || v > 32767)) return "Number must be from -32768 to 32767";
  if (f.type == ft_byte && (v < -128 || v > 127)) return "Number must be from -128 to 127";
  if (f.type == ft_long && (v < -2147483648.0 || v > 2147483647.0)) return "Number is too large";
  if (f.range.set && f.range.numeric && (v < f.range.lo || v > f.range.hi))
    return "Value must be from " + f.range.lo_text + " to " + f.range.hi_text;
  return {};
}

// Checks the type's limits but not the field's range, which is check_value's part. On failure the
// bytes are as they were and changed is false.
bool store_value(item& f, int row, std::string_view value, bool& changed) {
  std::span<std::uint8_t> p = place_of(f, row);
  changed = false;
  if (p.empty()) return false;
  std::vector<std::uint8_t> before(p.begin(), p.end());
  switch (f.type) {
    case ft_text: {
      std::string v = rtrim(value);
      std::size_t n = std::min(v.size(), p.size() - 1);
      // Clearing first wipes what a longer old text would leave behind, and n stops one short so
      // that a closing zero remains. v is a copy, so value may point into these very bytes.
      std::fill(p.begin(), p.end(), 0);
      std::memcpy(p.data(), v.data(), n);
      break;
    }
    case ft_char: case ft_option: p[0] = value.empty() ? ' ' : static_cast<std::uint8_t>(value[0]); break;
    default: {
      double v;
      if (!to_number(f, value, v)) return false;
      switch (f.type) {
        case ft_byte:
          // Tested before the cast, as converting a double outside the target's range is
          // undefined.
          if (v < -128 || v > 127) return false;
          p[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
          break;
        case ft_int:
          if (v < -32768 || v > 32767) return false;
          put_i16(p, 0, static_cast<std::int16_t>(v));
          break;
        case ft_long: case ft_date: case ft_time:
          if (v < -2147483648.0 || v > 2147483647.0) return false;
          put_i32(p, 0, static_cast<std::int32_t>(v));
          break;
        case ft_real: {
          std::uint64_t bits;
          std::memcpy(&bits, &v, sizeof bits);
          put_u32(p, 0, static_cast<std::uint32_t>(bits));
          put_u32(p, 4, static_cast<std::uint32_t>(bits >> 32));
          break;
        }
        default: return false;
      }
    }
  }
  changed = !std::equal(before.begin(), before.end(), p.begin());
  return true;
}

}  // namespace qv::kit
