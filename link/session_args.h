// Splitting a received message text into its words.
#pragma once

#include <cstddef>
#include <span>

namespace qv {

// Splits the NUL-ended `text` in place at blanks (20h only). A token that starts with a double
// quote runs to the next double quote instead, without the quotes; a quote as the text's last
// character gives no token, and a quote inside a token means nothing. The first tokens.size()
// tokens are stored; the result counts every token of the text, so a result above
// tokens.size() says that some were not stored.
std::size_t split_args(char* text, std::span<char*> tokens);

}  // namespace qv
