#pragma once

// JSON objects built member by member: the same objects as the initializer-list form
// `{{"key", value}, ...}` with distinct keys, without the nested arrays that form builds, checks
// and converts first.

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace ostrevan::analysis {

// Appends the member `key` to `object`, which must be a JSON object that has no such member yet.
inline void append_member(nlohmann::ordered_json& object, std::string_view key,
                          nlohmann::ordered_json value) {
  object.get_ref<nlohmann::ordered_json::object_t&>().emplace_back(std::string(key),
                                                                   std::move(value));
}

namespace detail {
template <class Value, class... Rest>
void append_members(nlohmann::ordered_json& object, std::string_view key, Value&& value,
                    Rest&&... rest) {
  append_member(object, key, nlohmann::ordered_json(std::forward<Value>(value)));
  if constexpr (sizeof...(Rest) > 0) append_members(object, std::forward<Rest>(rest)...);
}
}  // namespace detail

// The object of the members given as key, value, key, value, ... in that order; each key once.
template <class... KeysAndValues>
nlohmann::ordered_json json_object(KeysAndValues&&... keys_and_values) {
  static_assert(sizeof...(KeysAndValues) % 2 == 0, "keys and values come in pairs");
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if constexpr (sizeof...(KeysAndValues) > 0) {
    object.get_ref<nlohmann::ordered_json::object_t&>().reserve(sizeof...(KeysAndValues) / 2);
    detail::append_members(object, std::forward<KeysAndValues>(keys_and_values)...);
  }
  return object;
}

}  // namespace ostrevan::analysis
