// The state of one ZMODEM transfer and the engine's core around it: set-up and clean-up, the
// opening of the file, the abort check that also drives the caller's progress display, the
// engine's messages, the timed writes and the cancel sequence.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "link/byte_channel.h"
#include "link/transfer_file.h"

namespace qv {

// The engine's failure codes, kept in TransferContext::status.
inline constexpr std::int16_t kXferNoBuffer = -601;       // also: a read while sending gave nothing
inline constexpr std::int16_t kXferOpenFailed = -602;
inline constexpr std::int16_t kXferUserAbort = -605;
inline constexpr std::int16_t kXferRemoteAbort = -606;
inline constexpr std::int16_t kXferWriteFailed = -607;    // writing received data
inline constexpr std::int16_t kXferTooManyErrors = -610;
inline constexpr std::int16_t kXferBufferTimeout = -612;
inline constexpr std::int16_t kXferRemoteProtocol = -614; // the other end broke its own word
inline constexpr std::int16_t kXferCharTimeout = -615;    // also: carrier lost while sending
inline constexpr std::int16_t kXferCarrierLost = -616;    // carrier lost while receiving

inline constexpr int kXferBufferSize = 1024;
inline constexpr int kXferErrorLimit = 10;  // more errors than this fail the transfer
inline constexpr std::size_t kXferMessageMax = 85;
inline constexpr std::size_t kXferNameMax = 143;
inline constexpr std::uint8_t kEscape = 27;

// Ten CAN and ten BS: what a failing end sends to stop the other.
inline constexpr std::array<std::uint8_t, 20> cancel_sequence = {
    0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
    0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};

struct TransferContext {
  std::int32_t block_number = 0;
  std::int32_t position = 0;      // bytes sent or received so far
  std::int32_t file_length = 0;   // sender: the file's size; receiver: the size offered
  std::function<void(std::string_view)> message_routine;
  std::function<void(TransferContext&)> idle_routine;
  std::array<std::uint8_t, kXferBufferSize> buffer{};
  TransferFile file;
  std::string file_name;          // the name being sent or written
  ByteChannel* port = nullptr;
  std::int16_t abort_key = kEscape;
  std::int16_t status = 0;
  std::int16_t data_length = 0;   // bytes in buffer for the current subpacket
  std::int16_t error_count = 0;
  bool sending = false;
  std::int16_t can_count = 0;
  std::int16_t garbage_count = 0;
  std::uint16_t remote_flags = 0; // sender: the receiver's capability byte
  std::int16_t ack_each = 0;      // 1 while every subpacket waits for its ZACK
  std::string_view file_list;     // sender: the caller's list of names
  std::size_t list_cursor = 0;    // sender: where the next name starts
  std::uint16_t remote_buffer = 0;
  std::uint16_t window_used = 0;
  std::array<std::uint8_t, 4> header{};  // ZP0..ZP3 of the last header read
  std::int16_t header_format = 0;         // 'A', 'B' or 'C'; -8 when no header start was found

  // Beside the engine's own fields: where received files go, the outcome per file, and
  // whether clean-up has run (after it nothing more is sent).
  std::filesystem::path folder;   // receiver: the folder for names from the other end
  ReceiveCheck accept_received;   // receiver: the caller's check of each whole file, or empty
  std::int16_t files_done = 0;    // files that went across whole
  std::int16_t files_skipped = 0; // files the receiver declined
  std::vector<std::string> skipped;  // receiver: each declined name, with why
  bool offer_answered = false;    // receiver: a ZSKIP went out; the next offer comes unasked
  bool heard = false;             // a good header came from the other end
  bool offered = false;           // sender: a file has been offered in this session
  std::int32_t subpacket_at = 0;  // sender: where the last data subpacket began
  bool end_sent = false;          // sender: ZEOF at the file's end has gone out for this file
  bool length_known = false;      // receiver: the offer carried a length
  // Receiver, after its own position request: what still comes is data the sender sent
  // before it read the request, skipped up to a ZDATA header for our position; no garbage
  // limit, no error for what is skipped.
  bool recovering = false;
  std::int16_t pad_waits = 0;     // silent waits that end a header search; 0: the usual 10
  bool buffer_ready = false;
  bool cleaned_up = false;
};

// Starts a transfer: 1 when it may go on, else 0 (status says why).
int XferSetup(TransferContext& ctx);
// Opens file_name: for reading when sending (refused when its name without the path is longer
// than kXferNameMax), as a new temporary file when receiving. 1 when open, else 0.
int XferOpenFile(TransferContext& ctx);
// Runs the idle routine and looks at the keyboard; 1 when the transfer is aborted (or has
// already been cleaned up), else 0.
int XferCheckAbort(TransferContext& ctx);
// Formats a message of at most 85 characters and passes it to the message routine.
void XferMessage(TransferContext& ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Ends the transfer once: closes the file; after a failure cancels the other end, waits about
// a second and drops what came in. Later calls do nothing.
void XferCleanup(TransferContext& ctx);

// Timed writes: retry while the line is full, for up to 60 s.
int WriteBufferTimed(TransferContext& ctx, const_byte_span bytes);
// A subpacket or other byte run that the protocol would write byte by byte: the byte timing
// (30 s) and failure code (-615), in one call.
int WriteBytesTimed(TransferContext& ctx, const_byte_span bytes);

// Counts one protocol error; 1 when that made the transfer fail (-610).
int CountError(TransferContext& ctx);
// One good frame: takes one off the error count.
void CountGood(TransferContext& ctx);

}  // namespace qv
