// A copy of tw in memory: its fields read and written at segment:offset. The handlers make
// one from CS, the command-line part one for its own image and one for the installed copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/pc/memory.h"
#include "tw/resident_layout.h"

namespace qv::tw {

class TwData {
 public:
  TwData(pc::Memory& mem, std::uint16_t segment) : mem_(&mem), seg_(segment) {}

  std::uint16_t segment() const { return seg_; }
  pc::Memory& memory() const { return *mem_; }
  std::uint32_t linear(std::uint16_t offset) const { return pc::linear(seg_, offset); }
  pc::FarPtr far(std::uint16_t offset) const { return pc::FarPtr{seg_, offset}; }

  template <class T>
  T get(Field<T> f) const {
    const std::uint32_t a = linear(f.at);
    if constexpr (std::is_same_v<T, pc::FarPtr>) return mem_->read_far(a);
    else if constexpr (std::is_enum_v<T>) return static_cast<T>(mem_->read8(a));
    else if constexpr (sizeof(T) == 1) return mem_->read8(a);
    else if constexpr (sizeof(T) == 2) return mem_->read16(a);
    else return mem_->read32(a);
  }

  template <class T>
  void set(Field<T> f, T v) const {
    const std::uint32_t a = linear(f.at);
    if constexpr (std::is_same_v<T, pc::FarPtr>) mem_->write_far(a, v);
    else if constexpr (std::is_enum_v<T>) mem_->write8(a, static_cast<std::uint8_t>(v));
    else if constexpr (sizeof(T) == 1) mem_->write8(a, v);
    else if constexpr (sizeof(T) == 2) mem_->write16(a, v);
    else mem_->write32(a, v);
  }

  // A NUL-terminated text field.
  std::string text(Area a) const { return mem_->read_string(linear(a.at), a.size); }
  // Writes the text and its NUL; the caller has made sure that both fit.
  void set_text(Area a, std::string_view s) const { mem_->write_asciiz(linear(a.at), s.substr(0, a.size - 1)); }
  // The same field of another copy, byte for byte.
  void copy_from(const TwData& other, Area a) const { copy_to(a, other, a); }
  // The bytes of `from` in another copy (or this one) into `to`, which is as large.
  void copy_to(Area to, const TwData& other, Area from) const {
    for (std::uint16_t i = 0; i < to.size; ++i)
      mem_->write8(linear(static_cast<std::uint16_t>(to.at + i)), other.mem_->read8(other.linear(static_cast<std::uint16_t>(from.at + i))));
  }

  // The fields of alarm slot n (0-9).
  static Field<std::uint8_t> alarm_active(int n) { return {slot(n, alarm::active)}; }
  static Field<std::uint16_t> alarm_time(int n) { return {slot(n, alarm::time)}; }
  static Field<std::uint8_t> alarm_time_keys(int n) { return {slot(n, alarm::time_keys)}; }
  static Area alarm_file(int n) { return {slot(n, alarm::file), alarm::file_size}; }

 private:
  static std::uint16_t slot(int n, std::uint16_t field) {
    return static_cast<std::uint16_t>(at::alarm_list.at + n * alarm_size + field);
  }

  pc::Memory* mem_;
  std::uint16_t seg_;
};

}  // namespace qv::tw
