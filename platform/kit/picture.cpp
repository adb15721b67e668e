/*
 * Splits a field picture into literal columns and input positions, and moves values between the
 * two forms. layout_picture builds the layout once, and merge_picture and strip_picture both
 * follow its list of input columns, so character i of a value belongs to input position i.
 * accept_char judges a single typed character by the placeholder that the layout keeps for its
 * position.
 */
#include "platform/kit/picture.h"

#include <cctype>

namespace qv::kit {

namespace {
bool is_placeholder(char c) {
  switch (c) {
    case 'X': case '!': case 'A': case 'U': case 'N': case '9': case '#': case 'Y': return true;
    default: return false;
  }
}
}  // namespace

// "(999) 99" gives 8 shown columns with inputs at 1, 2, 3, 6 and 7. The inputs and kinds grow
// together and stay the same length.
picture_layout layout_picture(std::string_view picture, int length_if_empty) {
  picture_layout p;
  if (picture.empty()) {
    for (int i = 0; i < length_if_empty; ++i) {
      p.shown.push_back(' ');
      p.inputs.push_back(i);
      p.kinds.push_back('X');
    }
    return p;
  }
  for (std::size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    // A backslash at the very end has nothing to protect and is shown as a literal.
    if (c == '\\' && i + 1 < picture.size()) {
      p.shown.push_back(picture[++i]);
    } else if (is_placeholder(c)) {
      p.inputs.push_back(static_cast<int>(p.shown.size()));
      p.kinds.push_back(c);
      p.shown.push_back(' ');
    } else {
      p.shown.push_back(c);
    }
  }
  return p;
}

std::optional<char> accept_char(char kind, char ch) {
  unsigned char u = static_cast<unsigned char>(ch);
  if (ch == ' ') return ch;
  // Codes from 128 up count as letters, so accented characters pass whatever the locale says about
  // them.
  bool letter = std::isalpha(u) != 0 || u >= 128;
  bool digit = std::isdigit(u) != 0;
  switch (kind) {
    case 'X': return ch;
    case '!': return static_cast<char>(std::toupper(u));
    case 'A': if (letter) return ch; break;
    case 'U': if (letter) return static_cast<char>(std::toupper(u)); break;
    case 'N': if (letter || digit) return ch; break;
    case '9': if (digit) return ch; break;
    case '#': if (digit || ch == '+' || ch == '-' || ch == '.') return ch; break;
    case 'Y': {
      char up = static_cast<char>(std::toupper(u));
      if (up == 'Y' || up == 'N') return up;
      break;
    }
    default: break;
  }
  return std::nullopt;
}

// In the layout of "(999) 99", the value "12345" gives "(123) 45", and "12" with fill "_" gives
// "(12_) __". Characters beyond the last input position are dropped.
std::string merge_picture(const picture_layout& p, std::string_view value, char fill) {
  std::string out = p.shown;
  for (std::size_t i = 0; i < p.inputs.size(); ++i) {
    char c = i < value.size() ? value[i] : fill;
    if (c == ' ' && i >= value.size()) c = fill;
    out[static_cast<std::size_t>(p.inputs[i])] = c;
  }
  return out;
}

// Undoes merge_picture: "(123) 45" gives "12345". Input columns past the end of the text are left
// out, so the result can be shorter than the list of inputs.
std::string strip_picture(const picture_layout& p, std::string_view shown) {
  std::string out;
  for (int col : p.inputs)
    if (static_cast<std::size_t>(col) < shown.size()) out.push_back(shown[static_cast<std::size_t>(col)]);
  return out;
}

}  // namespace qv::kit
