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
#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::analysis::redundancy::detail {

// Receives operand texts one at a time; a text stays valid only during the call.
class OperandSink {
 public:
  virtual void operator()(std::string_view text) = 0;

 protected:
  ~OperandSink() = default;
};

// What a node is to a fingerprint, told by one class lookup: one of the four compound statements,
// one of the verbs whose operands sit in members of their own (in the order above), an EXEC
// block, or anything else. A class deriving from several of these is the first listed.
enum class Shape : unsigned char {
  if_statement,
  evaluate,
  search,
  perform,
  move,
  initialize,
  inspect,
  string,
  unstring,
  accept,
  call,
  sort,
  merge,
  open,
  unlock,
  allocate,
  free,
  exec_sql,
  exec_cics,
  exec_dli,
  other,
};

Shape shape_of(const models::ASTNode& node);

// Hands `sink` the texts that follow the statement's `operands` in its leaf fingerprint, in
// order: the members' texts when `operands` is unset, then an EXEC block's text; none for most
// statements. `shape` is shape_of(statement). Texts joined from pieces are built in `buffer`.
void member_operands(const models::Statement& statement, Shape shape, std::string& buffer,
                     OperandSink& sink);

}  // namespace ostrevan::analysis::redundancy::detail
