/*
 * Carries a transfer's progress onto the status forms. While a run's routines are registered, the
 * transfer engine calls the hub or store routine with its context; that routine writes the figures
 * into the record buffers at the layout offsets, adds elapsed times from the engine's timers and
 * redraws. The engine state must exist by then, since require_engine ends the program without it.
 */
#include "engine/status_forms.h"

#include "engine/engine_state.h"
#include "link/transfer_hooks.h"
#include "platform/kit/kit_text.h"
#include "records/status_codes.h"

namespace qv::engine {
namespace {

constexpr std::size_t time_width = 9;
// The width follows from the offsets of both layouts that hold this field: 126 - 69 and 114 - 57.
constexpr std::size_t status_width = 57;

std::string elapsed_text(const sec_timer& t) { return kit::time_format_elapsed("HH:MM:SS", timer_elapsed(t)); }

// The transfer's status text, bytes moved and file length into a status form's record.
void put_transfer(byte_span b, std::size_t status_at, std::size_t bytes_at, std::size_t length_at,
                  const TransferContext& ctx) {
  put_field_text(b, status_at, status_width, records::status_text_ok(records::comm_status(ctx.status)));
  put_i32(b, bytes_at, ctx.position);
  put_i32(b, length_at, ctx.file_length);
}

}  // namespace

void put_field_text(byte_span b, std::size_t at, std::size_t width, std::string_view text) {
  // One byte is held back for the NUL, so a field of width 6 takes at most 5 characters. A width
  // of 0 would wrap around and must not be passed.
  put_text(b, at, width - 1, text);
  b[at + width - 1] = 0;
}

// The product needs the wider type: 30,000,000 bytes times 100 is already past the 32-bit range.
// The division drops the fraction, so 2 of 3 gives 66.
std::int64_t percent_of(std::int64_t moved, std::int64_t length) { return length == 0 ? 0 : moved * 100 / length; }

void hub_progress(const TransferContext& ctx) {
  poll_engine& e = require_engine();
  namespace at = hub_file_stat_at;
  byte_span file = e.hub_file_stat.record();
  put_transfer(file, at::status, at::bytes, at::file_length, ctx);
  put_i32(file, at::percent, static_cast<std::int32_t>(percent_of(ctx.position, ctx.file_length)));
  put_field_text(file, at::elapsed, time_width, elapsed_text(e.file_timer));
  // The store and activity forms get only their elapsed times here; their counters stay as the
  // buffers hold them.
  put_field_text(e.hub_store_stat.record(), hub_store_stat_at::elapsed, time_width, elapsed_text(e.store_call_timer));
  put_field_text(e.hub_act_stat.record(), hub_act_stat_at::elapsed, time_width, elapsed_text(e.activity_timer));
  e.hub_file_stat.show();
  e.hub_store_stat.show();
  e.hub_act_stat.show();
}

void store_progress(const TransferContext& ctx) {
  poll_engine& e = require_engine();
  namespace at = store_poll_stat_at;
  byte_span b = e.store_poll_stat.record();
  put_transfer(b, at::status, at::bytes, at::file_length, ctx);
  // The percentage takes two bytes in this layout, 152 to 154, but four in the hub's file form; a
  // four-byte write would run past the buffer.
  put_i16(b, at::percent, static_cast<std::int16_t>(percent_of(ctx.position, ctx.file_length)));
  put_field_text(b, at::elapsed, time_width, elapsed_text(e.call_timer));
  e.store_poll_stat.show();
}

void hub_status(std::string_view) {}
void store_status(std::string_view) {}

void register_hub_routines() {
  set_progress_hook(hub_progress);
  set_status_hook(hub_status);
}

void register_store_routines() {
  set_progress_hook(store_progress);
  set_status_hook(store_status);
}

void unregister_routines() {
  set_progress_hook([](const TransferContext&) {});
  set_status_hook([](std::string_view) {});
}

}  // namespace qv::engine
