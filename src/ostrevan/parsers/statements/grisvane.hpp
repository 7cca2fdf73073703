#pragma once

// ALLOCATE and FREE statement parsers implementing IStatementParser.
//
// Neither verb is a reserved word with a token type of its own: both are recognised by value,
// and only where a statement starts.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"

namespace ostrevan::parsers::statements {

// True when the next token is an identifier whose upper-cased value is `keyword` (given in
// upper case). Consumes nothing.
bool _matches_bare_verb(const core::ITokenStream& token_stream, std::string_view keyword);

// ALLOCATE {identifier-1 CHARACTERS | identifier-2} [INITIALIZED] [RETURNING identifier-3]
class AllocateStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "AllocateStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// FREE identifier-1 [identifier-2] ...
class FreeStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "FreeStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
