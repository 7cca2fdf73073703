#pragma once

// The names that statements and clauses refer to, gathered as upper-cased words. A text counts
// word by word: every run of letters, digits, hyphens and underscores (and bytes beyond ASCII)
// that holds a letter or such a byte is a name, outside quoted literals; "WS-A OF WS-GRP(I)"
// refers to WS-A, WS-GRP and I. Taking every word of every text errs towards "used".

#include <string>
#include <string_view>
#include <unordered_set>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::analysis::unused_variables {

using NameSet = std::unordered_set<std::string>;

// Adds the words of `text` to `names`.
void add_words(std::string_view text, NameSet& names);

// Adds every name the statement refers to, its own bodies' statements not included: operands,
// data references, conditions, EVALUATE subjects and selectors, USING lists, EXEC host
// variables and option arguments, and the members of the verbs that keep their operands in
// fields of their own (MOVE, CALL, STRING, SORT, ...). Nodes that are not statements add nothing.
void add_statement_names(const models::ASTNode& node, NameSet& names);

}  // namespace ostrevan::analysis::unused_variables
