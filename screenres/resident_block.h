// The resident screen handler's control block. It lies at offset 0 of the resident's code
// segment, where INT 65h points, so the vector itself finds it; the request handler's code
// follows it at +16Dh. The unloader and a multi-user host read it and write parts of it.
// Words are unsigned 16-bit little-endian; segment and offset pairs are stored offset first.
//
//   +00h  3    jump             E9h and the displacement to the handler at +16Dh
//   +03h  10   block_signature  "KSCSCREEN" and a NUL
//   +0Dh  2    resident_psp     the resident's PSP segment
//   +0Fh  2    caller_bx        BX of the request in progress (offset of its request list)
//   +11h  2    caller_es        ES of the request in progress (segment of its request list)
//   +13h  44   saved_vectors    11 vectors as found at installation, offset then segment,
//                               in this order: 05h 09h 1Bh 22h 23h 24h 2Fh 30h 60h 1Ch 65h
//   +3Fh  4    level_file_name  far pointer to the level file's name; a name whose first
//                               byte is 0 and whose second is not names an EMS handle
//   +43h  4    second_file_name far pointer to a second name the unloader deletes (host)
//   +47h  2    fixed_one        1
//   +49h  2    handler_ds       data segment a request runs with (context in use)
//   +4Bh  2    ems_map_handle   EMS handle whose pages 0-2 a request maps; 0 none (host)
//   +4Dh  2    spare_ems_handle EMS handle the unloader frees; 0 none (host)
//   +4Fh  2    request_sp       stack pointer at which a request starts (in handler_ds)
//   +51h  4    reserved
//   +55h  4    busy_flag        far pointer to the busy word (a host sets it)
//   +59h  2    context_block    segment of the block of the context in use
//   +5Bh  2    own_cs           the resident's code segment
//   +5Dh  2    own_ds           the resident's data segment
//   +5Fh  2    context_psp      PSP of the context in use (host)
//   +61h  2    master_block     segment of the installing context's block
//   +63h  2    master_ds        the installing context's data segment
//   +65h  2    master_psp       the installing context's PSP
//   +67h  2    initial_sp       the first request_sp
//   +69h  2    install_video_mode  BIOS video mode found at installation (low byte)
//   +6Bh  1    ems_release_flag    nonzero: ems_release_handle is to be freed (host)
//   +6Ch  1    ems_release_handle
//   +6Dh  254  private_stack    the stack while EMS pages are mapped or unmapped; top +16Bh
//   +16Bh 2    unused
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc/memory.h"

namespace qv::ksc {

namespace block {
inline constexpr std::uint16_t jump = 0x00;
inline constexpr std::uint16_t block_signature = 0x03;
inline constexpr std::uint16_t resident_psp = 0x0D;
inline constexpr std::uint16_t caller_bx = 0x0F;
inline constexpr std::uint16_t caller_es = 0x11;
inline constexpr std::uint16_t saved_vectors = 0x13;
inline constexpr std::uint16_t level_file_name = 0x3F;
inline constexpr std::uint16_t second_file_name = 0x43;
inline constexpr std::uint16_t fixed_one = 0x47;
inline constexpr std::uint16_t handler_ds = 0x49;
inline constexpr std::uint16_t ems_map_handle = 0x4B;
inline constexpr std::uint16_t spare_ems_handle = 0x4D;
inline constexpr std::uint16_t request_sp = 0x4F;
inline constexpr std::uint16_t busy_flag = 0x55;
inline constexpr std::uint16_t context_block = 0x59;
inline constexpr std::uint16_t own_cs = 0x5B;
inline constexpr std::uint16_t own_ds = 0x5D;
inline constexpr std::uint16_t context_psp = 0x5F;
inline constexpr std::uint16_t master_block = 0x61;
inline constexpr std::uint16_t master_ds = 0x63;
inline constexpr std::uint16_t master_psp = 0x65;
inline constexpr std::uint16_t initial_sp = 0x67;
inline constexpr std::uint16_t install_video_mode = 0x69;
inline constexpr std::uint16_t ems_release_flag = 0x6B;
inline constexpr std::uint16_t ems_release_handle = 0x6C;
inline constexpr std::uint16_t private_stack = 0x6D;
inline constexpr std::uint16_t private_stack_top = 0x16B;
inline constexpr std::uint16_t size = 0x16D;  // the handler's code starts here
}  // namespace block

inline constexpr std::string_view block_signature{"KSCSCREEN\0", 10};

// The vectors of saved_vectors, in their order there.
inline constexpr std::array<std::uint8_t, 11> saved_vector_numbers = {0x05, 0x09, 0x1B, 0x22, 0x23, 0x24,
                                                                      0x2F, 0x30, 0x60, 0x1C, 0x65};

// The control block at an address (a copy of the resident keeps its own at offset 0 of its
// code segment), read and written field by field in simulated memory.
class ResidentBlock {
 public:
  ResidentBlock(pc::Memory& mem, pc::FarPtr base) : mem_(mem), base_(base) {}
  ResidentBlock(pc::Memory& mem, std::uint16_t segment) : ResidentBlock(mem, pc::FarPtr{segment, 0}) {}

  pc::FarPtr base() const { return base_; }
  std::uint16_t segment() const { return base_.segment; }
  std::uint8_t u8(std::uint16_t field) const { return mem_.read8(at(field)); }
  void set_u8(std::uint16_t field, std::uint8_t v) { mem_.write8(at(field), v); }
  std::uint16_t u16(std::uint16_t field) const { return mem_.read16(at(field)); }
  void set_u16(std::uint16_t field, std::uint16_t v) { mem_.write16(at(field), v); }
  pc::FarPtr far(std::uint16_t field) const { return mem_.read_far(at(field)); }
  void set_far(std::uint16_t field, pc::FarPtr p) { mem_.write_far(at(field), p); }

  // True when the block carries the signature: a copy of the resident is here.
  bool signed_here() const;
  // The vector saved for interrupt n (one of saved_vector_numbers).
  pc::FarPtr saved_vector(std::uint8_t n) const;
  void set_saved_vector(std::uint8_t n, pc::FarPtr p);

 private:
  std::uint32_t at(std::uint16_t field) const { return base_.plus(field).linear(); }

  pc::Memory& mem_;
  pc::FarPtr base_;
};

// The block that INT 65h leads to (it may hold anything, or nothing: check signed_here()).
ResidentBlock block_at_int65(pc::Memory& mem);

}  // namespace qv::ksc
