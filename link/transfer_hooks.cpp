/*
 * Sends the engine's outward calls through one process-wide set of function slots. A setter moves
 * its argument into a slot, and the matching call looks there each time, so a change counts from
 * the next call, even during a transfer. An empty slot selects the built-in behaviour.
 */
#include "link/transfer_hooks.h"

#include <cstdio>
#include <string>
#include <utility>

#include "link/confirm.h"
#include "link/transfer_context.h"
#include "platform/serial/keyboard.h"

namespace qv {

namespace {

// The engine's module data: set by its callers, read on every abort check.
struct Hooks {
  ProgressRoutine progress;
  StatusRoutine status;
  std::function<int()> carrier;
  std::function<bool()> key_waiting;
  std::function<int()> read_key;
  std::function<int()> confirm;
};

// Built on first use, so a setter may run even during static initialisation elsewhere.
Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace

void set_progress_hook(ProgressRoutine hook) { hooks().progress = std::move(hook); }
void set_status_hook(StatusRoutine hook) { hooks().status = std::move(hook); }

void default_progress(const TransferContext& ctx) {
  if (hooks().progress) {
    hooks().progress(ctx);
    return;
  }
  std::printf("Block#: %ld  Byte count: %ld\n", static_cast<long>(ctx.block_number),
              static_cast<long>(ctx.position));
}

void default_status(std::string_view text) {
  if (hooks().status) {
    hooks().status(text);
    return;
  }
  // The length is passed because a string_view need not end in a zero byte.
  std::printf("Status: %.*s\n", static_cast<int>(text.size()), text.data());
}

void set_carrier_hook(std::function<int()> hook) { hooks().carrier = std::move(hook); }
int TransferCarrierOk() { return hooks().carrier ? hooks().carrier() : 1; }

// Each slot falls back separately, so callers should set both or neither; otherwise waiting and
// reading would consult different sources.
void set_key_hooks(std::function<bool()> key_waiting, std::function<int()> read_key) {
  hooks().key_waiting = std::move(key_waiting);
  hooks().read_key = std::move(read_key);
}
bool TransferKeyWaiting() { return hooks().key_waiting ? hooks().key_waiting() : serial::KeyWaiting() != 0; }
int TransferReadKey() { return hooks().read_key ? hooks().read_key() : serial::ReadKey(); }

void set_abort_prompt_hook(std::function<int()> hook) { hooks().confirm = std::move(hook); }
int TransferConfirmAbort() { return hooks().confirm ? hooks().confirm() : confirm_abort(); }

}  // namespace qv
