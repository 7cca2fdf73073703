#pragma once

// Unlock statement parser implementing IStatementParser interface.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"

namespace ostrevan::parsers::statements {

// UNLOCK file-name [RECORD | RECORDS]
class UnlockStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "UnlockStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
