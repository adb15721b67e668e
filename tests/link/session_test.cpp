// Session messages between two ends on the line simulator: the frames, their answers, the
// re-sends and the tries. One end is the real session code; where a test needs an end that
// misbehaves, the other end writes and reads raw bytes.
#include <array>
#include <string>

#include "link/session_frame.h"
#include "tests/link/two_ends.h"

namespace qv::testing {
namespace {

// The bursts exactly as the port functions write them, five ACKs or six NAKs. Tests compare whole
// strings with these, so a second or a cut burst shows as well.
const std::string acks(5, '\x06');
const std::string naks(6, '\x15');

// The text of the next frame that comes, without checking its sum; empty when none came.
std::string next_frame(serial::SerialPort& port, std::int32_t seconds) {
  // Each of the five reads below has its own allowance, so a call can last up to five times the
  // seconds given.
  std::array<char, 400> text{};
  if (wait_string(port, seconds, frame_start) != 0) return {};
  if (read_until(port, seconds, text, '\r') != 0) return {};
  if (wait_string(port, seconds, frame_end) != 0) return {};
  // The two checksum bytes are read only to clear them from the line; left there, they would turn
  // up in the next read.
  if (port_getc_timed(port, seconds) < 0 || port_getc_timed(port, seconds) < 0) return {};
  return text.data();
}

// Takes the sum as a separate argument so that a test can send a wrong one with an intact text.
// The low byte goes first.
std::string raw_frame(std::string_view text, std::uint16_t sum) {
  std::string f = frame_of(text);
  f += static_cast<char>(sum & 0xFF);
  f += static_cast<char>(sum >> 8);
  return f;
}

std::size_t count_of(const std::string& bytes, std::string_view what) {
  std::size_t n = 0;
  for (auto at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
  return n;
}

using SessionTest = TwoEnds;

TEST_F(SessionTest, AMessageWhoseChecksumHoldsAnXoffArrives) {
  line();
  // The -99 is no status of the session code, so a receive that never ran cannot pass for a
  // success.
  int sent = 0, got = -99;
  std::array<char, session_buffer_size> text{};
  run([&] { sent = send_command(hub_, "who", {"005", "PRICES"}); },
      [&] { got = receive_command(store_, text); });
  // Success is the ACK byte itself, 6, and not 0.
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(got, 0);
  EXPECT_STREQ(text.data(), "who 005 PRICES");
}

TEST_F(SessionTest, ANakBurstBringsOneCopy) {
  line();
  int sent = 0;
  std::string first, copy, after;
  run([&] { sent = send_command(hub_, "recv", {"A.DAT"}); },
      [&] {
        first = next_frame(*store_port_, 5);
        // All six NAKs arrive in answer to one frame. If each counted as an answer, the sender
        // would write up to six copies.
        put(*store_port_, naks);
        copy = next_frame(*store_port_, 5);
        put(*store_port_, acks);
        // Listens on after the ACKs, for a copy that a left-over NAK might still bring.
        after = take_for(*store_port_, 4);
      });
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(first, "recv A.DAT");
  EXPECT_EQ(copy, "recv A.DAT");
  EXPECT_EQ(count_of(after, frame_start), 0u) << "one copy per burst, however many NAKs it held";
}

TEST_F(SessionTest, TheRestOfAnAckBurstAnswersNoLaterFrame) {
  // At 300 baud the five ACKs take 170 ms to arrive; the second frame is never answered.
  line(300, true);
  int first = 0, second = 0;
  run([&] {
        first = send_command(hub_, "who", {"005"});
        second = send_command(hub_, "end_session", {"ACT1", "005"});
      },
      [&] {
        next_frame(*store_port_, 10);
        // The first of these ACKs ends the first send; the other four are still arriving when the
        // second begins. Taken for its answer, they would make it return 6.
        put(*store_port_, acks);
        next_frame(*store_port_, 10);
        take_for(*store_port_, 4);
      });
  EXPECT_EQ(first, 6);
  EXPECT_EQ(second, -2);
}

TEST_F(SessionTest, ALongFrameAtLowSpeedIsAcknowledged) {
  // 250 characters take over 8 seconds to leave at 300 baud: the 2 seconds of the answer's wait
  // start when the frame has left.
  hub_timeout_ = store_timeout_ = 30;
  line(300, true);
  // The text has 5 + 240 + 2 = 247 characters. Markers, CR and checksum add 13 bytes, and 260
  // bytes at about 30 a second take nearly nine seconds.
  const std::string name(240, 'N');
  int sent = 0, got = -99;
  std::array<char, session_buffer_size> text{};
  run([&] { sent = send_command(hub_, "recv", {name, "Y"}); },
      [&] { got = receive_command(store_, text); });
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(std::string(text.data()), "recv " + name + " Y");
}

TEST_F(SessionTest, ResendsThatEndOnANakFail) {
  hub_timeout_ = 4;
  line();
  int sent = 0, copies = 0;
  run([&] { sent = send_command(hub_, "who", {"005"}); },
      [&] {
        // Refuses every copy until none comes for four seconds, which is when the sender has given
        // up.
        while (!next_frame(*store_port_, 4).empty()) {
          ++copies;
          put(*store_port_, naks);
        }
      });
  EXPECT_EQ(sent, -2) << "a NAK at the end of the session time-out is no success";
  // The first frame and at least one re-send; a single copy would mean that the NAKs were not
  // heeded.
  EXPECT_GE(copies, 2);
}

TEST_F(SessionTest, NoAnswerIsATimeOut) {
  line();
  int sent = 0;
  // The far end reads the frame but stays silent, so only the time-out can end the send.
  run([&] { sent = send_command(hub_, "who", {"005"}); }, [&] { take_for(*store_port_, 4); });
  EXPECT_EQ(sent, -2);
}

TEST_F(SessionTest, RestartIsWrittenOnce) {
  line();
  int sent = -99;
  std::string first, after;
  run([&] { sent = send_command(hub_, "RESTART"); },
      [&] {
        first = next_frame(*store_port_, 5);
        // These NAKs would bring a copy of any other command.
        put(*store_port_, naks);
        after = take_for(*store_port_, 3);
      });
  // The result is 0 and not 6, because no answer is waited for.
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(first, "RESTART");
  EXPECT_EQ(after, "");
}

TEST_F(SessionTest, ATextTooLongForAFrameIsNotSent) {
  line();
  int sent = 0;
  std::string seen;
  // "recv " and 251 characters make a text of 256.
  run([&] { sent = send_command(hub_, "recv", {std::string(251, 'x')}); },
      [&] { seen = take_for(*store_port_, 2); });
  EXPECT_EQ(sent, -9);
  // The length is checked before the first byte goes out, so the far end is not left with half a
  // frame.
  EXPECT_EQ(seen, "");
}

TEST_F(SessionTest, ADamagedFrameIsRefusedAndItsCopyTaken) {
  line();
  int got = -99;
  std::array<char, session_buffer_size> text{};
  std::string answer_to_bad, answer_to_good;
  run([&] {
        // One flipped bit in the high byte of the sum, with the text and markers intact: only the
        // checksum test can refuse this frame.
        put(*hub_port_, raw_frame("who 005", text_checksum("who 005") ^ 0x0100));
        // Two seconds collect the whole burst, so none of its NAKs is counted with the second
        // answer.
        answer_to_bad = take_for(*hub_port_, 2);
        put(*hub_port_, raw_frame("who 005", text_checksum("who 005")));
        answer_to_good = take_for(*hub_port_, 2);
      },
      [&] { got = receive_command(store_, text); });
  EXPECT_EQ(answer_to_bad, naks);
  EXPECT_EQ(answer_to_good, acks);
  EXPECT_EQ(got, 0);
  EXPECT_STREQ(text.data(), "who 005");
}

TEST_F(SessionTest, TheFifthFailedTryEndsWithNaksToo) {
  line();
  int got = -99;
  std::array<char, session_buffer_size> text{};
  std::string answers;
  run([&] {
        for (int i = 0; i < 5; ++i) {
          // The sum of "who" is 0B2Dh, so 1234h fails on each try.
          put(*hub_port_, raw_frame("who", 0x1234));
          answers += take_for(*hub_port_, 2);
        }
      },
      [&] { got = receive_command(store_, text); });
  EXPECT_EQ(got, -51);
  // Five bursts for five frames: the last failure is answered before the receiver returns -51.
  EXPECT_EQ(answers, naks + naks + naks + naks + naks);
}

TEST_F(SessionTest, AMessageLongerThanTheBufferIsRefusedNotCut) {
  line();
  // The 305 characters go out with their correct sum, which leaves the length as the only ground
  // for refusal.
  const std::string long_text = "recv " + std::string(300, 'L');
  int got = -99;
  std::array<char, session_buffer_size> text{};
  std::string answer;
  run([&] {
        put(*hub_port_, raw_frame(long_text, text_checksum(long_text)));
        answer = take_for(*hub_port_, 2);
        put(*hub_port_, raw_frame("who", text_checksum("who")));
        take_for(*hub_port_, 2);
      },
      [&] { got = receive_command(store_, text); });
  EXPECT_EQ(answer, naks);
  // The refusal costs one try and does not end the call, so the shorter message is taken by the
  // same receive.
  EXPECT_EQ(got, 0);
  EXPECT_STREQ(text.data(), "who");
}

TEST_F(SessionTest, ManyMessagesBothWays) {
  line();
  const int n = 20;
  int good_sends = 0, good_receives = 0;
  std::string order;
  run([&] {
        std::array<char, session_buffer_size> text{};
        for (int i = 0; i < n; ++i) {
          if (send_command(hub_, "who", {std::to_string(i)}) == 6) ++good_sends;
          // The answer has to carry this round's number; one left over from the round before would
          // not count.
          if (receive_command(hub_, text) == 0 && std::string(text.data()) == "iam " + std::to_string(i)) ++good_receives;
        }
      },
      [&] {
        std::array<char, session_buffer_size> text{};
        for (int i = 0; i < n; ++i) {
          if (receive_command(store_, text) == 0) order += std::string(text.data()) + ";";
          // The answer is sent even when the receive failed, which keeps both ends in the same
          // round.
          send_command(store_, "iam", {std::to_string(i)});
        }
      });
  EXPECT_EQ(good_sends, n);
  EXPECT_EQ(good_receives, n);
  std::string want;
  for (int i = 0; i < n; ++i) want += "who " + std::to_string(i) + ";";
  // Comparing the whole sequence shows a message that was lost, doubled or out of order, which a
  // count could miss.
  EXPECT_EQ(order, want);
}

}  // namespace
}  // namespace qv::testing
