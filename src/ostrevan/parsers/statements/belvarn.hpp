#pragma once

// SORT and MERGE statement parsers implementing IStatementParser.

#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/models/statements_calls.hpp"

namespace ostrevan::parsers::statements {

// SORT file-name
//   ON {ASCENDING|DESCENDING} [KEY] field-1 [field-2] ...
//   [WITH DUPLICATES IN ORDER]
//   [COLLATING SEQUENCE IS alphabet-name]
//   {USING file-1 [file-2] | INPUT PROCEDURE IS para-1 [THRU para-2]}
//   {GIVING file-1 [file-2] | OUTPUT PROCEDURE IS para-1 [THRU para-2]}
class SortStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "SortStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// MERGE file-name
//   ON {ASCENDING|DESCENDING} [KEY] field-1 [field-2] ...
//   [COLLATING SEQUENCE IS alphabet-name]
//   USING file-1 file-2 [file-3 ...]
//   {GIVING file-1 | OUTPUT PROCEDURE IS para-1 [THRU para-2]}
class MergeStatementParser : public core::IStatementParser {
 public:
  bool matches(const core::ITokenStream& token_stream) const override;
  std::string_view class_name() const override { return "MergeStatementParser"; }

 protected:
  models::NodePtr do_parse(core::ITokenStream& token_stream) override;
};

// The key phrases after the file name, in source order, each key with its group's direction.
std::vector<models::SortKey> _parse_keys(core::ITokenStream& ts);

// One USING or GIVING file list; commas are skipped.
std::vector<std::string> _parse_file_list(core::ITokenStream& ts);

}  // namespace ostrevan::parsers::statements
