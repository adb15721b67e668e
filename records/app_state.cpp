/*
 * Keeps two pointers, the block in use and the block allocated here, which differ once a caller
 * puts its own in use. The state is reached through the first; only the second is destroyed and
 * freed here.
 */
#include "records/app_state.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/kit/kit_screen.h"
#include "screenkit/kit_calls.h"

namespace qv::records {

namespace {

app_state* current = nullptr;
app_state* allocated = nullptr;  // the block of allocate_app_state, in kit memory

}  // namespace

app_state& app() {
  if (!current) {
    // A program part ran before start-up made the block: a fault of the program itself.
    std::fputs("quorvane: the application state is used before it is allocated\n", stderr);
    std::abort();
  }
  return *current;
}

bool have_app_state() { return current != nullptr; }

app_state& allocate_app_state(int line, const char* module) {
  free_app_state();
  // The kit's allocator takes a 16-bit size, so the cast below must not cut the block's size.
  static_assert(sizeof(app_state) < 65536 && alignof(app_state) <= alignof(std::max_align_t));
  std::uint8_t* block = screenkit::must_alloc(static_cast<std::uint16_t>(sizeof(app_state)), line, module);
  allocated = new (block) app_state();
  current = allocated;
  return *allocated;
}

void free_app_state() {
  if (!allocated) return;
  // A caller's block in use stays in use when the allocated one goes.
  if (current == allocated) current = nullptr;
  // Placement new needs the destructor called by hand; it releases the choice file before the
  // memory goes.
  allocated->~app_state();
  kit::mem_free(allocated);
  allocated = nullptr;
}

void use_app_state(app_state* state) { current = state; }

std::span<std::uint8_t> editor_buffer(int editor) {
  app_state& a = app();
  switch (editor) {
    case 0: return a.stores_buffer;
    case 1: return a.file_list_buffer;
    case 2: return a.act_list_buffer;
    default: return {};
  }
}

kit::form* editor_form(int editor) {
  app_state& a = app();
  switch (editor) {
    case 0: return a.stores_form;
    case 1: return a.file_list_form;
    case 2: return a.act_list_form;
    default: return nullptr;
  }
}

}  // namespace qv::records
