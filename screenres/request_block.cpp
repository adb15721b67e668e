/*
 * Reads and writes the fixed-width fields of a client's block in real-mode memory, once the whole
 * block has been found to fit.
 */
#include "screenres/request_block.h"

#include "screenres/digits.h"

namespace qv::ksc {

std::optional<ClientBlock> ClientBlock::at(pc::Memory& mem, pc::FarPtr p, std::uint32_t size) {
  std::uint32_t base = (static_cast<std::uint32_t>(p.segment) << 4) + p.offset;
  // The sum is kept in 32 bits, so FFFF:0010 gives 100000h and is refused instead of wrapping to
  // 0. A block ending exactly at the limit is accepted.
  if (base + size > pc::memory_size) return std::nullopt;
  return ClientBlock(mem, base);
}

std::string ClientBlock::text(std::uint32_t i, std::uint32_t n) const {
  std::string s(n, '\0');
  for (std::uint32_t k = 0; k < n; ++k) s[k] = ch(i + k);
  return s;
}

void ClientBlock::set_text(std::uint32_t i, std::string_view s) const {
  for (std::size_t k = 0; k < s.size(); ++k)
    set_byte(i + static_cast<std::uint32_t>(k), static_cast<std::uint8_t>(s[k]));
}

void ClientBlock::fill(std::uint32_t i, std::uint32_t n, char c) const {
  for (std::uint32_t k = 0; k < n; ++k) set_byte(i + k, static_cast<std::uint8_t>(c));
}

int ClientBlock::digits(std::uint32_t i, int width) const {
  return parse_digits(text(i, static_cast<std::uint32_t>(width)));
}

void ClientBlock::set_digits(std::uint32_t i, std::uint32_t value, int width) const {
  set_text(i, digits_text(value, width));
}

}  // namespace qv::ksc
