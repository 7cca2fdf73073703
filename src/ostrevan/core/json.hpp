#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostrevan::core::json {

using Value = nlohmann::ordered_json;

// JSON text as Python's json.dumps writes it: pure ASCII, floats in repr form, NaN and
// infinities as NaN / Infinity / -Infinity. Without an indent the separators are ", " and
// ": "; with one, every item goes on its own line (an indent of 0 or less still breaks
// lines). Strings that are not valid UTF-8 are written with each ill-formed sequence
// replaced by U+FFFD. Throws exceptions::TypeError for binary or discarded values.
std::string dumps(const Value& value, std::optional<int> indent = std::nullopt);

// As dumps without indent, with the separators "," and ":".
std::string dumps_compact(const Value& value);

// Strict reader with Python's error messages and positions (line, column and character
// offset in code points); text that Python's json.loads rejects gets Python's error. Refuses,
// besides, a leading byte-order mark, text that is not UTF-8, NaN and Infinity, numbers beyond
// the double range (those too small read as zero), integers beyond 64 bits and \u escapes that
// leave a surrogate unpaired; Python reads these last four, so they are reported only when the
// rest of the text is valid. Duplicate keys: the last value wins, at the first key's place.
// Throws exceptions::JSONDecodeError.
Value loads(std::string_view text);

}  // namespace ostrevan::core::json
