// Expanded memory, INT 67h: 16 KiB logical pages given out to handles, and four physical
// pages in the page frame at D000h through which a program sees them. Mapping copies: the
// frame's bytes go back to the logical page they showed, and the new page's bytes come in;
// an unmapped physical page reads FFh. Functions: 40h status, 41h frame segment, 42h page
// counts, 43h allocate, 44h map (logical page FFFFh unmaps), 45h free, 46h version,
// 47h/48h save and restore a handle's page map, 4Bh handle count, 4Ch a handle's pages.
// Handle 0 belongs to the system and holds no pages. The driver's device header carries
// the name "EMMXXXX0" at offset 0Ah of the INT 67h segment, where programs look for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/pc/registers.h"

namespace qv::pc {

class Machine;

class Ems {
 public:
  static constexpr std::size_t page_size = 16 * 1024;
  static constexpr int physical_pages = 4;
  static constexpr int max_handles = 255;

  Ems(Machine& m, std::uint16_t pages);
  void install();

  std::uint16_t total_pages() const { return static_cast<std::uint16_t>(store_.size()); }
  std::uint16_t free_pages() const;
  int open_handles() const;  // handle 0 included
  // The bytes of a logical page, with the frame written back first.
  std::span<const std::uint8_t> page(std::uint16_t handle, std::uint16_t logical);

 private:
  struct Mapping {
    int handle = -1;
    std::uint16_t logical = 0;
  };
  struct Handle {
    std::vector<std::uint16_t> pages;  // indexes into store_
    std::optional<std::array<Mapping, physical_pages>> saved;
  };

  void int67();
  std::uint8_t map(int physical, int handle, std::uint16_t logical);
  void write_back(int physical);
  void unmap(int physical);  // without writing back: the frame page reads FFh
  bool valid(std::uint16_t handle) const;

  Machine& m_;
  std::vector<std::array<std::uint8_t, page_size>> store_;
  std::vector<bool> used_;
  std::vector<std::optional<Handle>> handles_;
  std::array<Mapping, physical_pages> frame_{};
};

}  // namespace qv::pc
