#pragma once

// ACCEPT statement parser.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"

namespace ostrevan::parsers::statements {

// ACCEPT identifier [FROM source]
// ACCEPT identifier FROM DATE/TIME/DAY/DAY-OF-WEEK
// plus the screen phrases WITH, AT position, SECURE, NO-ECHO, AUTO-SKIP, UPPER and
// TIMEOUT count.
//
// Records what it recognises and stops at the first token it does not, leaving it in the
// stream.
class AcceptStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "AcceptStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
