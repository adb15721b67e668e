// The 8086 register file as the native handlers see it. Handlers take their arguments from
// it and leave their results in it, as the services they stand in for do.
#pragma once

#include <cstdint>

namespace qv::pc {

namespace flags {
inline constexpr std::uint16_t carry = 0x0001;
inline constexpr std::uint16_t parity = 0x0004;
inline constexpr std::uint16_t aux = 0x0010;
inline constexpr std::uint16_t zero = 0x0040;
inline constexpr std::uint16_t sign = 0x0080;
inline constexpr std::uint16_t trap = 0x0100;
inline constexpr std::uint16_t interrupt = 0x0200;
inline constexpr std::uint16_t direction = 0x0400;
inline constexpr std::uint16_t overflow = 0x0800;
// The results a service returns in the flags; the rest belong to the caller.
inline constexpr std::uint16_t status = carry | parity | aux | zero | sign | overflow;
inline constexpr std::uint16_t always_on = 0x0002;
}  // namespace flags

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, bp = 0, sp = 0;
  std::uint16_t ds = 0, es = 0, ss = 0, cs = 0, ip = 0;
  std::uint16_t flags = flags::always_on | flags::interrupt;

  static std::uint8_t lo(std::uint16_t r) { return static_cast<std::uint8_t>(r); }
  static std::uint8_t hi(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
  static void set_lo(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0xFF00) | v); }
  static void set_hi(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0x00FF) | (v << 8)); }

  std::uint8_t al() const { return lo(ax); }
  std::uint8_t ah() const { return hi(ax); }
  std::uint8_t bl() const { return lo(bx); }
  std::uint8_t bh() const { return hi(bx); }
  std::uint8_t cl() const { return lo(cx); }
  std::uint8_t ch() const { return hi(cx); }
  std::uint8_t dl() const { return lo(dx); }
  std::uint8_t dh() const { return hi(dx); }
  void set_al(std::uint8_t v) { set_lo(ax, v); }
  void set_ah(std::uint8_t v) { set_hi(ax, v); }
  void set_bl(std::uint8_t v) { set_lo(bx, v); }
  void set_bh(std::uint8_t v) { set_hi(bx, v); }
  void set_cl(std::uint8_t v) { set_lo(cx, v); }
  void set_ch(std::uint8_t v) { set_hi(cx, v); }
  void set_dl(std::uint8_t v) { set_lo(dx, v); }
  void set_dh(std::uint8_t v) { set_hi(dx, v); }

  bool flag(std::uint16_t f) const { return (flags & f) != 0; }
  void set_flag(std::uint16_t f, bool on) {
    flags = static_cast<std::uint16_t>(on ? (flags | f) : (flags & ~f));
  }
  bool carry() const { return flag(flags::carry); }
  void set_carry(bool on) { set_flag(flags::carry, on); }
  bool zero() const { return flag(flags::zero); }
  void set_zero(bool on) { set_flag(flags::zero, on); }
  bool interrupts_enabled() const { return flag(flags::interrupt); }

  // Takes the general and data-segment registers of `from`: what a caller hands a service.
  void load_arguments(const Registers& from) {
    ax = from.ax;
    bx = from.bx;
    cx = from.cx;
    dx = from.dx;
    si = from.si;
    di = from.di;
    bp = from.bp;
    ds = from.ds;
    es = from.es;
  }
};

}  // namespace qv::pc
