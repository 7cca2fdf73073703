#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/core/json.hpp"
#include "ostrevan/preprocess/decoding.hpp"

namespace ostrevan::preprocess {

// File-content cache: one process-wide LRU cache of decoded files, 2048 entries at first.

// Removes every entry and resets the hit, miss and eviction counters; the limit stays.
void clear_file_cache();

// Sets the most entries the cache holds, evicting the least recently used ones beyond it.
// Throws core::exceptions::ValueError "File cache size must be at least 1, got {n}" below 1.
void set_file_cache_size(std::int64_t max_entries);

// A new dictionary with the keys "size", "max_size", "hits", "misses", "evictions".
core::json::Value get_file_cache_stats();

namespace detail {

// read_file_with_encoding through the file-content cache. The key is the path's text as
// given, the override (an absent and an empty override are different keys) and the policy.
// A hit replays the warnings recorded by the read that filled the entry; the file is not
// looked at again.
std::string _cached_read_file(const std::filesystem::path& file_path,
                              const std::optional<std::string>& encoding_override = {},
                              std::vector<core::Diagnostic>* warnings = nullptr,
                              const std::string& encoding_errors = "replace");

// The same cache for a file read by `read_raw` (called on a miss only): its bytes are decoded
// as read_file_with_encoding decodes a file's bytes. `path` is the key's path; the options give
// the policy and the lossy-decode advice (their warnings list is not used).
std::string cached_read_bytes(const std::string& path,
                              const std::optional<std::string>& encoding_override,
                              std::vector<core::Diagnostic>* warnings, const ReadOptions& options,
                              const std::function<std::string()>& read_raw);

}  // namespace detail

}  // namespace ostrevan::preprocess
