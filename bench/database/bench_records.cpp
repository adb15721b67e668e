#include "bench/database/bench_records.h"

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

}  // namespace qv::bench
