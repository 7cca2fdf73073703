#pragma once

// Statement parsers for control flow: IF, EVALUATE, PERFORM, SEARCH, GO TO, ALTER, EXIT, STOP,
// GOBACK, CONTINUE, NEXT SENTENCE, ENTRY, CANCEL and USE.
//
// IF, EVALUATE, inline PERFORM and SEARCH nest without recursion: one loop with a stack of open
// statements reads a statement and every such statement nested in its bodies, so nesting depth
// costs heap, not call stack. Any other registered statement may stand in their bodies.
// Every node gets statement_type, operands and data_references.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::parsers::statements {

// Base of the parsers whose statements hold statement bodies; the body loop opens their
// statements itself instead of calling parse.
class CompoundStatementParser : public core::IStatementParser {
 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// IF condition [THEN] {statements | NEXT SENTENCE} [ELSE {statements | NEXT SENTENCE}]
// [END-IF]. A period ends every statement still open.
class IfStatementParser : public CompoundStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "IfStatementParser"; }
};

// EVALUATE subject [ALSO subject]... {WHEN selector [ALSO selector]...}... statements...
// [WHEN OTHER statements] [END-EVALUATE].
class EvaluateStatementParser : public CompoundStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "EvaluateStatementParser"; }
};

// PERFORM procedure [THRU procedure] [loop phrase], or PERFORM [loop phrase] statements
// END-PERFORM. Loop phrases: n TIMES; [WITH TEST BEFORE|AFTER] UNTIL condition;
// [WITH TEST ...] VARYING id FROM x BY y UNTIL condition [AFTER id FROM x BY y UNTIL ...]...
class PerformStatementParser : public CompoundStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "PerformStatementParser"; }
};

// SEARCH [ALL] table [VARYING index] [[AT] END statements] {WHEN condition statements}...
// [END-SEARCH].
class SearchStatementParser : public CompoundStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "SearchStatementParser"; }
};

// GO [TO] [procedure... [DEPENDING [ON] identifier]].
class GoStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "GoStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// ALTER procedure TO [PROCEED TO] procedure [, procedure TO [PROCEED TO] procedure]...
class AlterStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "AlterStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// EXIT [PROGRAM | SECTION | PARAGRAPH | PERFORM [CYCLE] | METHOD | FUNCTION].
class ExitStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "ExitStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// STOP RUN, STOP literal.
class StopStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "StopStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// GOBACK [RETURNING identifier].
class GobackStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "GobackStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

class ContinueStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "ContinueStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

class NextSentenceStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "NextSentenceStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// ENTRY literal [USING [BY REFERENCE | BY VALUE] identifier...].
class EntryStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "EntryStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// CANCEL {literal | identifier}...
class CancelStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "CancelStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// USE [GLOBAL] AFTER [STANDARD] {EXCEPTION | ERROR} PROCEDURE [ON] {file... | INPUT | OUTPUT |
// I-O | EXTEND}; USE FOR DEBUGGING [ON] {procedure... | ALL PROCEDURES}; USE [GLOBAL] BEFORE
// REPORTING identifier.
class UseStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "UseStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
