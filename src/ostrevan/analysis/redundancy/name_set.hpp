#pragma once

// A set of names looked up by view: the views (into strings that outlive the set) in a list, and
// a flat index of their positions, so that an insert allocates nothing once the set is reserved.

#include <cstddef>
#include <string_view>
#include <vector>

#include "ostrevan/analysis/program_flow/name_index.hpp"

namespace ostrevan::analysis::redundancy {

class NameSet {
 public:
  explicit NameSet(std::size_t expected = 0) {
    names_.reserve(expected);
    index_.reserve(expected);
  }

  void insert(std::string_view name) {
    if (index_.insert(name, names_.size(), name_at()).second) names_.push_back(name);
  }

  bool contains(std::string_view name) const { return index_.find(name, name_at()).has_value(); }

  bool empty() const { return names_.empty(); }

 private:
  struct NameAt {
    const std::vector<std::string_view>* names;
    std::string_view operator()(std::size_t position) const { return (*names)[position]; }
  };
  NameAt name_at() const { return {&names_}; }

  std::vector<std::string_view> names_;
  program_flow::NameIndex index_;
};

}  // namespace ostrevan::analysis::redundancy
