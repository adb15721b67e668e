// Whole transfers between the engine's sender and receiver over an in-memory line, and the
// receiver's and sender's answers to a peer that the test plays by hand.
#include "link/zmodem.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/transfer_hooks.h"
#include "link/zm_frames.h"
#include "link/zm_receive.h"
#include "common/tick_clock.h"
#include "tests/link/memory_line.h"
#include "tests/link/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::WriteFile;




// Subpacket end letters in what a sender wrote: ZDLE followed by 'h'..'k' is never data.
std::string EndLetters(const Bytes& wire) {
  std::string ends;
  for (std::size_t i = 0; i + 1 < wire.size(); ++i)
    if (wire[i] == ZDLE && wire[i + 1] >= ZCRCE && wire[i + 1] <= ZCRCW) ends += static_cast<char>(wire[i + 1]);
  return ends;
}

struct Side {
  std::int16_t status = 0;
  TransferTally tally;
};

class Transfer : public ::testing::Test {
 protected:
  // `time_scale` divides every wait of the line (1: real time).
  explicit Transfer(int time_scale = 25) : line(time_scale) {
    fs::create_directories(src());
    fs::create_directories(dst());
  }
  ~Transfer() override {
    set_key_hooks(nullptr, nullptr);
    set_abort_prompt_hook(nullptr);
    set_carrier_hook(nullptr);
    receive_name.fill('\0');
  }

  fs::path src() const { return dir / "src"; }
  fs::path dst() const { return dir / "dst"; }

  // The sender on end a, the receiver on end b, each on its own thread.
  void Run(const std::string& names) { Run(names, line); }
  void Run(const std::string& names, testing::MemoryLine& on) {
    std::thread receiver([&] {
      rx.status = ZmodemReceive(on.b(), nullptr, nullptr, kEscape, dst(), &rx.tally, accept);
    });
    tx.status = ZmodemSend(on.a(), names, nullptr, nullptr, kEscape, &tx.tally);
    receiver.join();
  }

  testing::TempDir dir;
  testing::MemoryLine line;
  Side tx, rx;
  ReceiveCheck accept;  // the receiver's caller's check, when set
};

class TransferSizes : public Transfer, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(TransferSizes, FileArrivesWhole) {
  const std::size_t size = GetParam();
  Bytes data = RandomBytes(size, static_cast<unsigned>(size));
  WriteFile(src() / "data.bin", data);
  Run((src() / "data.bin").string());
  EXPECT_EQ(tx.status, 0);
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(tx.tally.files_done, 1);
  EXPECT_EQ(rx.tally.files_done, 1);
  EXPECT_EQ(ReadFile(dst() / "data.bin"), data);
  // Nothing else is left in the receiving folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dst()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(ZmTransfer, TransferSizes,
                         ::testing::Values(0, 1, 1023, 1024, 1025, 1 << 20));

TEST_F(Transfer, StreamsOneFrameWhoseLastSubpacketWaitsForItsZack) {
  struct Case {
    std::size_t size;
    std::string ends;  // end letters of the data subpackets
  } const cases[] = {{1, "k"}, {1024, "k"}, {1025, "ik"}, {3000, "iik"}};
  for (const auto& c : cases) {
    testing::MemoryLine fresh;
    WriteFile(src() / "f", RandomBytes(c.size, 7));
    Run((src() / "f").string(), fresh);
    ASSERT_EQ(tx.status, 0);
    // The file information goes as one ZCRCW subpacket (twice when the receiver's second
    // ZRINIT, its answer to ZRQINIT, crossed the first offer).
    std::string ends = EndLetters(fresh.written_by_a());
    ASSERT_EQ(ends.substr(0, 1), "k");
    std::size_t data_from = ends.find_first_not_of('k');
    if (c.ends == "k") data_from = ends.size() - 1;
    EXPECT_EQ(ends.substr(data_from), c.ends) << c.size;
  }
}

TEST_F(Transfer, SeveralFilesInOneSession) {
  std::vector<Bytes> data;
  std::string names;
  for (int i = 0; i < 4; ++i) {
    data.push_back(RandomBytes(100 + 700 * i, i));
    WriteFile(src() / ("f" + std::to_string(i)), data.back());
    names += (src() / ("f" + std::to_string(i))).string() + (i % 2 ? " , " : ";");
  }
  Run(names);
  EXPECT_EQ(tx.status, 0);
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(tx.tally.files_done, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadFile(dst() / ("f" + std::to_string(i))), data[i]);
}

TEST_F(Transfer, ReceiveNameTakesThePathAsItStands) {
  WriteFile(src() / "offered.txt", {'h', 'i'});
  fs::create_directories(dir / "elsewhere");
  std::string target = (dir / "elsewhere" / "stored.txt").string();
  std::snprintf(receive_name.data(), receive_name.size(), "%s", target.c_str());
  Run((src() / "offered.txt").string());
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(ReadFile(target), (Bytes{'h', 'i'}));
  EXPECT_FALSE(fs::exists(dst() / "offered.txt"));
}

// The receiver's caller sees the whole file before it takes its name, and a refusal leaves
// the old file as it was.
TEST_F(Transfer, TheCallersCheckDecidesWhetherTheFileReplacesTheOldOne) {
  const Bytes data = RandomBytes(5000, 8);
  WriteFile(src() / "f.bin", data);
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    testing::MemoryLine fresh;
    WriteFile(dst() / "f.bin", {'o', 'l', 'd'});
    Bytes seen;
    accept = [&](const fs::path& p) {
      seen = ReadFile(p);
      return yes;
    };
    Run((src() / "f.bin").string(), fresh);
    EXPECT_EQ(seen, data);
    EXPECT_EQ(rx.status, yes ? 0 : kXferRemoteProtocol);
    EXPECT_EQ(ReadFile(dst() / "f.bin"), yes ? data : Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dst()), fs::directory_iterator()), 1);
  }
}

TEST_F(Transfer, MissingFileFailsTheSender) {
  Run((src() / "nothing-here").string());
  EXPECT_EQ(tx.status, kXferOpenFailed);
  EXPECT_EQ(rx.status, kXferRemoteAbort);
}

// Noise on the line gives an intact file or a reported failure; never a wrong file, and never
// a partial one in place of what was there.
struct NoiseCase {
  double noise;
  double drop;
  std::uint64_t seed;
};

void PrintTo(const NoiseCase& c, std::ostream* os) {
  *os << "noise " << c.noise << ", drops " << c.drop << ", seed " << c.seed;
}

class TransferNoise : public Transfer, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(TransferNoise, IntactOrReported) {
  const auto& c = GetParam();
  Bytes data = RandomBytes(48 * 1024, static_cast<unsigned>(c.seed));
  WriteFile(src() / "noisy.bin", data);
  Bytes old = {'o', 'l', 'd'};
  WriteFile(dst() / "noisy.bin", old);
  line.set_faults_from_a({c.noise, c.drop, c.seed, -1});
  line.set_faults_from_b({c.noise, c.drop, c.seed + 1, -1});
  Run((src() / "noisy.bin").string());
  if (rx.status == 0) {
    EXPECT_EQ(ReadFile(dst() / "noisy.bin"), data);
  } else {
    EXPECT_EQ(ReadFile(dst() / "noisy.bin"), old);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dst()), fs::directory_iterator()), 1);
  // A sender that says it is done was answered by a receiver that has the whole file.
  if (tx.status == 0 && tx.tally.files_done == 1) {
    EXPECT_EQ(ReadFile(dst() / "noisy.bin"), data);
  }
}

INSTANTIATE_TEST_SUITE_P(ZmTransfer, TransferNoise,
                         ::testing::Values(NoiseCase{1e-4, 0, 1}, NoiseCase{1e-4, 0, 2},
                                           NoiseCase{5e-4, 0, 3}, NoiseCase{5e-4, 5e-4, 4},
                                           NoiseCase{2e-3, 0, 5}, NoiseCase{0, 1e-3, 6},
                                           NoiseCase{2e-2, 2e-2, 7}),
                         [](const auto& info) {
                           char name[64];
                           std::snprintf(name, sizeof name, "noise%g_drop%g_seed%d", info.param.noise, info.param.drop,
                                         static_cast<int>(info.param.seed));
                           std::string n = name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST_F(Transfer, CarrierLostMidFile) {
  WriteFile(src() / "big.bin", RandomBytes(200000, 3));
  WriteFile(dst() / "big.bin", {'o', 'l', 'd'});
  set_carrier_hook([this] { return line.carrier() ? 1 : 0; });
  line.set_faults_from_a({0, 0, 1, 60000});
  Run((src() / "big.bin").string());
  EXPECT_EQ(tx.status, kXferCharTimeout);
  EXPECT_EQ(rx.status, kXferCarrierLost);
  EXPECT_EQ(ReadFile(dst() / "big.bin"), (Bytes{'o', 'l', 'd'}));
}

// The operator's Escape on one end, answered with yes or no.
class TransferAbort : public Transfer {
 protected:
  // The end on `thread` sees Escape once, at its `at`-th abort check.
  void EscapeOn(std::thread::id thread, int at, int answer) {
    escape_thread = thread;
    escape_at = at;
    set_key_hooks(
        [this] { return std::this_thread::get_id() == escape_thread && ++checks == escape_at; },
        [] { return 27; });
    set_abort_prompt_hook([answer] { return answer; });
  }
  std::thread::id escape_thread;
  int escape_at = 0;
  std::atomic<int> checks{0};
};

TEST_F(TransferAbort, EscapeAndYesOnTheSenderStopsBothEnds) {
  WriteFile(src() / "big.bin", RandomBytes(300000, 4));
  WriteFile(dst() / "big.bin", {'o', 'l', 'd'});
  EscapeOn(std::this_thread::get_id(), 40, 1);
  Run((src() / "big.bin").string());
  EXPECT_EQ(tx.status, kXferUserAbort);
  EXPECT_EQ(rx.status, kXferRemoteAbort);
  EXPECT_EQ(ReadFile(dst() / "big.bin"), (Bytes{'o', 'l', 'd'}));
  // Clean-up ran once: one cancel sequence, and it is the last thing the sender wrote.
  Bytes wire = line.written_by_a();
  ASSERT_GE(wire.size(), cancel_sequence.size());
  EXPECT_TRUE(std::equal(cancel_sequence.begin(), cancel_sequence.end(), wire.end() - cancel_sequence.size()));
  EXPECT_EQ(std::search(wire.begin(), wire.end(), cancel_sequence.begin(), cancel_sequence.end()),
            wire.end() - cancel_sequence.size());
}

TEST_F(TransferAbort, EscapeAndYesOnTheReceiverStopsBothEnds) {
  WriteFile(src() / "big.bin", RandomBytes(300000, 5));
  std::thread::id receiver_id;
  std::atomic<bool> ready{false};
  std::thread receiver([&] {
    receiver_id = std::this_thread::get_id();
    EscapeOn(receiver_id, 200, 1);
    ready = true;
    rx.status = ZmodemReceive(line.b(), nullptr, nullptr, kEscape, dst(), &rx.tally);
  });
  while (!ready) std::this_thread::yield();
  tx.status = ZmodemSend(line.a(), (src() / "big.bin").string(), nullptr, nullptr);
  receiver.join();
  EXPECT_EQ(rx.status, kXferUserAbort);
  EXPECT_EQ(tx.status, kXferRemoteAbort);
  EXPECT_FALSE(fs::exists(dst() / "big.bin"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dst()), fs::directory_iterator()), 0);
}

TEST_F(TransferAbort, EscapeAnsweredNoGoesOn) {
  Bytes data = RandomBytes(100000, 6);
  WriteFile(src() / "f.bin", data);
  EscapeOn(std::this_thread::get_id(), 10, 0);
  Run((src() / "f.bin").string());
  EXPECT_EQ(tx.status, 0);
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(ReadFile(dst() / "f.bin"), data);
}

// The test plays the other end by hand through the frame layer on end a.
class Peer : public Transfer {
 protected:
  explicit Peer(int time_scale = 25) : Transfer(time_scale) {
    peer.port = &line.a();
    peer.buffer_ready = true;
    peer.remote_flags = CANFC32;
  }
  int Header() { return ReadFrameHeader(peer, true); }
  void Hex(int type, std::int32_t pos) { SendHexHeader(peer, type, PositionData(pos)); }
  void Binary(int type, std::int32_t pos) { SendBinaryHeader(peer, type, PositionData(pos)); }
  void Data(std::string_view bytes, std::uint8_t end) {
    std::copy(bytes.begin(), bytes.end(), peer.buffer.begin());
    SendDataSubpacket(peer, static_cast<int>(bytes.size()), end);
  }
  void Offer(std::string_view name, std::string_view length) {
    Binary(ZFILE, 0);
    std::string info = std::string(name) + '\0' + std::string(length) + '\0';
    Data(info, ZCRCW);
  }
  // A whole file in one frame from position 0, then its end.
  void DataThenEof(std::string_view data) {
    Binary(ZDATA, 0);
    Data(data, ZCRCE);
    Binary(ZEOF, static_cast<std::int32_t>(data.size()));
  }
  // The receiver's word for the next file, answered by the end of the session.
  void EndSession() {
    ASSERT_EQ(Header(), ZRINIT);
    Hex(ZFIN, 0);
    ASSERT_EQ(Header(), ZFIN);
  }
  // The sender's opening: its ZRQINIT, answered by a ZRINIT with `zrinit` as its data, then its
  // offer of a file, read whole.
  void TakeOffer(std::int32_t zrinit) {
    ASSERT_EQ(Header(), ZRQINIT);
    Hex(ZRINIT, zrinit);
    ASSERT_EQ(Header(), ZFILE);
    ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  }
  // Runs the engine's receiver on end b while the test speaks.
  void StartReceiver() {
    receiver = std::thread([&] { rx.status = ZmodemReceive(line.b(), nullptr, nullptr, kEscape, dst(), &rx.tally); });
  }
  void StartSender(const std::string& names) {
    sender = std::thread([this, names] { tx.status = ZmodemSend(line.b(), names, nullptr, nullptr, kEscape, &tx.tally); });
  }
  void Finish() {
    if (receiver.joinable()) receiver.join();
    if (sender.joinable()) sender.join();
  }
  ~Peer() override { Finish(); }

  TransferContext peer;
  std::thread receiver, sender;
};

// Data for a position that is not ours are skipped as sent before our request was read; when
// the line then falls silent, the request goes again.
TEST_F(Peer, ZdataAtAnotherPositionWritesNothingAndOurPositionIsAskedAgainAfterSilence) {
  StartReceiver();
  ASSERT_EQ(Header(), ZRINIT);
  Offer("f.txt", "10");
  ASSERT_EQ(Header(), ZRPOS);
  EXPECT_EQ(HeaderPosition(peer.header), 0);
  Binary(ZDATA, 5);
  Data("XXXXX", ZCRCE);
  // The receiver waits as long for silence as a header search does: allow for two.
  int type = Header();
  if (type < 0) type = Header();
  ASSERT_EQ(type, ZRPOS);
  EXPECT_EQ(HeaderPosition(peer.header), 0);
  DataThenEof("0123456789");
  ASSERT_NO_FATAL_FAILURE(EndSession());
  line.a().WriteBuffer(Bytes{'O', 'O'});
  Finish();
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(ReadFile(dst() / "f.txt"), (Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

// The receiver after a fault, against a sender that streams on until it reads the request.
class Recovery : public Peer {
 protected:
  explicit Recovery(int time_scale = 25) : Peer(time_scale) {}
  // Three blocks of 1024 bytes, offered and asked for from 0.
  void Start() {
    data = RandomBytes(3072, 21);
    StartReceiver();
    ASSERT_EQ(Header(), ZRINIT);
    Offer("f.bin", "3072");
    ASSERT_EQ(Header(), ZRPOS);
  }
  std::string Block(int i) const { return std::string(data.begin() + 1024 * i, data.begin() + 1024 * (i + 1)); }
  // Block i as a subpacket that arrives damaged.
  void BadBlock(int i, std::uint8_t end) {
    auto packet = EncodeSubpacket(
        const_byte_span(reinterpret_cast<const std::uint8_t*>(data.data()) + 1024 * i, 1024), end, true);
    packet.bytes[100] ^= packet.bytes[100] == 'A' ? 0x02 : 0x01;
    line.a().WriteBuffer(packet.span());
  }
  void BadHeader(int type, std::int32_t pos) {
    auto header = EncodeBinaryHeader(type, PositionData(pos), true);
    header.bytes[header.size - 1] ^= 0x01;
    line.a().WriteBuffer(header.span());
  }
  // The rest of the file from block `from`, and its end, after which the receiver asks for
  // the next file.
  void RestFrom(int from) {
    Binary(ZDATA, 1024 * from);
    for (int i = from; i < 3; ++i) Data(Block(i), i < 2 ? ZCRCG : ZCRCE);
    Binary(ZEOF, 3072);
    ASSERT_NO_FATAL_FAILURE(EndSession());
    Finish();
    EXPECT_EQ(rx.status, 0);
    EXPECT_EQ(ReadFile(dst() / "f.bin"), data);
  }
  Bytes data;
};

// After a damaged subpacket: one request, and what the sender had sent before it read it
// (subpackets, more noise than a header search allows, a "*" before an escaped byte, data
// that looks like the start of a header when bit 7 is cleared, data for another position)
// costs nothing.
TEST_F(Recovery, WhatWasSentBeforeTheRequestIsSkippedWithoutAnotherRequest) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Binary(ZDATA, 0);
  Data(Block(0), ZCRCG);
  BadBlock(1, ZCRCG);
  Data(Block(2), ZCRCG);
  Bytes noise(3000, 'g');
  const std::uint8_t star_escape[] = {'*', ZDLE, 'M'};
  std::copy(std::begin(star_escape), std::end(star_escape), noise.begin() + 500);
  const std::uint8_t like_a_hex_header[] = {'*', ZDLE | 0x80, 'B' | 0x80, 'z', 'z'};
  std::copy(std::begin(like_a_hex_header), std::end(like_a_hex_header), noise.begin() + 1500);
  line.a().WriteBuffer(noise);
  Binary(ZDATA, 2048);
  Data(Block(2), ZCRCE);
  ASSERT_EQ(Header(), ZRPOS);
  EXPECT_EQ(HeaderPosition(peer.header), 1024);
  // The next word after the restart is the receiver's ZRINIT: no second request.
  ASSERT_NO_FATAL_FAILURE(RestFrom(1));
}

// A restart for an earlier request, at a position the receiver has passed: the data there
// are the same, and they are taken.
TEST_F(Recovery, ARestartAtAPositionPassedIsTaken) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Binary(ZDATA, 0);
  Data(Block(0), ZCRCG);
  Data(Block(1), ZCRCW);
  ASSERT_EQ(Header(), ZACK);
  ASSERT_NO_FATAL_FAILURE(RestFrom(1));
}

// A fault costs one error, counted once, whatever it hit: ten in a row are borne, the
// eleventh ends the transfer.
TEST_F(Recovery, EachFaultIsOneError) {
  for (int faults : {10, 11}) {
    SCOPED_TRACE(faults);
    receive_name.fill('\0');
    ASSERT_NO_FATAL_FAILURE(Start());
    Binary(ZDATA, 0);
    Data(Block(0), ZCRCW);
    ASSERT_EQ(Header(), ZACK);
    for (int i = 0; i < faults; ++i) {
      if (i % 2 == 0) {
        BadHeader(ZDATA, 1024);
      } else {
        Binary(ZDATA, 1024);
        BadBlock(1, ZCRCW);
      }
      if (i + 1 < faults || faults <= 10) {
        ASSERT_EQ(Header(), ZRPOS) << i;
        EXPECT_EQ(HeaderPosition(peer.header), 1024);
      }
    }
    if (faults <= 10) {
      ASSERT_NO_FATAL_FAILURE(RestFrom(1));
    } else {
      Finish();
      EXPECT_EQ(rx.status, kXferTooManyErrors);
    }
    line.a().DrainInput();
  }
}

// A ZEOF, or a frame from another position ending with a subpacket that wants an answer, sent
// before the sender read the request, means the sender now waits: when the answer to the
// request does not follow soon, the request was lost and goes again, well before a header
// search would give up (and before the sender's own time-out says its piece again).
TEST_F(Recovery, ARequestLostBehindWhatWaitsForAnAnswerIsMadeAgainSoon) {
  for (bool end : {true, false}) {
    SCOPED_TRACE(end ? "ZEOF" : "ZDATA");
    receive_name.fill('\0');
    ASSERT_NO_FATAL_FAILURE(Start());
    Binary(ZDATA, 0);
    Data(Block(0), ZCRCG);
    BadBlock(1, ZCRCG);
    Data(Block(2), ZCRCE);
    ASSERT_EQ(Header(), ZRPOS);  // read by the sender only after it had said:
    if (end) {
      Binary(ZEOF, 3072);
    } else {
      Binary(ZDATA, 2048);
      Data(Block(2), ZCRCW);
    }
    const std::uint32_t sent = line.a().Ticks();
    ASSERT_EQ(Header(), ZRPOS);  // as if the first had been lost
    EXPECT_LT(line.a().Ticks() - sent, seconds_to_ticks(6));
    EXPECT_EQ(HeaderPosition(peer.header), 1024);
    ASSERT_NO_FATAL_FAILURE(RestFrom(1));
    line.a().DrainInput();
  }
}

TEST_F(Peer, EndOfFileShortOfTheOfferedSizeFails) {
  WriteFile(dst() / "f.txt", {'o', 'l', 'd'});
  StartReceiver();
  ASSERT_EQ(Header(), ZRINIT);
  Offer("f.txt", "10");
  ASSERT_EQ(Header(), ZRPOS);
  DataThenEof("01234");
  Finish();
  EXPECT_EQ(rx.status, kXferRemoteProtocol);
  EXPECT_EQ(rx.tally.files_done, 0);
  EXPECT_EQ(ReadFile(dst() / "f.txt"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(Peer, EndOfFileAtAnotherPositionIsNotTakenAsTheEnd) {
  StartReceiver();
  ASSERT_EQ(Header(), ZRINIT);
  Offer("f.txt", "4");
  ASSERT_EQ(Header(), ZRPOS);
  Binary(ZEOF, 4);  // nothing of the data came
  DataThenEof("abcd");
  ASSERT_NO_FATAL_FAILURE(EndSession());
  Finish();
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(ReadFile(dst() / "f.txt"), (Bytes{'a', 'b', 'c', 'd'}));
}

TEST_F(Peer, StreamEndedByZcrceAndAnImmediateZeofIsTakenWhole) {
  // What a standard sender does: one frame of ZCRCG subpackets, the last ended by ZCRCE,
  // and ZEOF right behind it without waiting for an answer.
  Bytes data = RandomBytes(2500, 11);
  StartReceiver();
  ASSERT_EQ(Header(), ZRINIT);
  Offer("std.bin", "2500");
  ASSERT_EQ(Header(), ZRPOS);
  Binary(ZDATA, 0);
  for (std::size_t at = 0; at < data.size(); at += 1024) {
    std::size_t n = std::min<std::size_t>(1024, data.size() - at);
    std::copy(data.begin() + at, data.begin() + at + n, peer.buffer.begin());
    SendDataSubpacket(peer, static_cast<int>(n), at + n < data.size() ? ZCRCG : ZCRCE);
  }
  Binary(ZEOF, 2500);
  // The next word from the receiver is its ZRINIT for the next file: no ZACK, no ZRPOS.
  ASSERT_NO_FATAL_FAILURE(EndSession());
  line.a().WriteBuffer(Bytes{'O', 'O'});
  Finish();
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(rx.tally.files_done, 1);
  EXPECT_EQ(ReadFile(dst() / "std.bin"), data);
}

struct NameCase {
  std::string offered;
  const char* stored;  // in the receiving folder; null when refused
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << "offered \"";
  for (char ch : c.offered.size() > 40 ? c.offered.substr(0, 37) + "..." : c.offered) {
    if (static_cast<unsigned char>(ch) < 0x20) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", ch);
      *os << hex;
    } else {
      *os << ch;
    }
  }
  *os << "\"";
}

class OfferedNames : public Peer, public ::testing::WithParamInterface<NameCase> {};

// A name is stored without its path, inside the receiving folder; one that cannot be a file
// there is declined with ZSKIP, and the session goes on.
TEST_P(OfferedNames, StayInTheReceivingFolder) {
  const auto& c = GetParam();
  StartReceiver();
  ASSERT_EQ(Header(), ZRINIT);
  Offer(c.offered, "2");
  if (c.stored == nullptr) {
    ASSERT_EQ(Header(), ZSKIP);
    Hex(ZFIN, 0);
    ASSERT_EQ(Header(), ZFIN);
    Finish();
    EXPECT_EQ(rx.status, 0);
    EXPECT_EQ(rx.tally.files_skipped, 1);
    ASSERT_EQ(rx.tally.skipped.size(), 1u);
    // The name as shown holds no control characters.
    for (char ch : rx.tally.skipped[0]) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
    EXPECT_EQ(std::distance(fs::directory_iterator(dst()), fs::directory_iterator()), 0);
    return;
  }
  ASSERT_EQ(Header(), ZRPOS);
  DataThenEof("ok");
  ASSERT_NO_FATAL_FAILURE(EndSession());
  Finish();
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(ReadFile(dst() / c.stored), (Bytes{'o', 'k'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dst()), fs::directory_iterator()), 1);
}

const std::string kLongest(143, 'n');

INSTANTIATE_TEST_SUITE_P(ZmTransfer, OfferedNames,
                         ::testing::Values(NameCase{"plain.txt", "plain.txt"},
                                           NameCase{"/etc/passwd", "passwd"},
                                           NameCase{"C:\\DOS\\X.BAT", "X.BAT"},
                                           NameCase{"../../up.txt", "up.txt"},
                                           NameCase{"a:b", "b"},
                                           NameCase{std::string(200, 'p') + "/short", "short"},
                                           NameCase{"/x/" + kLongest, kLongest.c_str()},
                                           NameCase{kLongest + "n", nullptr},
                                           NameCase{"..", nullptr},
                                           NameCase{"x/..", nullptr},
                                           NameCase{"CON", nullptr},
                                           NameCase{"nul.txt", nullptr},
                                           NameCase{"a\x01\x1b[2Jb", nullptr},
                                           NameCase{"tab\there", nullptr},
                                           NameCase{"dir/", nullptr},
                                           NameCase{"", nullptr}));

// A refused name in the middle of a batch skips that file alone.
TEST_F(Transfer, ARefusedNameInABatchSkipsThatFileAlone) {
  std::string names;
  for (const char* n : {"first.txt", "CON", "last.txt"}) {
    WriteFile(src() / n, Bytes(3000, static_cast<std::uint8_t>(n[0])));
    names += (src() / n).string() + " ";
  }
  Run(names);
  EXPECT_EQ(tx.status, 0);
  EXPECT_EQ(rx.status, 0);
  EXPECT_EQ(tx.tally.files_done, 2);
  EXPECT_EQ(tx.tally.files_skipped, 1);
  EXPECT_EQ(rx.tally.files_done, 2);
  EXPECT_EQ(rx.tally.skipped, (std::vector<std::string>{"CON: a device name"}));
  EXPECT_EQ(ReadFile(dst() / "first.txt"), Bytes(3000, 'f'));
  EXPECT_EQ(ReadFile(dst() / "last.txt"), Bytes(3000, 'l'));
  EXPECT_EQ(std::distance(fs::directory_iterator(dst()), fs::directory_iterator()), 2);
}

// The length limit is the name's, not the path's: a file deep in folders is sent.
TEST_F(Transfer, AFileOfAnyPathLengthIsSent) {
  fs::path deep = src();
  for (int i = 0; i < 6; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  fs::create_directories(deep);
  WriteFile(deep / "f.bin", Bytes(10, 'x'));
  ASSERT_GT((deep / "f.bin").string().size(), kXferNameMax);
  Run((deep / "f.bin").string());
  EXPECT_EQ(tx.status, 0);
  EXPECT_EQ(ReadFile(dst() / "f.bin"), Bytes(10, 'x'));
}

TEST_F(Peer, PositionRequestAtOrPastTheEndGetsZeof) {
  for (std::int32_t asked : {100, 5000}) {
    WriteFile(src() / "f.bin", RandomBytes(100, 1));
    StartSender((src() / "f.bin").string());
    ASSERT_NO_FATAL_FAILURE(TakeOffer(0x27000000));
    Hex(ZRPOS, asked);
    ASSERT_EQ(Header(), ZEOF);
    EXPECT_EQ(HeaderPosition(peer.header), 100);
    Hex(ZRINIT, 0x27000000);
    ASSERT_EQ(Header(), ZFIN);
    Hex(ZFIN, 0);
    Finish();
    EXPECT_EQ(tx.status, 0);
    EXPECT_EQ(tx.tally.files_done, 1);
  }
}

// The test plays the receiver: the sender streams, ends the file with ZCRCW and says
// nothing more until it is answered.
class PeerReceiver : public Peer {
 protected:
  explicit PeerReceiver(int time_scale = 25) : Peer(time_scale) {}

  // Runs the sender up to the first data subpacket of the file, offered at position 0.
  void StartFile(std::size_t size) {
    WriteFile(src() / "f.bin", Bytes(size, 'd'));
    StartSender((src() / "f.bin").string());
    ASSERT_NO_FATAL_FAILURE(TakeOffer(0x27000000));
    Hex(ZRPOS, 0);
    ASSERT_EQ(Header(), ZDATA);
  }
  // Subpackets up to the one that ends the frame; its end letter.
  int ReadToFrameEnd() {
    int end;
    while ((end = ReadDataSubpacket(peer)) == ZCRCG) {
    }
    return end;
  }
  // Nothing more comes from the sender for a while: only the XON behind its ZCRCW.
  void ExpectSilence() {
    EXPECT_EQ(line.a().ReadCharTimed(300), XON);
    EXPECT_EQ(line.a().ReadCharTimed(300), kNoByte);
  }
  void Close(int files = 1) {
    Hex(ZRINIT, 0x27000000);
    ASSERT_EQ(Header(), ZFIN);
    Hex(ZFIN, 0);
    Finish();
    EXPECT_EQ(tx.status, 0);
    EXPECT_EQ(tx.tally.files_done, files);
  }
};

// The same in real time, where the ends' own time-outs take their seconds: what must come
// at once is timed.
class PeerReceiverInRealTime : public PeerReceiver {
 protected:
  PeerReceiverInRealTime() : PeerReceiver(1) {}
  // The next header, which must come well within the sender's 10-second search for one.
  int PromptHeader() {
    auto start = std::chrono::steady_clock::now();
    int type = Header();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    return type;
  }
};

TEST_F(PeerReceiverInRealTime, AnUnreadableAnswerToTheLastSubpacketBringsItAgainAtOnce) {
  StartFile(3000);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  auto zack = EncodeHexHeader(ZACK, PositionData(3000));
  zack.bytes[8] = zack.bytes[8] == '0' ? '1' : '0';  // a damaged digit: the CRC fails
  line.a().WriteBuffer(zack.span());
  ASSERT_EQ(PromptHeader(), ZDATA);
  EXPECT_EQ(HeaderPosition(peer.header), 2048);
  ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  EXPECT_EQ(peer.data_length, 952);
  Hex(ZACK, 3000);
  ASSERT_EQ(Header(), ZEOF);
  Close();
}

TEST_F(PeerReceiverInRealTime, ALostOfferOfALaterFileIsMadeAgainAtOnce) {
  WriteFile(src() / "f1", Bytes(1000, '1'));
  WriteFile(src() / "f2", Bytes(1000, '2'));
  StartSender((src() / "f1").string() + " " + (src() / "f2").string());
  ASSERT_NO_FATAL_FAILURE(TakeOffer(0x27000000));
  Hex(ZRPOS, 0);
  ASSERT_EQ(Header(), ZDATA);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  Hex(ZACK, 1000);
  ASSERT_EQ(Header(), ZEOF);
  Hex(ZRINIT, 0x27000000);
  ASSERT_EQ(Header(), ZFILE);
  ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  Hex(ZRINIT, 0x27000000);  // as a receiver says when the offer did not reach it
  ASSERT_EQ(PromptHeader(), ZFILE);
  ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer.buffer.data())), "f2");
  Hex(ZRPOS, 0);
  ASSERT_EQ(Header(), ZDATA);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  Hex(ZACK, 1000);
  ASSERT_EQ(Header(), ZEOF);
  Close(2);
}

TEST_F(PeerReceiver, ZeofComesOnlyAfterTheLastSubpacketsZack) {
  StartFile(3000);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  EXPECT_EQ(peer.data_length, 952);
  ExpectSilence();
  Hex(ZACK, 3000);
  ASSERT_EQ(Header(), ZEOF);
  EXPECT_EQ(HeaderPosition(peer.header), 3000);
  Close();
}

TEST_F(PeerReceiver, ZrposForTheLastSubpacketResendsItAndWaitsAgain) {
  StartFile(3000);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  Hex(ZRPOS, 2048);  // the last subpacket arrived damaged
  ASSERT_EQ(Header(), ZDATA);
  EXPECT_EQ(HeaderPosition(peer.header), 2048);
  ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  EXPECT_EQ(peer.data_length, 952);
  ExpectSilence();
  Hex(ZACK, 3000);
  ASSERT_EQ(Header(), ZEOF);
  Close();
}

TEST_F(PeerReceiver, ZrposAsTheAnswerToZeofResumesTheData) {
  StartFile(3000);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  Hex(ZACK, 3000);
  ASSERT_EQ(Header(), ZEOF);
  Hex(ZRPOS, 1024);  // the receiver finds it is missing data after all
  ASSERT_EQ(Header(), ZDATA);
  EXPECT_EQ(HeaderPosition(peer.header), 1024);
  // After a position request each subpacket waits for its ZACK.
  ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  EXPECT_EQ(peer.data_length, 1024);
  Hex(ZACK, 2048);
  ASSERT_EQ(Header(), ZDATA);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  Hex(ZACK, 3000);
  ASSERT_EQ(Header(), ZEOF);
  Close();
}

// A request that the receiver had sent before it took the file brings the sender back to
// the data; the receiver's word for the next file then means this one is done.
TEST_F(PeerReceiver, ARequestOlderThanTheEndLeavesTheFileDoneWhenTheReceiverMovesOn) {
  StartFile(3000);
  ASSERT_EQ(ReadToFrameEnd(), ZCRCW);
  Hex(ZACK, 3000);
  ASSERT_EQ(Header(), ZEOF);
  Hex(ZRPOS, 2048);
  ASSERT_EQ(Header(), ZDATA);
  ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  Close();
}

TEST_F(Peer, UnexpectedValidHeadersEndInTooManyErrors) {
  WriteFile(src() / "f.bin", Bytes(5000, 'd'));
  StartSender((src() / "f.bin").string());
  // No overlapped I/O: each subpacket waits for an answer.
  ASSERT_NO_FATAL_FAILURE(TakeOffer(0x21000000));
  Hex(ZRPOS, 0);
  ASSERT_EQ(Header(), ZDATA);
  ASSERT_EQ(ReadDataSubpacket(peer), ZCRCW);
  for (int i = 0; i < 12; ++i) Hex(ZNAK, 0);
  Finish();
  EXPECT_EQ(tx.status, kXferTooManyErrors);
}

}  // namespace
}  // namespace qv
