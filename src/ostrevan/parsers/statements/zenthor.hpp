#pragma once

// Open statement parser implementing IStatementParser interface.

#include <string_view>

#include "ostrevan/core/interfaces.hpp"

namespace ostrevan::parsers::statements {

// OPEN {INPUT|OUTPUT|I-O|EXTEND} file-name [REVERSED | [WITH] NO REWIND | WITH LOCK] ...
// OPEN I-O file-name WITH REPOSITION (VSAM)
//
// Every file is recorded with the mode it was named under; `open_mode` is the mode written
// right after the verb.
class OpenStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "OpenStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

}  // namespace ostrevan::parsers::statements
