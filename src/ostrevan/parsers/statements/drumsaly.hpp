#pragma once

// INITIALIZE and INSPECT statement parsers.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/models/statements_data.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::statements {

// The nine category words of INITIALIZE ... REPLACING.
const _utils::WordSet& REPLACING_CATEGORIES();

// INITIALIZE identifier-1 [identifier-2 ...] [WITH FILLER]
//   [REPLACING {category} [DATA] BY {value} ...]
//
// Records what it recognises and stops at the first token it does not, leaving it in the
// stream.
class InitializeStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "InitializeStatementParser"; }

  // Reads the REPLACING clauses, the cursor right after REPLACING.
  void _parse_replacing(core::ITokenStream& ts, models::InitializeStatement& stmt);

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// INSPECT identifier {TALLYING ... [REPLACING ...] | REPLACING ... | CONVERTING x TO y}
//
// Records what it recognises and drops every other token up to the end of the statement.
class InspectStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "InspectStatementParser"; }

  void _parse_tallying(core::ITokenStream& ts, models::InspectStatement& stmt);
  void _parse_replacing(core::ITokenStream& ts, models::InspectStatement& stmt);
  void _parse_converting(core::ITokenStream& ts, models::InspectStatement& stmt);
  // BEFORE [INITIAL] operand and AFTER [INITIAL] operand, in either order, each at most once;
  // their operands are recorded on `stmt`.
  std::pair<std::optional<std::string>, std::optional<std::string>> _parse_before_after(
      core::ITokenStream& ts, models::InspectStatement& stmt);

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
