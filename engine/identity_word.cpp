/*
 * Looks the word up afresh at each call; a wrong length or one character outside A to Z gives the
 * whole default.
 */
#include "engine/identity_word.h"

#include <cstdlib>
#include <string_view>

namespace qv::engine {

std::string identity_word() {
  const char* set = std::getenv(identity_word_variable);
  if (set == nullptr) return identity_word_default;
  const std::string_view word(set);
  if (word.size() != 8) return identity_word_default;
  for (char c : word)
    if (c < 'A' || c > 'Z') return identity_word_default;
  return std::string(word);
}

}  // namespace qv::engine
