// The identity word: the word of 8 capital letters with which a store answers "who", and which
// the hub asks for before it moves any file. Hub and store read it from the same setting.
#pragma once

#include <string>

namespace qv::engine {

inline constexpr const char* identity_word_default = "QUORVANE";
// The environment variable that overrides the default at both ends.
inline constexpr const char* identity_word_variable = "QV_IDENTITY";

// The value of QV_IDENTITY when it is 8 capital letters A to Z, else the default.
std::string identity_word();

}  // namespace qv::engine
