/*
 * Runs both ends of an acknowledged message exchange over the session's port, which must be in its
 * slot first. The sender checks and frames a text, then repeats the frame for as long as NAKs come
 * back and time allows. The receiver looks for the markers, compares the checksum and answers each
 * try with a burst.
 */
#include "link/session.h"

#include <cstring>
#include <string>

#include "common/dos_names.h"
#include "link/scom.h"
#include "link/sec_timer.h"
#include "link/session_frame.h"

namespace qv {
namespace {

constexpr status_code invalid_parameters = -9;
constexpr status_code garbage_received = -51;
constexpr int ack_wait_seconds = 2;
constexpr int receive_tries = 5;
constexpr std::uint8_t ack_nak[] = {ack_byte, nak_byte, 0};

}  // namespace

status_code open_session_port(Session& s, std::string_view port_name, std::int32_t baud,
                              int data_bits, char parity, int stop_bits) {
  status_code rc = port_open(s.port, port_name, baud, data_bits, parity, stop_bits);
  if (s.port->is_open()) s.port->SetXonXoff(0);
  return rc;
}

int send_command(Session& s, std::string_view word, std::initializer_list<std::string_view> args) {
  serial::SerialPort& port = *s.port;
  sec_timer session;
  timer_start(session, s.session_timeout);
  const std::string text = message_text(word, args);
  // The set is given its length, 2, because a plain literal would end at its NUL. A CR would end
  // the text early at the receiver, and a NUL would stop port_puts in mid-frame.
  if (text.size() > session_text_max || text.find_first_of(std::string_view("\0\r", 2)) != std::string::npos)
    return invalid_parameters;
  const std::string frame = frame_of(text);
  const std::uint16_t sum = text_checksum(text);
  auto write_frame = [&] {
    port_puts(port, frame);
    // port_puts stops at a NUL and either checksum byte may be 0, so they go out singly: 1234h as
    // 34h, 12h.
    port_putc(port, static_cast<std::uint8_t>(sum & 0xFF));
    port_putc(port, static_cast<std::uint8_t>(sum >> 8));
  };
  if (equal_nocase(word, "restart")) {
    write_frame();
    return 0;
  }
  // Answer bytes left from before are no answer to this frame.
  drain_chars(port, ack_nak);
  for (;;) {
    write_frame();
    // At 300 baud a long frame takes longer than the answer's wait to leave.
    wait_sent(port);
    int answer = wait_ack(port, ack_wait_seconds);
    // The rest of the burst must not answer the next copy or the next frame.
    if (answer == ack_byte || answer == nak_byte) drain_burst(port);
    if (answer != nak_byte) return answer;
    // Looked at only after a NAK, so the first copy is sent whatever the time-out.
    if (timer_expired(session) != 0) return records::st_time_out;
  }
}

int receive_command(Session& s, std::span<char> buffer) {
  serial::SerialPort& port = *s.port;
  const std::int32_t wait = s.session_timeout;
  // One byte more than the longest legal text, so that a longer one shows.
  std::array<char, session_buffer_size + 1> text{};
  int failure = garbage_received;
  for (int tries = 0; tries < receive_tries; ++tries) {
    // read_until appends to what the buffer holds, so a failed try's text must be cleared.
    text[0] = '\0';
    int rc = wait_string(port, wait, frame_start);
    if (rc >= 0) rc = read_until(port, wait, text, '\r');
    if (rc >= 0) rc = wait_string(port, wait, frame_end);
    // A failure passes down through low and high without further reads, so high >= 0 means that
    // every step worked.
    int low = rc >= 0 ? port_getc_timed(port, wait) : rc;
    int high = low >= 0 ? port_getc_timed(port, wait) : low;
    if (high >= 0) {
      const std::size_t n = std::strlen(text.data());
      // A 300-byte text is stored as 256 bytes and so still fails the limit of 255.
      const bool fits = n <= session_text_max && n < buffer.size();
      if (fits && text_checksum({text.data(), n}) == low + 256 * high) {
        std::memcpy(buffer.data(), text.data(), n + 1);
        send_ack_burst(port);
        return 0;
      }
      rc = garbage_received;
    } else {
      rc = high;
    }
    send_nak_burst(port);
    failure = rc;
    if (rc == records::st_user_abort) break;
  }
  return failure;
}

std::int32_t last_transfer_bytes(const Session& s) { return s.transfer_bytes; }

}  // namespace qv
