/*
 * Carries out both ends of a file exchange, with offer_file and accept_file as mirror images. The
 * sender describes its file in one message and lets the answer decide whether ZMODEM runs; the
 * receiver compares that description with its own copy, then checks the arriving file against it
 * before the file takes its name. The session keeps the byte count and, while a file is being
 * taken, the offered date text; the target path reaches the ZMODEM receiver through the global
 * receive_name, which is set just before the transfer and emptied after it.
 */
#include "link/file_offer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/dos_names.h"
#include "link/file_stamp.h"
#include "link/scom.h"
#include "link/session_args.h"
#include "link/session_frame.h"
#include "link/transfer_file.h"
#include "link/zm_receive.h"
#include "link/zmodem_transfers.h"
#include "platform/serial/unique_fd.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using serial::UniqueFd;

constexpr status_code file_open_error = -39;
constexpr status_code file_io_error = -43;
constexpr status_code garbage_received = -51;
constexpr status_code file_not_found = -52;
// "fi", name, size, mode, date text and checksum; the quotes keep the date one word despite its
// blanks.
constexpr std::size_t offer_tokens = 6;
constexpr std::size_t max_tokens = 10;

// An open regular file of the session's folder and its status.
struct LocalFile {
  UniqueFd fd;
  struct stat st {};
};

std::optional<fs::path> session_path(const Session& s, std::string_view name) {
  return safe_join(s.folder, name, name_root::drive);
}

std::optional<LocalFile> open_regular(const fs::path& path) {
  LocalFile f;
  f.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // The status is taken from the open descriptor, so it describes the very file that will be read.
  // Folders and devices count as no file.
  if (!f.fd.valid() || ::fstat(f.fd.get(), &f.st) != 0 || !S_ISREG(f.st.st_mode)) return std::nullopt;
  return f;
}

// What an offer said of the file.
struct Offer {
  // `name` and `time` are views into the message buffer of accept_file and must not outlive it.
  std::string_view name;
  std::int64_t size = 0;
  std::string_view time;  // the date text, newline included
  std::uint16_t checksum = 0;
};

// The whole file here is the offered one: the same size, the same time to the minute and the
// same checksum.
bool same_file(const fs::path& path, const Offer& offer) {
  auto f = open_regular(path);
  // The cheap tests come first, because the checksum may have to read the whole file.
  if (!f || f->st.st_size != offer.size) return false;
  if (!same_offer_time(offer.time, offer_date_text(f->st.st_mtime))) return false;
  // An unreadable file gives -1, which equals no value from 0 to 65535, so it counts as different
  // and is fetched again.
  return file_checksum(f->fd.get()) == offer.checksum;
}

// Whether the received file at `path` is what was offered; when it is, it gets the offered
// time before it takes its name.
bool take_as_offered(const fs::path& path, const Offer& offer, std::string_view stamp) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_size != offer.size) return false;
  if (file_checksum(fd.get()) != offer.checksum) return false;
  // The result does not affect the answer: a file whose date text cannot be parsed is still taken
  // and keeps the time it has.
  set_file_stamp(fd.get(), stamp);
  return true;
}

// Whether a file already at `path` may be replaced: none is there, or a regular file that
// could be written.
bool replaceable(const fs::path& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is seen as no regular file and refused. Only
  // ENOENT means that the name is free; another error refuses too.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

// Strictly less, to leave room for the NUL. Without this test set_receive_name would cut a longer
// path, and the cut path would name a different file.
bool fits_receive_name(const fs::path& path) { return path.string().size() < receive_name.size(); }

void set_receive_name(std::string_view name) {
  receive_name.fill('\0');
  std::copy_n(name.begin(), std::min(name.size(), receive_name.size() - 1), receive_name.begin());
}

}  // namespace

status_code offer_file(Session& s, std::string_view local_path, std::string_view remote_name) {
  s.transfer_bytes = 0;
  std::optional<fs::path> path = session_path(s, local_path);
  std::optional<LocalFile> file;
  // Stays -1 for a refused name, a file that cannot be opened and one that cannot be read, so all
  // three end in the same "fnf".
  int checksum = -1;
  if (path) file = open_regular(*path);
  if (file) checksum = file_checksum(file->fd.get());
  if (checksum < 0) {
    int rc = send_command(s, "fnf", {remote_name});
    return static_cast<status_code>(rc < 0 ? rc : file_not_found);
  }
  const auto size = static_cast<std::int32_t>(file->st.st_size);
  const std::string size_text = std::to_string(size) + " ";
  // The mode goes out as a signed 16-bit number: a regular file with permissions 0644 has mode
  // 33188 and is sent as -32348. accept_file does not use it.
  const std::string mode_text = std::to_string(static_cast<std::int16_t>(file->st.st_mode)) + " ";
  const std::string time_text = "\"" + offer_date_text(file->st.st_mtime) + "\"";
  // A checksum of 65534 travels as -2; the receiver's cast to 16 unsigned bits makes it 65534
  // again.
  const std::string sum_text = std::to_string(static_cast<std::int16_t>(checksum)) + " ";
  int rc = send_command(s, "fi", {remote_name, size_text, mode_text, time_text, sum_text});
  if (rc < 0) return static_cast<status_code>(rc);
  std::array<char, session_buffer_size> answer{};
  rc = receive_command(s, answer);
  if (rc < 0) return static_cast<status_code>(rc);
  if (std::strcmp(answer.data(), "no_send") == 0) return 0;
  if (std::strcmp(answer.data(), "send") != 0) return garbage_received;
  // An empty file has nothing to transfer: the receiving end creates it from the offer alone.
  if (size == 0) return static_cast<status_code>(rc);
  send_ack_burst(*s.port);
  status_code status = zmodem_send(*s.port, path->string());
  if (status == 0) s.transfer_bytes = size;
  return status;
}

status_code accept_file(Session& s, std::string_view expected_name) {
  s.transfer_bytes = 0;
  std::array<char, session_buffer_size> text{};
  int rc = receive_command(s, text);
  if (rc < 0) return static_cast<status_code>(rc);
  std::array<char*, max_tokens> tokens{};
  const std::size_t count = split_args(text.data(), tokens);
  if (count >= 1 && std::strcmp(tokens[0], "fnf") == 0) return file_not_found;
  if (count != offer_tokens || std::strcmp(tokens[0], "fi") != 0) return garbage_received;
  Offer offer;
  offer.name = tokens[1];
  offer.size = std::strtoll(tokens[2], nullptr, 10);
  offer.time = tokens[4];
  offer.checksum = static_cast<std::uint16_t>(std::strtol(tokens[5], nullptr, 10));
  // The stamp is copied with a NUL kept at its end, because `stamp` is measured up to it. Every
  // way out from here on clears it.
  s.receive_stamp.fill('\0');
  std::copy_n(offer.time.begin(), std::min(offer.time.size(), s.receive_stamp.size() - 1), s.receive_stamp.begin());
  const std::string_view stamp(s.receive_stamp.data());

  // The reason is returned even when "bad_path" itself could not be sent.
  auto refuse = [&](status_code why) {
    send_command(s, "bad_path");
    s.receive_stamp.fill('\0');
    return why;
  };
  if (!expected_name.empty() && !equal_nocase(offer.name, expected_name)) return refuse(garbage_received);
  std::optional<fs::path> path = session_path(s, offer.name);
  if (!path || !fits_receive_name(*path)) return refuse(file_open_error);
  if (same_file(*path, offer)) {
    s.receive_stamp.fill('\0');
    return static_cast<status_code>(send_command(s, "no_send"));
  }
  // The file it will be: that it can be made is checked without touching the old one, which
  // it replaces only once it is whole and as offered.
  TransferFile incoming;
  // Both checks must come before "send": after that answer the other end starts ZMODEM, and
  // "bad_path" can no longer be given.
  if (!replaceable(*path) || !incoming.CreateFor(*path)) return refuse(file_open_error);

  rc = send_command(s, "send");
  if (rc >= 0) {
    // Tells a file that differs from its offer apart from a failed transfer or disk error, since
    // the check's refusal alone would not show which it was.
    bool unlike = false;
    const ReceiveCheck as_offered = [&](const fs::path& received) {
      unlike = !take_as_offered(received, offer, stamp);
      return !unlike;
    };
    if (offer.size != 0) {
      incoming.Close();
      set_receive_name(path->string());
      rc = zmodem_receive(*s.port, as_offered);
      set_receive_name({});
    } else if (incoming.Commit(as_offered) != TransferFile::Outcome::committed) {
      rc = file_io_error;
    }
    if (unlike) rc = garbage_received;
  }
  s.receive_stamp.fill('\0');
  // The count stays 0 after a failure and after "no_send", which returned earlier.
  if (rc >= 0) s.transfer_bytes = static_cast<std::int32_t>(offer.size);
  return static_cast<status_code>(rc);
}

}  // namespace qv
