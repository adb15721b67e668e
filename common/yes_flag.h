// The yes test of a yes/no flag character. Every yes/no flag of the polling program (in its
// records, its engine and its forms) is read through it, so a blank or zero flag is always no.
#pragma once

namespace qv {

// 1 when `c` is set and is neither "N" nor "n", else 0.
constexpr int is_yes(char c) { return c != '\0' && c != 'N' && c != 'n' ? 1 : 0; }

}  // namespace qv
