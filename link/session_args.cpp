/*
 * Cuts a text into words by writing NULs over the delimiters, so stored tokens point into the
 * caller's text and last only as long as it.
 */
#include "link/session_args.h"

namespace qv {

std::size_t split_args(char* text, std::span<char*> tokens) {
  std::size_t count = 0;
  char* p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    char ends = ' ';
    if (*p == '"') {
      ++p;
      if (*p == '\0') break;
      ends = '"';
    }
    char* start = p;
    while (*p != '\0' && *p != ends) ++p;
    if (count < tokens.size()) tokens[count] = start;
    ++count;
    if (*p == '\0') break;
    *p++ = '\0';
  }
  return count;
}

}  // namespace qv
