/*
 * Picks a colour code by the first rule that fits, so the order of the tests matters. For the
 * field types and SL, a video mode other than 3 replaces the lookup with a fixed mono code.
 */
#include "screenres/text_colour.h"

#include "screenres/colours.h"
#include "screenres/request_codes.h"

namespace qv::ksc {

namespace {

constexpr std::uint8_t mono_reverse = 187, mono_bright = 188, mono_normal = 189;

// The colour text of field type "1".."5", as start-up chose them for the adapter.
std::string type_colour(const Resident& r, char type) {
  // Type '3' starts at offset 10, five characters for each type before it.
  return r.text(data::type_colours).substr(static_cast<std::size_t>(type - '1') * 5, 5);
}

}  // namespace

std::uint8_t text_colour(const Resident& r, const Request& q) {
  if (q.p1.ch(p1::numeric_value) == 'Z') return q.p1.byte(p1::numeric_value + 1);
  const char type = q.p1.ch(p1::field_type), option = q.p1.ch(p1::field_option);
  const bool mono = r.u8(data::video_mode) != 3;
  const int k = q.colour_class;
  if (type == 'R') return mono ? mono_reverse : colour_lookup(r, "99999", k, 6);
  // Must come before the plain 'H' test, which would match as well.
  if (type == 'H' && option == 'M') return mono ? mono_reverse : colour_lookup(r, "99999", 8, 1);
  if (type == 'H') return mono ? mono_bright : colour_lookup(r, "99999", k, 8);
  if (type >= '1' && type <= '5') {
    // Type 4 is normal, and so is type 2 in colour class 0; the others are bright.
    if (mono) return type == '4' || (type == '2' && k == 0) ? mono_normal : mono_bright;
    return colour_lookup(r, type_colour(r, type), k, 12);
  }
  if (q.request_number == request::SL) return mono ? mono_bright : colour_lookup(r, "00030", k, 12);
  return colour_lookup(r, colour_field(q, p2::text_colour), k, 12);
}

}  // namespace qv::ksc
