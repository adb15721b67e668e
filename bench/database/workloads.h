// db_bench: the seeded workloads, the same for every engine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/database/peer.h"

namespace qv::bench {

struct plan {
  std::vector<std::uint32_t> sizes;  // store loads
  std::uint32_t finds, lists, list_updates, lp_keys, upserts;
};

// The i-th store: its id (5 characters), and its record (a serial of 10 characters, unique
// per store, at kStoreSerialAt); a version above 0 changes the name.
std::string store_id(std::uint32_t i);
bytes store_bytes(std::uint32_t i, int version = 0);

plan quick_plan();
plan full_plan();

// Every input of every workload, made before the first one runs, so that the engines see the
// same bytes and the memory they take can be told from the memory the inputs take.
struct inputs {
  struct load {
    std::string name;
    std::vector<bytes> recs;
  };
  std::vector<load> loads;
  std::uint32_t n_last = 0;  // stores in the largest load, on which the other store workloads run
  std::vector<std::string> find_ids;
  std::vector<std::uint32_t> half;
  std::vector<bytes> back;
  std::vector<bytes> lists;                        // one record per file list
  std::vector<std::pair<std::uint32_t, int>> ups;  // which list, which version
  std::vector<bytes> upserts;
};

inputs make_inputs(const plan& pl);

struct result {
  std::string workload;
  double ops_per_s;      // by the wall clock
  double ops_per_cpu_s;  // by the process's user and system time
};

// Runs every workload on one engine, each in fresh folders under root.
std::vector<result> run_all(peer& p, inputs& in, const fs::path& root);

}  // namespace qv::bench
