/*
 * Reads and writes of a wrapped file go through one pool of 4096-byte pages that the wrapped files
 * share. A read splits its range at page borders, looks up each page by file id and page number,
 * loads it from the base file on a miss and copies out the part asked for. A write goes to the
 * base file first and then patches just the pages already held, so it loads none. The pool finds
 * pages through a hash map and orders them by last use in a list threaded through slot indices,
 * with the eviction end at the tail.
 */
#include "database/page_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace qv::db {

namespace {

constexpr std::int64_t kPage = 4096;

// LRU list of pages keyed by (file id, page number).
class PageCache {
 public:
  // The links are indices, not pointers, because slots_ may move its elements when it grows. For
  // the same reason a Slot pointer from find or insert must not be kept across another insert. An
  // index of -1 ends the list.
  struct Slot {
    std::uint64_t key = 0;
    int prev = -1, next = -1;
    std::uint32_t valid = 0;  // bytes of the page that exist in the file
    bool used = false;
    std::unique_ptr<std::uint8_t[]> data;
  };

  std::size_t capacity = 1024;
  std::uint32_t next_id = 1;

  // The page number must stay below 2^40 or it would run into the id. Page 3 of file 2 gives (2 <<
  // 40) | 3, and shifting right by 40 gives back the 2 that drop_file compares.
  static std::uint64_t key_of(std::uint32_t id, std::int64_t page) {
    return (static_cast<std::uint64_t>(id) << 40) | static_cast<std::uint64_t>(page);
  }

  // The hint is the slot the caller used last, which spares small sequential reads the hash
  // lookup. It may since have been released or given to another page, so its range, used flag and
  // key are checked before it is believed.
  Slot* find(std::uint64_t key, int& hint) {
    if (hint >= 0 && hint < static_cast<int>(slots_.size()) && slots_[hint].used &&
        slots_[hint].key == key) {
      touch(hint);
      return &slots_[hint];
    }
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    hint = it->second;
    touch(hint);
    return &slots_[hint];
  }

  // A slot for a page about to be loaded; evicts the least recently used one when full.
  Slot* insert(std::uint64_t key, int& hint) {
    int s;
    if (!free_.empty()) {
      s = free_.back();
      free_.pop_back();
    } else if (slots_.size() < capacity) {
      slots_.emplace_back();
      s = static_cast<int>(slots_.size()) - 1;
    } else {
      s = tail_;
      unlink(s);
      // The old key has to leave the map before the slot takes the new one, or a lookup of the
      // evicted page would return another page's bytes.
      map_.erase(slots_[s].key);
    }
    Slot& sl = slots_[s];
    if (!sl.data) sl.data = std::make_unique<std::uint8_t[]>(kPage);
    sl.key = key;
    sl.used = true;
    sl.valid = 0;
    map_[key] = s;
    push_front(s);
    hint = s;
    return &sl;
  }

  void drop(std::uint64_t key) {
    auto it = map_.find(key);
    if (it == map_.end()) return;
    release(it->second);
    map_.erase(it);
  }

  void drop_file(std::uint32_t id) {
    for (int s = 0; s < static_cast<int>(slots_.size()); ++s) {
      if (slots_[s].used && (slots_[s].key >> 40) == id) {
        map_.erase(slots_[s].key);
        release(s);
      }
    }
  }

  // Shrinks to the capacity (after set_cache_pages lowered it).
  void trim() {
    while (map_.size() > capacity && tail_ >= 0) {
      int s = tail_;
      map_.erase(slots_[s].key);
      release(s);
    }
    if (map_.empty()) {
      slots_.clear();
      free_.clear();
      head_ = tail_ = -1;
    }
  }

 private:
  std::vector<Slot> slots_;
  std::vector<int> free_;
  std::unordered_map<std::uint64_t, int> map_;
  int head_ = -1, tail_ = -1;

  void release(int s) {
    unlink(s);
    slots_[s].used = false;
    free_.push_back(s);
  }
  void unlink(int s) {
    Slot& sl = slots_[s];
    if (sl.prev >= 0) slots_[sl.prev].next = sl.next; else head_ = sl.next;
    if (sl.next >= 0) slots_[sl.next].prev = sl.prev; else tail_ = sl.prev;
    sl.prev = sl.next = -1;
  }
  void push_front(int s) {
    Slot& sl = slots_[s];
    sl.prev = -1;
    sl.next = head_;
    if (head_ >= 0) slots_[head_].prev = s;
    head_ = s;
    if (tail_ < 0) tail_ = s;
  }
  void touch(int s) {
    if (head_ == s) return;
    unlink(s);
    push_front(s);
  }
};

// Never destroyed: files still open when the program exits drop their pages from it.
PageCache& cache() {
  static PageCache* c = new PageCache;
  return *c;
}

class CachedFile : public File {
 public:
  explicit CachedFile(std::unique_ptr<File> base) : base_(std::move(base)), id_(cache().next_id++) {}
  ~CachedFile() override { cache().drop_file(id_); }

  // A negative size or offset, or a capacity of 0, hands the whole call to the base file.
  std::int64_t read_at(std::int64_t offset, std::uint8_t* buf, std::size_t n) override {
    std::int64_t end = size();
    if (end < 0 || offset < 0 || cache().capacity == 0) return base_->read_at(offset, buf, n);
    if (offset >= end) return 0;
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(n, end - offset));
    std::size_t done = 0;
    while (done < want) {
      std::int64_t at = offset + static_cast<std::int64_t>(done);
      std::int64_t page = at / kPage;
      std::uint32_t in = static_cast<std::uint32_t>(at - page * kPage);
      PageCache::Slot* s = cache().find(PageCache::key_of(id_, page), hint_);
      // A page that ended at the old end of the file is read again once the file grew.
      if (s && s->valid < kPage && page * kPage + s->valid < end) {
        // If the file had 5000 bytes, page 1 holds 904 of them; at a size of 6000, 4096 + 904 is
        // below the end and the copy is discarded.
        cache().drop(s->key);
        s = nullptr;
      }
      if (!s) {
        s = cache().insert(PageCache::key_of(id_, page), hint_);
        std::int64_t r = base_->read_at(page * kPage, s->data.get(), kPage);
        if (r < 0) {
          cache().drop(s->key);
          // Bytes copied from earlier pages are still reported, as a short read; -1 is returned
          // when there are none.
          return done ? static_cast<std::int64_t>(done) : -1;
        }
        s->valid = static_cast<std::uint32_t>(r);
      }
      if (s->valid <= in) break;
      std::size_t take = std::min<std::size_t>(want - done, s->valid - in);
      std::memcpy(buf + done, s->data.get() + in, take);
      done += take;
      if (in + take < kPage && done < want) break;  // the page ends early: the file is shorter
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t write_at(std::int64_t offset, const std::uint8_t* buf, std::size_t n) override {
    std::int64_t r = base_->write_at(offset, buf, n);
    std::int64_t first = offset / kPage, last = (offset + static_cast<std::int64_t>(n) - 1) / kPage;
    if (r != static_cast<std::int64_t>(n) || offset < 0) {
      for (std::int64_t p = first; p <= last && n > 0; ++p) cache().drop(PageCache::key_of(id_, p));
      // How much reached the file is not known here, so the size is asked for again at its next
      // use.
      size_ = -1;
      return r;
    }
    for (std::int64_t p = first; p <= last && n > 0; ++p) {
      // A hint local to the write leaves the one used by sequential reads alone.
      int hint = -1;
      PageCache::Slot* s = cache().find(PageCache::key_of(id_, p), hint);
      if (!s) continue;
      std::int64_t from = std::max(offset, p * kPage), to = std::min(offset + r, (p + 1) * kPage);
      std::uint32_t a = static_cast<std::uint32_t>(from - p * kPage);
      std::uint32_t b = static_cast<std::uint32_t>(to - p * kPage);
      // A write that starts past the bytes held leaves a gap in the page, which is filled with
      // zeros so that old buffer contents cannot show through.
      if (a > s->valid) std::memset(s->data.get() + s->valid, 0, a - s->valid);
      std::memcpy(s->data.get() + a, buf + (from - offset), b - a);
      s->valid = std::max(s->valid, b);
    }
    if (size_ >= 0) size_ = std::max(size_, offset + r);
    return r;
  }

  std::int64_t size() override {
    if (size_ < 0) size_ = base_->size();
    return size_;
  }

  bool truncate(std::int64_t length) override {
    cache().drop_file(id_);
    size_ = -1;
    return base_->truncate(length);
  }

  bool close() override {
    cache().drop_file(id_);
    return base_->close();
  }

 private:
  std::unique_ptr<File> base_;
  std::uint32_t id_;
  std::int64_t size_ = -1;
  int hint_ = -1;
};

}  // namespace

void set_cache_pages(std::size_t pages) {
  cache().capacity = pages;
  cache().trim();
}

std::size_t cache_pages() { return cache().capacity; }

std::unique_ptr<File> cached(std::unique_ptr<File> file) {
  if (!file || cache().capacity == 0 || file->mapped()) return file;  // a map needs no copy
  return std::make_unique<CachedFile>(std::move(file));
}

}  // namespace qv::db
