#pragma once

// The names that statements and clauses refer to, gathered as upper-cased words. A text counts
// word by word: every run of letters, digits, hyphens and underscores (and bytes beyond ASCII)
// that holds a letter or such a byte is a name, outside quoted literals; "WS-A OF WS-GRP(I)"
// refers to WS-A, WS-GRP and I. Taking every word of every text errs towards "used".

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::analysis::unused_variables {

// A set of upper-cased names held as 64-bit hashes in one open-addressed table, small enough to
// stay in cache on programs of a million lines. Two names that share a hash count as one: a
// name is then taken as used when it is not, never the other way round.
class NameSet {
 public:
  // `upper_name` upper-cased (ASCII).
  void insert(std::string_view upper_name);
  // Inserts `name` with its ASCII letters upper-cased.
  void insert_upper_cased(std::string_view name);
  // Inserts each word of `text` upper-cased, as add_words describes.
  void insert_words(std::string_view text);
  bool contains(std::string_view upper_name) const;
  // Whether `name` with its ASCII letters upper-cased is in the set.
  bool contains_upper_cased(std::string_view name) const;
  std::size_t size() const { return size_; }

 private:
  static std::uint64_t hash(std::string_view text);
  // The hash of `text`, of its ASCII letters upper-cased when `fold`.
  static std::uint64_t hash_upper_cased(std::string_view text, bool fold);
  void insert_hash(std::uint64_t hash);
  bool contains_hash(std::uint64_t hash) const;
  void grow();

  // 0 marks a free slot; a name whose hash is 0 is kept as 1.
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

// Adds the words of `text` to `names`.
void add_words(std::string_view text, NameSet& names);

// Adds every name the statement refers to, its own bodies' statements not included: operands,
// data references, conditions, EVALUATE subjects and selectors, USING lists, EXEC host
// variables and option arguments, and the members of the verbs that keep their operands in
// fields of their own (MOVE, CALL, STRING, SORT, ...). Nodes that are not statements add nothing.
void add_statement_names(const models::ASTNode& node, NameSet& names);

}  // namespace ostrevan::analysis::unused_variables
