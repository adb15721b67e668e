// Routines that the transfer engine calls upwards or on the operator's side. The polling
// engine registers the progress and status routines and its carrier check; the abort prompt
// and the keyboard are reached the same way, so the engine runs alike in the program, in the
// command-line driver and under test. Every hook stays set until it is set again; an empty
// one falls back to the default named beside it.
#pragma once

#include <functional>
#include <string_view>

namespace qv {

struct TransferContext;

using ProgressRoutine = std::function<void(const TransferContext&)>;
using StatusRoutine = std::function<void(std::string_view)>;

// Progress: called with the context at every abort check. Default: a line on standard output.
void set_progress_hook(ProgressRoutine hook);
// Status: called with every message of the engine. Default: "Status: %s" on standard output.
void set_status_hook(StatusRoutine hook);

// The idle and message routines that the program's transfers pass: they call the hooks.
void default_progress(const TransferContext& ctx);
void default_status(std::string_view text);

// Whether the line may still be used during a transfer; nonzero while it may.
// Default: always (a direct line).
void set_carrier_hook(std::function<int()> hook);
int TransferCarrierOk();

// The operator's keyboard during a transfer. Default: the serial kit's keyboard.
void set_key_hooks(std::function<bool()> key_waiting, std::function<int()> read_key);
bool TransferKeyWaiting();
int TransferReadKey();

// The question asked when the abort key is pressed: 1 for yes. Default: confirm_abort.
void set_abort_prompt_hook(std::function<int()> hook);
int TransferConfirmAbort();

}  // namespace qv
