/*
 * Serves INT 67h by copying 16 KiB pages between a private store and the page frame in the
 * machine's memory. A handle lists indexes into the store, used_ marks which store pages are
 * taken, and frame_ records what each physical page shows. Programs write to the frame directly,
 * so the store lags behind until write_back() runs. install() must run once before programs can
 * reach the driver.
 */
#include "platform/pc/ems.h"

#include <algorithm>

#include "platform/pc/machine.h"
#include "platform/pc/memory_map.h"

namespace qv::pc {

namespace {

namespace status {
constexpr std::uint8_t ok = 0x00;
constexpr std::uint8_t bad_handle = 0x83;
constexpr std::uint8_t bad_function = 0x84;
constexpr std::uint8_t no_handles = 0x85;
constexpr std::uint8_t map_saved = 0x86;
constexpr std::uint8_t more_than_total = 0x87;
constexpr std::uint8_t more_than_free = 0x88;
constexpr std::uint8_t zero_pages = 0x89;
constexpr std::uint8_t bad_logical = 0x8A;
constexpr std::uint8_t bad_physical = 0x8B;
constexpr std::uint8_t already_saved = 0x8D;
constexpr std::uint8_t nothing_saved = 0x8E;
}  // namespace status

// Physical page 2, for example, starts 8000h bytes above the start of the frame.
std::uint32_t frame_at(int physical) {
  return linear(map::ems_frame, 0) + static_cast<std::uint32_t>(physical * Ems::page_size);
}

}  // namespace

Ems::Ems(Machine& m, std::uint16_t pages) : m_(m), store_(pages), used_(pages, false), handles_(max_handles) {
  // Handle 0 is open from the start, so valid() accepts it although it owns no pages. Programs can
  // get handles 1 to 254.
  handles_[0] = Handle{};
}

void Ems::install() {
  Memory& mem = m_.memory();
  std::uint32_t dev = linear(map::ems_segment, 0);
  mem.write32(dev, 0xFFFFFFFFu);  // no next device
  mem.write16(dev + 4, 0xC000);
  mem.write_block(dev + 0x0A, std::span(reinterpret_cast<const std::uint8_t*>("EMMXXXX0"), 8));
  mem.fill(frame_at(0), page_size * physical_pages, 0xFF);
  m_.install_system_vector(0x67, map::ems_segment, 0x0020, [this](Machine&) { int67(); });
}

std::uint16_t Ems::free_pages() const {
  return static_cast<std::uint16_t>(std::count(used_.begin(), used_.end(), false));
}

int Ems::open_handles() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h.has_value(); }));
}

bool Ems::valid(std::uint16_t handle) const { return handle < handles_.size() && handles_[handle].has_value(); }

void Ems::write_back(int physical) {
  Mapping& f = frame_[physical];
  if (f.handle < 0) return;
  // Relies on every mapped frame entry naming an open handle and a page it owns; freeing a handle
  // therefore unmaps its pages first.
  auto& pages = handles_[f.handle]->pages;
  m_.memory().read_block(frame_at(physical), store_[pages[f.logical]]);
}

std::uint8_t Ems::map(int physical, int handle, std::uint16_t logical) {
  // Both checks come before any change, so a refused call leaves the frame as it was. The handle
  // itself is not checked here: callers must pass an open one.
  if (physical < 0 || physical >= physical_pages) return status::bad_physical;
  if (logical != 0xFFFF && logical >= handles_[handle]->pages.size()) return status::bad_logical;
  // Has to come before the new page is copied in, which overwrites the frame. It also keeps the
  // program's latest bytes when a page is mapped again where it already shows.
  write_back(physical);
  if (logical == 0xFFFF) {
    unmap(physical);
  } else {
    frame_[physical] = Mapping{handle, logical};
    m_.memory().write_block(frame_at(physical), store_[handles_[handle]->pages[logical]]);
  }
  return status::ok;
}

void Ems::unmap(int physical) {
  frame_[physical] = Mapping{};
  m_.memory().fill(frame_at(physical), page_size, 0xFF);
}

std::span<const std::uint8_t> Ems::page(std::uint16_t handle, std::uint16_t logical) {
  // The result points into the store, not a copy: later writes to the frame show up in it only
  // after another write-back.
  for (int p = 0; p < physical_pages; ++p) write_back(p);
  if (!valid(handle) || logical >= handles_[handle]->pages.size()) return {};
  return store_[handles_[handle]->pages[logical]];
}

void Ems::int67() {
  Registers& r = m_.regs();
  std::uint8_t st = status::ok;
  switch (r.ah()) {
    case 0x40:
      break;
    case 0x41:
      r.bx = map::ems_frame;
      break;
    case 0x42:
      r.bx = free_pages();
      r.dx = total_pages();
      break;
    case 0x43: {
      if (r.bx == 0) { st = status::zero_pages; break; }
      if (r.bx > total_pages()) { st = status::more_than_total; break; }
      // Passing this test guarantees that the loop below finds enough pages, so a handle is never
      // given fewer than it asked for.
      if (r.bx > free_pages()) { st = status::more_than_free; break; }
      auto slot = std::find_if(handles_.begin() + 1, handles_.end(), [](const auto& h) { return !h; });
      if (slot == handles_.end()) { st = status::no_handles; break; }
      Handle h;
      // Takes the lowest unused store pages, which need not be adjacent: with 0 and 2 in use, a
      // request for two gets 1 and 3. They are zeroed, so nothing of an earlier owner shows.
      for (std::size_t i = 0; i < used_.size() && h.pages.size() < r.bx; ++i)
        if (!used_[i]) {
          used_[i] = true;
          std::fill(store_[i].begin(), store_[i].end(), 0);
          h.pages.push_back(static_cast<std::uint16_t>(i));
        }
      *slot = std::move(h);
      r.dx = static_cast<std::uint16_t>(slot - handles_.begin());
      break;
    }
    case 0x44:
      if (!valid(r.dx)) { st = status::bad_handle; break; }
      st = map(r.al(), r.dx, r.bx);
      break;
    case 0x45: {
      if (!valid(r.dx)) { st = status::bad_handle; break; }
      Handle& h = *handles_[r.dx];
      // A handle with a saved map can't be freed until 48h has restored it.
      if (h.saved) { st = status::map_saved; break; }
      // Must precede the release of the handle, as write_back() would otherwise look up pages of a
      // handle that is gone. The frame's bytes are dropped, not stored.
      for (int p = 0; p < physical_pages; ++p)
        if (frame_[p].handle == r.dx) unmap(p);
      for (auto i : h.pages) used_[i] = false;
      if (r.dx == 0) h.pages.clear();
      else handles_[r.dx].reset();
      break;
    }
    case 0x46:
      r.set_al(0x40);
      break;
    case 0x47:
      if (!valid(r.dx)) { st = status::bad_handle; break; }
      if (handles_[r.dx]->saved) { st = status::already_saved; break; }
      // Saves which pages are shown, not their contents.
      handles_[r.dx]->saved = frame_;
      break;
    case 0x48: {
      if (!valid(r.dx)) { st = status::bad_handle; break; }
      auto& saved = handles_[r.dx]->saved;
      if (!saved) { st = status::nothing_saved; break; }
      auto want = *saved;
      saved.reset();
      for (int p = 0; p < physical_pages; ++p) {
        const Mapping& w = want[p];
        // Handles may have been freed since the save. Entries that no longer name an existing
        // page, and those that were empty, leave the physical page unmapped; the handle 0 passed
        // for them is a mere placeholder.
        bool alive = w.handle >= 0 && valid(static_cast<std::uint16_t>(w.handle)) &&
                     w.logical < handles_[w.handle]->pages.size();
        if (alive) map(p, w.handle, w.logical);
        else map(p, 0, 0xFFFF);
      }
      break;
    }
    case 0x4B:
      r.bx = static_cast<std::uint16_t>(open_handles());
      break;
    case 0x4C:
      if (!valid(r.dx)) { st = status::bad_handle; break; }
      r.bx = static_cast<std::uint16_t>(handles_[r.dx]->pages.size());
      break;
    default:
      st = status::bad_function;
      break;
  }
  // Set last, because AH selects the function above; the other registers keep their values on an
  // error.
  r.set_ah(st);
}

}  // namespace qv::pc
