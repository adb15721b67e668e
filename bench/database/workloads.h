// db_bench: the seeded workloads, the same for every engine.
#pragma once

#include <array>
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
  std::vector<std::uint32_t> find_at;     // where the store found lies in the last load; kMiss
  std::vector<std::uint32_t> at_in_last;  // per store, its place in the last load
  std::vector<std::uint32_t> half;
  std::vector<bytes> back;
  std::vector<bytes> lists;                        // one record per file list
  std::vector<std::pair<std::uint32_t, int>> ups;  // which list, which version
  std::vector<bytes> upserts;
};

inline constexpr std::uint32_t kMiss = UINT32_MAX;

inputs make_inputs(const plan& pl);

// What the three tables hold once every workload has run.
std::array<table_sum, 3> expected_contents(const plan& pl, const inputs& in);

struct result {
  std::string workload;
  double ops_per_s;      // by the wall clock
  double ops_per_cpu_s;  // by the process's user and system time
};

// Runs every workload on one engine, each in fresh folders under root. Every find, scan,
// delete and update is checked, and at the end what each table holds; a wrong result ends
// the program through give_up.
std::vector<result> run_all(peer& p, inputs& in, const plan& pl, const fs::path& root);

}  // namespace qv::bench
