#pragma once

// Upper-cased names as keys of hash maps: looked up by view, and made without an allocation for
// ASCII text once the scratch buffer has grown; names trimmed without decoding them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis::name_keys {

// Hashes every string type alike, so that a map keyed by std::string is searched by view. Not
// noexcept on purpose: the standard library's hash maps then keep each key's hash beside it, so
// that walking a bucket never hashes the stored keys again.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// A hash map keyed by text that finds a std::string_view without building a string.
template <class V>
using ByName = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// `text` upper-cased as core::text::upper does, written into `buffer`; the view is valid until
// `buffer` changes.
inline std::string_view upper_into(std::string& buffer, std::string_view text) {
  buffer.assign(text);
  for (char& c : buffer) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      buffer = core::text::upper(text);
      break;
    }
    c = core::text::ascii_upper_char(c);
  }
  return buffer;
}

// core::text::strip and rstrip for a set of ASCII characters: an ASCII byte is never part of a
// multi-byte sequence, so the text is trimmed byte by byte without being decoded.
inline std::string_view rstrip_ascii(std::string_view text,
                                     std::string_view chars = core::text::kAsciiWhitespace) {
  std::size_t end = text.size();
  while (end > 0 && chars.find(text[end - 1]) != std::string_view::npos)
    --end;
  return text.substr(0, end);
}

inline std::string_view strip_ascii(std::string_view text,
                                    std::string_view chars = core::text::kAsciiWhitespace) {
  std::size_t begin = 0;
  while (begin < text.size() && chars.find(text[begin]) != std::string_view::npos)
    ++begin;
  return rstrip_ascii(text.substr(begin), chars);
}

// The entry of `key` in `map`, added with a value-initialised value when missing.
template <class Map>
typename Map::mapped_type& entry_of(Map& map, std::string_view key) {
  auto found = map.find(key);
  if (found == map.end()) found = map.emplace(std::string(key), typename Map::mapped_type()).first;
  return found->second;
}

}  // namespace ostrevan::analysis::name_keys
