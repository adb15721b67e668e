// The records the database benchmarks work with, in the polling tables' layouts, made from a
// number so that every run and every engine sees the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "bench/database/peer.h"

namespace qv::bench {

// The i-th store: its id (5 characters; ids of numbers beyond a load serve as misses), and its
// record, whose serial (10 characters at kStoreSerialAt) is unique per store; a version above
// 0 changes the name.
std::string store_id(std::uint32_t i);
bytes store_bytes(std::uint32_t i, int version = 0);
// The i-th file list (9232 bytes, id of store i) in a given version.
bytes list_bytes(std::uint32_t i, int version);
// The i-th last-poll record (103 bytes; key of 10 characters) in a given version.
std::string lp_key(std::uint32_t i);
bytes lp_bytes(std::uint32_t i, std::uint32_t version);

}  // namespace qv::bench
