// A read cache of 4 KiB file pages, shared by the engine's files that are not read through a
// memory map of their own (File::mapped; the POSIX files are, so the system's page cache serves
// them directly). It is write-through: every write goes to the file layer at once, and the cache only keeps copies
// of what it read or saw written, so the bytes on disk are exactly those the engine wrote
// and when it wrote them. A failed or short write drops the pages it touched.
#pragma once

#include <cstddef>
#include <memory>

#include "database/env.h"

namespace qv::db {

// Pages kept at most (0 turns the cache off for files opened from then on). Default 1024.
void set_cache_pages(std::size_t pages);
std::size_t cache_pages();

// Wraps a file of the file layer in the cache (or returns it unchanged when the cache is off).
std::unique_ptr<File> cached(std::unique_ptr<File> file);

}  // namespace qv::db
