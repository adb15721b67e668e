#include "bench/database/workloads.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

#include "common/bytes.h"
#include "records/record_layouts.h"

namespace qv::bench {

namespace {

std::string base36(std::uint32_t v, int width) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, v /= 36) s[static_cast<std::size_t>(i)] = digits[v % 36];
  return s;
}

std::string store_serial(std::uint32_t i) { return "SN" + base36((i * 7919u + 3u) % 2821109907u, 8); }

}  // namespace

// Ids from index n on are not loaded and serve as misses.
std::string store_id(std::uint32_t i) { return base36(i * 577u + 11u, 5); }

bytes store_bytes(std::uint32_t i, int version) {
  records::store_record s;
  records::set_text(s.id, store_id(i));
  records::set_text(s.name, "Store " + std::to_string(i) + (version ? " v" + std::to_string(version) : ""));
  records::set_text(s.voice, "555-" + std::to_string(1000 + i % 9000));
  records::set_text(s.port, "COM1");
  s.connect = 'N';
  s.baud_rate = 9600;
  s.data_bits = 8;
  s.parity = 'N';
  s.stop_bits = 1;
  records::set_text(s.serial, store_serial(i));
  bytes b(kStoreLength);
  s.encode(b);
  return b;
}

namespace {

bytes list_bytes(std::uint32_t i, int version) {
  bytes b(kListLength, 0);
  put_text(b, 0, 6, store_id(i));
  put_text(b, 6, 26, "List " + std::to_string(i) + "/" + std::to_string(version));
  for (int r = 0; r < 150; ++r)
    put_text(b, 82 + static_cast<std::size_t>(r) * 61, 26, "F" + std::to_string((i + r + version) % 9973) + ".DAT");
  return b;
}

std::string lp_key(std::uint32_t i) { return "ACT" + base36(i / 40, 2) + store_id(i % 40); }

bytes lp_bytes(std::uint32_t i, std::uint32_t version) {
  bytes b(kLastPollLength, 0);
  put_text(b, 0, 11, lp_key(i));
  put_i32(b, 11, static_cast<std::int32_t>(122126 + version));
  put_i16(b, 51, static_cast<std::int16_t>(-(static_cast<int>(version % 7))));
  return b;
}

double cpu_seconds() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

}  // namespace

plan quick_plan() { return {{1000, 10000}, 20000, 300, 2000, 500, 10000}; }
plan full_plan() { return {{1000, 10000, 100000}, 200000, 2000, 20000, 3000, 100000}; }

inputs make_inputs(const plan& pl) {
  inputs in;
  std::mt19937 rng(20261221);
  for (std::uint32_t n : pl.sizes) {
    for (bool random : {false, true}) {
      std::vector<std::uint32_t> order(n);
      for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) { return store_id(a) < store_id(b); });
      if (random) std::shuffle(order.begin(), order.end(), rng);
      inputs::load l;
      l.name = "load " + std::to_string(n >= 1000 ? n / 1000 : n) + (n >= 1000 ? "k" : "") + (random ? " random" : " ascending");
      l.recs.reserve(n);
      for (auto i : order) l.recs.push_back(store_bytes(i));
      in.loads.push_back(std::move(l));
    }
    in.n_last = n;
  }
  for (std::uint32_t k = 0; k < pl.finds; ++k) {
    std::uint32_t i = rng() % in.n_last;
    in.find_ids.push_back(k % 10 == 9 ? store_id(in.n_last + i) : store_id(i));
  }
  for (std::uint32_t i = 0; i < in.n_last; i += 2) in.half.push_back(i);
  std::shuffle(in.half.begin(), in.half.end(), rng);
  for (auto i : in.half) in.back.push_back(store_bytes(i, 1));
  for (std::uint32_t i = 0; i < pl.lists; ++i) in.lists.push_back(list_bytes(i, 0));
  for (std::uint32_t k = 0; k < pl.list_updates; ++k) in.ups.emplace_back(rng() % pl.lists, static_cast<int>(k + 1));
  for (std::uint32_t k = 0; k < pl.upserts; ++k) in.upserts.push_back(lp_bytes(rng() % pl.lp_keys, k));
  return in;
}

std::vector<result> run_all(peer& p, inputs& in, const fs::path& root) {
  std::vector<result> out;
  auto fresh = [&](const std::string& name) {
    fs::path d = root / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  };
  auto timed = [&](const std::string& name, std::size_t ops, const std::function<void()>& body) {
    const double c0 = cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    body();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = std::max(cpu_seconds() - c0, 1e-6);
    out.push_back({name, static_cast<double>(ops) / wall, static_cast<double>(ops) / cpu});
  };
  fs::path stores_dir;
  int serial = 0;
  for (auto& l : in.loads) {
    // Small loads are repeated into fresh tables, so that each timing covers enough work.
    const std::size_t times = std::max<std::size_t>(1, 20000 / l.recs.size());
    std::vector<fs::path> dirs;
    for (std::size_t t = 0; t < times; ++t) dirs.push_back(fresh("stores_" + std::to_string(serial++)));
    timed(l.name, l.recs.size() * times, [&] {
      for (auto& d : dirs) {
        p.open(d);
        p.begin();
        for (auto& r : l.recs) p.store_add(r);
        p.commit();
        p.close();
      }
    });
    stores_dir = dirs.back();
  }
  // Keyed finds by id on the largest table: 90% hits.
  p.open(stores_dir);
  bytes buf(kListLength);
  std::size_t hits = 0;
  timed("find by id (90% hits)", in.find_ids.size(), [&] {
    p.begin();
    for (auto& id : in.find_ids) hits += p.store_find(id, buf);
    p.commit();
  });
  if (hits * 10 < in.find_ids.size() * 8) std::fprintf(stderr, "db_bench: only %zu hits of %zu\n", hits, in.find_ids.size());
  std::size_t seen = 0;
  timed("scan in key order", static_cast<std::size_t>(in.n_last) * 3, [&] {
    for (int r = 0; r < 3; ++r) seen += p.store_scan();
  });
  if (seen != static_cast<std::size_t>(in.n_last) * 3) std::fprintf(stderr, "db_bench: scan saw %zu\n", seen);
  p.close();
  // Delete every second store, then add them back.
  timed("delete half, add back", in.half.size() * 2, [&] {
    p.open(stores_dir);
    p.begin();
    for (auto i : in.half)
      if (!p.store_delete(store_id(i))) std::fprintf(stderr, "db_bench: delete missed\n");
    for (auto& r : in.back) p.store_add(r);
    p.commit();
    p.close();
  });
  // Whole-record updates of 9232-byte file lists.
  fs::path d = fresh("lists");
  p.open(d);
  p.begin();
  for (auto& r : in.lists) p.list_add(r);
  p.commit();
  p.close();
  timed("update 9232-byte file lists", in.ups.size(), [&] {
    p.open(d);
    p.begin();
    for (auto& [i, version] : in.ups) {
      bytes& rec = in.lists[i];
      put_i32(rec, 32, version);  // a new version of the whole record
      p.list_update(store_id(i), rec);
    }
    p.commit();
    p.close();
  });
  // 103-byte last-poll upserts over a set of keys, each written several times.
  fs::path lp = fresh("lastpl");
  timed("upsert 103-byte last polls", in.upserts.size(), [&] {
    p.open(lp);
    p.begin();
    for (auto& r : in.upserts) p.lp_upsert(r);
    p.commit();
    p.close();
  });
  return out;
}

}  // namespace qv::bench
