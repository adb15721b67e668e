// qvdb's printing of a table in id order: stores, file lists and activities in the seed text
// (seed_text.h), so that a dump reads back with "qvdb seed"; last-poll results as their key
// and fields.
#pragma once

#include <cstdio>

namespace qv::qvdb {

// Prints every record of an open table. 0, or kDbFailed when stepping failed (shown).
int dump_table(int table, std::FILE* out);

}  // namespace qv::qvdb
