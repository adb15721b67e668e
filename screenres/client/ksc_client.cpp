/*
 * Lays out a request in the client's own segment, issues it through INT 65h on the machine's live
 * registers and reads the answer back from the same memory. The constructor aims the list's three
 * pointers at the blocks and blanks the first two; the setters then fill in fields, and a call
 * hands over only the address of the list. Results stay in the blocks until the next reset or
 * call, so read them before preparing another request.
 */
#include "screenres/client/ksc_client.h"

#include "screenres/request_handler.h"

namespace qv::ksc {

KscClient::KscClient(pc::Machine& m, std::uint16_t segment) : m_(m), segment_(segment) {
  point(request_list::p1, {segment_, p1_at});
  point(request_list::p2, {segment_, p2_at});
  point(request_list::p3, {segment_, p3_at});
  reset();
}

void KscClient::reset() {
  p1().fill(0, p1::size, ' ');
  p2().fill(0, p2::size, ' ');
  p2().set_word(p2::status, 0);
  p2().set_byte(p2::title, 0);
}

void KscClient::code(std::string_view two_letters) { chars(p1::code, two_letters.substr(0, 2)); }

void KscClient::selector(char c) { p1().set_byte(p1::selector, static_cast<std::uint8_t>(c)); }

void KscClient::digits(std::uint16_t at, int value, int width) {
  p1().set_digits(at, static_cast<std::uint32_t>(value), width);
}

void KscClient::chars(std::uint16_t at, std::string_view s) { p1().set_text(at, s); }

void KscClient::text(std::string_view s) {
  p1().fill(p1::text, 80, ' ');
  p1().set_text(p1::text, s.substr(0, 80));
}

void KscClient::control_digits(std::uint16_t at, int value, int width) {
  p2().set_digits(at, static_cast<std::uint32_t>(value), width);
}

void KscClient::control_chars(std::uint16_t at, std::string_view s) { p2().set_text(at, s); }

// Blank-fills first so that a shorter title leaves no tail of an earlier one. The zero first byte
// must be written last, as it is what marks "no title".
void KscClient::title(std::string_view s) {
  p2().fill(p2::title, 80, ' ');
  p2().set_text(p2::title, s.substr(0, 80));
  if (s.empty()) p2().set_byte(p2::title, 0);
}

void KscClient::text_block(int row, int column, int width, int j1, int j2, const std::vector<std::string>& lines) {
  const ClientBlock b = p3();
  const int values[] = {static_cast<int>(lines.size()), width, row, column, j1, j2};
  for (int i = 0; i < 6; ++i) b.set_digits(static_cast<std::uint32_t>(2 * i), static_cast<std::uint32_t>(values[i]), 2);
  // Text starts after six two-digit fields. With width 30 the lines go to offsets 12, 42, 72; at
  // width 80 the 25th ends exactly at p3_size, and a 26th is dropped.
  std::uint32_t at = 12;
  for (const std::string& line : lines) {
    if (at + static_cast<std::uint32_t>(width) > p3_size) break;
    std::string cut = line.substr(0, static_cast<std::size_t>(width));
    cut.resize(static_cast<std::size_t>(width), ' ');
    b.set_text(at, cut);
    at += static_cast<std::uint32_t>(width);
  }
}

void KscClient::point(std::uint16_t list_field, pc::FarPtr to) {
  // Segment word first, then offset word.
  m_.memory().write16(pc::linear(segment_, static_cast<std::uint16_t>(list_at + list_field)), to.segment);
  m_.memory().write16(pc::linear(segment_, static_cast<std::uint16_t>(list_at + list_field + 2)), to.offset);
}

pc::Registers KscClient::interrupt(std::uint16_t ax) {
  pc::Registers& regs = m_.regs();
  // The whole register set is put back before the stack check, so even when the check throws the
  // caller continues with its own registers.
  const pc::Registers saved = regs;
  regs.ax = ax;
  regs.es = segment_;
  regs.bx = list_at;
  m_.interrupt(0x65);
  const pc::Registers answer = regs;
  regs = saved;
  if (answer.ss != saved.ss || answer.sp != saved.sp || answer.bp != saved.bp)
    throw pc::MachineFault("INT 65h did not give back SS, SP and BP");
  return answer;
}

std::pair<std::uint16_t, std::uint16_t> KscClient::query() {
  const pc::Registers answer = interrupt(query_call);
  // The live DS is already the restored one here, so this compares the handler's DS with the value
  // before the call.
  if (answer.ds != m_.regs().ds) throw pc::MachineFault("the INT 65h query changed DS");
  return {answer.ax, answer.bx};
}

std::uint16_t KscClient::call() {
  interrupt(0);
  return status();
}

}  // namespace qv::ksc
