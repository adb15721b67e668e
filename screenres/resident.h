// The resident as its code sees it: the machine, its code segment (where the control block
// lies) and the data segment it works in. Everything is read and written in simulated
// memory through these accessors, by offset in the data segment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/machine.h"
#include "screenres/resident_block.h"
#include "screenres/resident_layout.h"

namespace qv::ksc {

class Resident {
 public:
  Resident(pc::Machine& m, std::uint16_t code_segment, std::uint16_t data_segment)
      : m_(m), cs_(code_segment), ds_(data_segment) {}
  // Inside one of the resident's handlers: the code segment the machine entered, with the
  // data segment that its control block names for requests (handler_ds) or its own.
  static Resident for_request(pc::Machine& m, std::uint16_t code_segment);
  static Resident own(pc::Machine& m, std::uint16_t code_segment);

  pc::Machine& machine() const { return m_; }
  pc::Memory& memory() const { return m_.memory(); }
  std::uint16_t code() const { return cs_; }
  std::uint16_t data() const { return ds_; }
  ResidentBlock block() const { return ResidentBlock(m_.memory(), cs_); }

  std::uint32_t at(std::uint16_t offset) const { return pc::linear(ds_, offset); }
  pc::FarPtr far(std::uint16_t offset) const { return pc::FarPtr{ds_, offset}; }
  std::uint8_t u8(std::uint16_t offset) const { return memory().read8(at(offset)); }
  void set_u8(std::uint16_t offset, std::uint8_t v) const { memory().write8(at(offset), v); }
  std::uint16_t u16(std::uint16_t offset) const { return memory().read16(at(offset)); }
  void set_u16(std::uint16_t offset, std::uint16_t v) const { memory().write16(at(offset), v); }
  std::int16_t i16(std::uint16_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
  void set_i16(std::uint16_t offset, int v) const { set_u16(offset, static_cast<std::uint16_t>(v)); }
  std::uint8_t u8(Area a) const { return u8(a.at); }
  void set_u8(Area a, std::uint8_t v) const { set_u8(a.at, v); }
  std::uint16_t u16(Area a) const { return u16(a.at); }
  void set_u16(Area a, std::uint16_t v) const { set_u16(a.at, v); }
  std::int16_t i16(Area a) const { return i16(a.at); }
  void set_i16(Area a, int v) const { set_i16(a.at, v); }
  // A NUL-terminated text held in an area.
  std::string text(Area a) const { return memory().read_string(at(a.at), a.size); }
  // Writes the text, cut to leave room for its NUL, and clears the rest of the area.
  void set_text(Area a, std::string_view s) const;
  void fill(Area a, std::uint8_t v) const { memory().fill(at(a.at), a.size, v); }

 private:
  pc::Machine& m_;
  std::uint16_t cs_, ds_;
};

}  // namespace qv::ksc
