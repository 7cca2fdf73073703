/*
 * Keeps decoded file texts, with the warnings their decoding gave, in one process-wide
 * least-recently-used cache. Both reading functions build a key and give cached_read a callback
 * that does the real read; cached_read looks the key up, runs the callback on a miss and stores
 * what it returned. A list holds the entries in order of use and a hash index points into that
 * list, so the two must change together under the one mutex. The mutex is free while a file is
 * read or a text is copied out.
 */
#include "ostrevan/preprocess/file_cache.hpp"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/preprocess/decoding.hpp"

namespace ostrevan::preprocess {

using core::exceptions::ValueError;

namespace {

struct CacheKey {
  std::string path;
  std::optional<std::string> encoding_override;
  std::string encoding_errors;

  bool operator==(const CacheKey&) const = default;
};

struct CacheKeyHash {
  std::size_t operator()(const CacheKey& key) const noexcept {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(key.path);
    // A present override adds 1 to its hash, so an absent and an empty one normally hash apart. A
    // collision costs only time, since operator== decides.
    h = h * 31 + (key.encoding_override ? hash(*key.encoding_override) + 1 : 0);
    return h * 31 + hash(key.encoding_errors);
  }
};

// Entries are shared through pointers to const, so a reader can go on using one after the lock is
// released or the entry is evicted.
struct CacheEntry {
  std::string text;
  std::vector<core::Diagnostic> warnings;
};

using EntryPtr = std::shared_ptr<const CacheEntry>;
using RecencyList = std::list<std::pair<CacheKey, EntryPtr>>;  // least recently used first

// The process-wide cache state. Every member is guarded by `mutex`.
struct FileContentCache {
  std::mutex mutex;
  RecencyList FILE_CONTENT_CACHE;
  // List iterators stay valid when nodes are spliced or other nodes are erased, so moving an entry
  // on a hit needs no change here.
  std::unordered_map<CacheKey, RecencyList::iterator, CacheKeyHash> index;
  std::size_t FILE_CONTENT_CACHE_MAX = 2048;
  std::int64_t FILE_CONTENT_CACHE_HITS = 0;
  std::int64_t FILE_CONTENT_CACHE_MISSES = 0;
  std::int64_t FILE_CONTENT_CACHE_EVICTIONS = 0;

  // The caller holds the mutex and the list is not empty. The index goes first, because the key
  // used for its erase lives in the node that pop_front destroys.
  void evict_oldest() {
    index.erase(FILE_CONTENT_CACHE.front().first);
    FILE_CONTENT_CACHE.pop_front();
    ++FILE_CONTENT_CACHE_EVICTIONS;
  }
};

FileContentCache& file_content_cache() {
  static FileContentCache cache;
  return cache;
}

void append_all(std::vector<core::Diagnostic>* into, const std::vector<core::Diagnostic>& items) {
  if (into != nullptr) into->insert(into->end(), items.begin(), items.end());
}

}  // namespace

namespace detail {

namespace {

// The entry for `key`, filled by `read` (which appends its warnings to the list it is given)
// on a miss.
std::string cached_read(CacheKey key, std::vector<core::Diagnostic>* warnings,
                        const std::function<std::string(std::vector<core::Diagnostic>*)>& read) {
  // Two threads that miss the same key both read the file and both count a miss. When `read`
  // throws, nothing is stored and the next call tries again.
  FileContentCache& cache = file_content_cache();
  EntryPtr entry;
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.index.find(key); found != cache.index.end()) {
      cache.FILE_CONTENT_CACHE.splice(cache.FILE_CONTENT_CACHE.end(), cache.FILE_CONTENT_CACHE,
                                      found->second);
      ++cache.FILE_CONTENT_CACHE_HITS;
      entry = found->second->second;
    } else {
      ++cache.FILE_CONTENT_CACHE_MISSES;
    }
  }
  if (entry) {
    append_all(warnings, entry->warnings);
    return entry->text;
  }

  // Read without the lock: other keys stay served while a file is read.
  std::vector<core::Diagnostic> fresh;
  std::string decoded = read(&fresh);
  entry = std::make_shared<const CacheEntry>(CacheEntry{decoded, fresh});
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.index.find(key); found != cache.index.end()) {
      // Another thread read the same key meanwhile; keep the newer entry.
      found->second->second = entry;
      cache.FILE_CONTENT_CACHE.splice(cache.FILE_CONTENT_CACHE.end(), cache.FILE_CONTENT_CACHE,
                                      found->second);
    } else {
      // The limit is at least 1 and the size never exceeds it, so one eviction makes room: with a
      // limit of 3 and 3 entries, one goes and the new one makes 3 again.
      if (cache.FILE_CONTENT_CACHE.size() >= cache.FILE_CONTENT_CACHE_MAX) {
        cache.evict_oldest();
      }
      // The list copies the key before the index takes it by move; the other order would leave a
      // moved-from key in the list.
      cache.FILE_CONTENT_CACHE.emplace_back(key, entry);
      cache.index.emplace(std::move(key), std::prev(cache.FILE_CONTENT_CACHE.end()));
    }
  }
  append_all(warnings, fresh);
  return decoded;
}

}  // namespace

std::string _cached_read_file(const std::filesystem::path& file_path,
                              const std::optional<std::string>& encoding_override,
                              std::vector<core::Diagnostic>* warnings,
                              const std::string& encoding_errors) {
  return cached_read({file_path.string(), encoding_override, encoding_errors}, warnings,
                     [&](std::vector<core::Diagnostic>* fresh) {
                       return read_file_with_encoding(
                           file_path, encoding_override,
                           {.warnings = fresh, .encoding_errors = encoding_errors});
                     });
}

std::string cached_read_bytes(const std::string& path,
                              const std::optional<std::string>& encoding_override,
                              std::vector<core::Diagnostic>* warnings, const ReadOptions& options,
                              const std::function<std::string()>& read_raw) {
  // The key has the same form as in _cached_read_file, so an entry filled by either function can
  // answer the other.
  return cached_read({path, encoding_override, options.encoding_errors}, warnings,
                     [&](std::vector<core::Diagnostic>* fresh) {
                       ReadOptions read_options = options;
                       read_options.warnings = fresh;
                       return decode_file_bytes(read_raw(), path, encoding_override, read_options);
                     });
}

}  // namespace detail

// Both containers are emptied under one lock, since the index would otherwise point at destroyed
// nodes. A read under way meanwhile still stores its entry afterwards.
void clear_file_cache() {
  FileContentCache& cache = file_content_cache();
  const std::lock_guard lock(cache.mutex);
  cache.index.clear();
  cache.FILE_CONTENT_CACHE.clear();
  cache.FILE_CONTENT_CACHE_HITS = 0;
  cache.FILE_CONTENT_CACHE_MISSES = 0;
  cache.FILE_CONTENT_CACHE_EVICTIONS = 0;
}

void set_file_cache_size(std::int64_t max_entries) {
  // Checked before the cast, which would turn -1 into a huge limit. A limit of 0 would make
  // cached_read evict from an empty list.
  if (max_entries < 1) {
    throw ValueError(fmt::format("File cache size must be at least 1, got {}", max_entries));
  }
  FileContentCache& cache = file_content_cache();
  const std::lock_guard lock(cache.mutex);
  cache.FILE_CONTENT_CACHE_MAX = static_cast<std::size_t>(max_entries);
  // Going from 5 entries to a limit of 2 evicts three, and the eviction counter rises by three.
  while (cache.FILE_CONTENT_CACHE.size() > cache.FILE_CONTENT_CACHE_MAX)
    cache.evict_oldest();
}

core::json::Value get_file_cache_stats() {
  FileContentCache& cache = file_content_cache();
  const std::lock_guard lock(cache.mutex);
  core::json::Value stats = core::json::Value::object();
  stats["size"] = static_cast<std::int64_t>(cache.FILE_CONTENT_CACHE.size());
  stats["max_size"] = static_cast<std::int64_t>(cache.FILE_CONTENT_CACHE_MAX);
  stats["hits"] = cache.FILE_CONTENT_CACHE_HITS;
  stats["misses"] = cache.FILE_CONTENT_CACHE_MISSES;
  stats["evictions"] = cache.FILE_CONTENT_CACHE_EVICTIONS;
  return stats;
}

}  // namespace ostrevan::preprocess
