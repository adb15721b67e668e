// Appends kept in memory (see tail_buffered in env.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "database/env.h"

namespace qv::db {

namespace {

// Holds the bytes from start_ on in tail_ and leaves those below it to base_, so that small
// appends reach the file as one larger write. Reads and writes that cross start_ are split there.
// flush() moves the tail into the file when a write brings it to limit_, before a cut below
// start_, and at close. A negative start_ turns the buffering off.
class TailBufferedFile : public File {
 public:
  TailBufferedFile(std::unique_ptr<File> base, std::size_t limit)
      : base_(std::move(base)), limit_(limit), start_(base_->size()) {}
  ~TailBufferedFile() override { close(); }

  std::int64_t read_at(std::int64_t offset, std::uint8_t* buf, std::size_t n) override {
    if (start_ < 0 || offset < 0) return base_->read_at(offset, buf, n);
    // The end is clamped to the logical size, tail included. With start_ 100 and 20 kept bytes, a
    // read of 50 at 90 ends at 120: 10 bytes come from the file, 20 from the tail, and 30 is
    // returned.
    const std::int64_t end = std::min(offset + static_cast<std::int64_t>(n), size());
    if (offset >= end) return 0;
    std::size_t done = 0;
    if (offset < start_) {
      const std::size_t part = static_cast<std::size_t>(std::min(end, start_) - offset);
      const std::int64_t r = base_->read_at(offset, buf, part);
      // A short read or an error goes back as it is; tail bytes must not follow a gap in buf.
      if (r != static_cast<std::int64_t>(part)) return r;
      done = part;
    }
    if (end > start_) {
      const std::int64_t from = std::max(offset, start_);
      const std::size_t part = static_cast<std::size_t>(end - from);
      std::memcpy(buf + done, tail_.data() + (from - start_), part);
      done += part;
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t write_at(std::int64_t offset, const std::uint8_t* buf, std::size_t n) override {
    if (start_ < 0 || offset < 0) return base_->write_at(offset, buf, n);
    std::size_t done = 0;
    if (offset < start_) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::int64_t>(start_ - offset, static_cast<std::int64_t>(n)));
      const std::int64_t r = base_->write_at(offset, buf, part);
      if (r != static_cast<std::int64_t>(part)) return r;
      done = part;
    }
    if (done < n) {
      const std::size_t at = static_cast<std::size_t>(offset + static_cast<std::int64_t>(done) - start_);
      // A write past the end fills the gap with zeros; one inside the tail leaves its length
      // alone.
      if (tail_.size() < at + (n - done)) tail_.resize(at + (n - done), 0);
      std::memcpy(tail_.data() + at, buf + done, n - done);
      if (tail_.size() >= limit_ && !flush()) return -1;
    }
    return static_cast<std::int64_t>(n);
  }

  std::int64_t size() override {
    if (start_ < 0) return base_->size();
    return start_ + static_cast<std::int64_t>(tail_.size());
  }

  bool truncate(std::int64_t length) override {
    if (start_ >= 0 && length >= start_) {
      tail_.resize(static_cast<std::size_t>(length - start_), 0);
      return true;
    }
    if (!flush()) return false;
    const bool ok = base_->truncate(length);
    // Taken anew even when the cut failed, because start_ must match the end of the file.
    start_ = base_->size();
    return ok;
  }

  bool close() override {
    if (closed_) return ok_;
    closed_ = true;
    const bool flushed = flush();
    // base_->close() stands first so that the file is closed even after a failed flush.
    ok_ = base_->close() && flushed && ok_;
    return ok_;
  }

  bool mapped() const override { return base_->mapped(); }

  void prefetch(std::int64_t offset, std::size_t n) override {
    if (offset + static_cast<std::int64_t>(n) <= start_) base_->prefetch(offset, n);
  }

 private:
  // Writes the kept bytes behind the file's end; false (and remembered for close) on failure.
  bool flush() {
    if (tail_.empty() || start_ < 0) return true;
    const std::int64_t r = base_->write_at(start_, tail_.data(), tail_.size());
    if (r != static_cast<std::int64_t>(tail_.size())) {
      ok_ = false;
      if (r > 0) {
        // After a partial write the written bytes leave the tail and start_ moves by as many, so a
        // later flush goes on from there.
        tail_.erase(tail_.begin(), tail_.begin() + r);
        start_ += r;
      }
      return false;
    }
    start_ += r;
    tail_.clear();
    return true;
  }

  std::unique_ptr<File> base_;
  std::size_t limit_;
  std::int64_t start_;  // where the file on disk ends and the kept bytes begin
  std::vector<std::uint8_t> tail_;
  bool closed_ = false, ok_ = true;
};

}  // namespace

std::unique_ptr<File> tail_buffered(std::unique_ptr<File> file, std::size_t limit) {
  if (!file || limit == 0) return file;
  return std::make_unique<TailBufferedFile>(std::move(file), limit);
}

}  // namespace qv::db
