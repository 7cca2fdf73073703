#pragma once

// The operand texts a leaf statement's fingerprint holds.
//
// Most statement parsers list a statement's operands in `operands`. The verbs whose nodes keep
// their operands in members of their own (MOVE, INITIALIZE, INSPECT, STRING, UNSTRING, ACCEPT,
// CALL, SORT, MERGE, OPEN, UNLOCK, ALLOCATE, FREE) leave it unset; for them the texts of those
// members stand in, in a fixed order per verb, optional phrases with their keyword ("POINTER P")
// and flags as words ("CORRESPONDING"), so that two such statements that differ in any operand
// differ in their fingerprints. An EXEC block adds its statement text after its operands (the
// host variables or option arguments alone do not tell OPEN from CLOSE).

#include <string>
#include <string_view>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::analysis::redundancy::detail {

// Receives operand texts one at a time; a text stays valid only during the call.
class OperandSink {
 public:
  virtual void operator()(std::string_view text) = 0;

 protected:
  ~OperandSink() = default;
};

// Hands `sink` the texts that follow the statement's `operands` in its leaf fingerprint, in
// order: the members' texts when `operands` is unset, then an EXEC block's text; none for most
// statements and for nodes that are not statements. Texts joined from pieces are built in
// `buffer`.
void member_operands(const models::ASTNode& node, std::string& buffer, OperandSink& sink);

}  // namespace ostrevan::analysis::redundancy::detail
