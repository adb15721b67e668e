// Field pictures: the template through which a field is shown and typed.
//
// Each character of a picture is one column of the field. These stand for an input position:
// X any character, ! any character upper-cased, A a letter, U a letter upper-cased, N a
// letter or digit, 9 a digit, # a digit, sign, point or blank, Y the letter Y or N
// (upper-cased). Every other character is a literal shown as it is and skipped by the
// cursor; a backslash makes the character after it a literal. A blank may be typed at any
// input position. An empty picture stands for as many X as the field is long.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::kit {

struct picture_layout {
  std::string shown;          // the columns: literals, and a blank at each input position
  std::vector<int> inputs;    // the column of each input position
  std::string kinds;          // the placeholder of each input position
};

picture_layout layout_picture(std::string_view picture, int length_if_empty);
// The character to keep when `ch` is typed at an input position of kind `kind`, or nothing
// when the position does not take it.
std::optional<char> accept_char(char kind, char ch);
// The shown columns of a value (one character per input position; missing ones `fill`).
std::string merge_picture(const picture_layout& p, std::string_view value, char fill);
// The characters at the input positions of a shown text.
std::string strip_picture(const picture_layout& p, std::string_view shown);

}  // namespace qv::kit
