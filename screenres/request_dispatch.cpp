/*
 * Takes a request from the client's list to its handler and writes the resulting status back. The
 * entry checks that the blocks fit in memory, decoding fills in the request's window, class and
 * number, and dispatch applies the window rules before calling through the handler table. Errors
 * recorded on the way are reported afterwards and cleared, and may replace the status.
 */
#include <array>
#include <optional>

#include "screenres/dos_bios.h"
#include "screenres/entry_requests.h"
#include "screenres/errors.h"
#include "screenres/key_requests.h"
#include "screenres/output_requests.h"
#include "screenres/prompt_requests.h"
#include "screenres/request.h"
#include "screenres/request_codes.h"
#include "screenres/scroll_line.h"
#include "screenres/small_requests.h"
#include "screenres/text_block.h"
#include "screenres/window_requests.h"
#include "screenres/window_stack.h"

namespace qv::ksc {

namespace {

constexpr std::uint16_t invalid_request = 99;
constexpr std::uint16_t window_not_shown = 82;

// The handler of each request number; the codes without one answer 99.
constexpr std::array<RequestHandler, request::count> handlers = [] {
  // Value-initialised to null, so a number not assigned below, `none` included, is answered 99 by
  // the dispatch.
  std::array<RequestHandler, request::count> h{};
  h[request::CF] = request_cf;
  h[request::CL] = request_cl;
  h[request::DL] = request_dl;
  h[request::DF] = request_df;
  h[request::IN] = request_in;
  h[request::DM] = request_dm;
  h[request::DX] = request_dm;
  h[request::DW] = request_dw;
  h[request::CS] = request_cs;
  h[request::WW] = request_ww;
  h[request::RL] = request_rl;
  h[request::CQ] = request_cq;
  h[request::RU] = request_ru;
  h[request::CN] = request_cn;
  h[request::DI] = request_di;
  h[request::IK] = request_ik;
  h[request::SL] = request_sl;
  h[request::WL] = request_wl;
  h[request::RS] = request_rs;
  h[request::KS] = request_ks;
  h[request::WC] = request_wc;
  h[request::FW] = request_fw;
  h[request::EC] = request_ec;
  h[request::CC] = request_cc;
  h[request::CO] = request_co;
  h[request::SY] = request_sy;
  return h;
}();

// A far pointer of the request list: segment word first, then offset word.
pc::FarPtr list_pointer(const ClientBlock& list, std::uint16_t at) {
  return pc::FarPtr{list.word(at), list.word(at + 2u)};
}

// Requests that make no sense of a window selector: naming one gets status 99 before any handler
// runs.
bool refused_with_window(int number) {
  switch (number) {
    case request::DM: case request::DX: case request::RL: case request::CQ:
    case request::RU: case request::DW: case request::CN: case request::SL:
      return true;
    default:
      return false;
  }
}

}  // namespace

void request_entry(const Resident& r, pc::FarPtr list_at) {
  pc::Memory& mem = r.memory();
  // A block that would run past the first megabyte wraps onto the vector table: such a
  // request is refused, and with no control area to take its status, answered nowhere.
  std::optional<ClientBlock> list = ClientBlock::at(mem, list_at, request_list::size), p1, p2;
  // The list's pointers may be read only once the list itself is known to fit.
  if (list) {
    p1 = ClientBlock::at(mem, list_pointer(*list, request_list::p1), p1::size);
    p2 = ClientBlock::at(mem, list_pointer(*list, request_list::p2), p2::size);
  }
  // INT 23h is the DOS Ctrl-C vector; it is pointed at the resident's handler before the request
  // can do anything.
  write_vector(r.machine(), 0x23, pc::FarPtr{r.code(), code::int23_handler});
  // Stays 99 when P1 does not fit but P2 does, so the client still gets an answer.
  std::uint16_t status = invalid_request;
  std::optional<Request> q;
  if (p1 && p2) {
    q.emplace(Request{*p1, *p2, list_pointer(*list, request_list::p3)});
    status = decode_request(r, *q);
  }
  const int reported = report_errors(r, 1, q ? &*q : nullptr);
  clear_errors(r);
  // A nonzero result from the error report takes precedence over the handler's status.
  if (p2) p2->set_word(p2::status, static_cast<std::uint16_t>(reported ? reported : status));
}

std::uint16_t decode_request(const Resident& r, Request& q) {
  r.set_u16(state::redisplay_start, 0);
  r.set_u16(state::redisplay_end, 2000);
  const Selector s = decode_selector(q.p1.ch(p1::selector));
  q.window_index = s.window_index;
  q.window_named = s.window_index >= 0;
  q.colour_class = s.colour_class;
  const char first = q.p1.ch(p1::code), second = q.p1.ch(p1::code + 1);
  // Looks at the first letter as the client wrote it, before the lookup folds case: "Dl" counts as
  // capital, "dL" does not.
  q.capital_code = first >= 'A' && first <= 'Z';
  q.request_number = lookup_request_code(first, second);
  // A small first letter cannot go with a window: "cl" with selector "1" ends here with 99. DM and
  // DX pass, but the dispatch then refuses them for the window without recording an error.
  if (!q.capital_code && q.window_named && q.request_number != request::DM && q.request_number != request::DX) {
    record_error(r, invalid_request, 206, module::scrnint);
    return invalid_request;
  }
  return dispatch_request(r, q);
}

std::uint16_t dispatch_request(const Resident& r, Request& q) {
  if (q.window_named && refused_with_window(q.request_number)) return invalid_request;
  // Set even without a named window, where index -1 selects the base screen's record; handlers
  // rely on it.
  q.current_window = state::window_record(q.window_index);
  if (q.request_number == request::DF && q.window_named && !window_displayed(r, q.window_index))
    return window_not_shown;
  if (q.request_number == request::WL) {
    if (!q.window_named) return invalid_request;
    // A window without a border has WL served as DL.
    if (Window(r, q.current_window).get(window::kind) == no_border) return request_dl(r, q);
  }
  // Lookup yields only numbers from the code table, so the index stays below `count`.
  RequestHandler h = handlers[static_cast<std::size_t>(q.request_number)];
  return h ? h(r, q) : invalid_request;
}

}  // namespace qv::ksc
