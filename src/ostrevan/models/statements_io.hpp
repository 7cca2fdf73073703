#pragma once

// Statement nodes for file and console output: READ, WRITE, REWRITE, DELETE, START, CLOSE,
// RETURN, RELEASE and DISPLAY.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

class CobolProgram;

// READ file [NEXT | PREVIOUS] [RECORD] [INTO x] [WITH [NO] LOCK] [KEY IS k] [AT END ...]
// [NOT AT END ...] [INVALID KEY ...] [NOT INVALID KEY ...] [END-READ].
class IOReadStatement : public Statement {
 public:
  explicit IOReadStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IOReadStatement"; }
  std::vector<Body> bodies() const override;

  std::optional<std::string> file_name;
  std::optional<std::string> into_target;
  // The file's first record description, filled from the FILE SECTION after the parse; absent
  // when the file has no FD in the program.
  std::optional<std::string> record_name;
  // "NEXT" or "PREVIOUS" when written; absent otherwise.
  std::optional<std::string> access_mode;
  // "LOCK", "NO LOCK" or "KEPT LOCK" when a WITH ... LOCK phrase was written.
  std::optional<std::string> lock_mode;
  // KEY IS data-name.
  std::optional<std::string> key;
  std::optional<StatementList> at_end_clause;
  std::optional<StatementList> not_at_end_clause;
  std::optional<StatementList> invalid_key_clause;
  std::optional<StatementList> not_invalid_key_clause;
};

// WRITE record [FROM x] [BEFORE | AFTER [ADVANCING] n [LINE | LINES] | PAGE | mnemonic]
// [AT END-OF-PAGE ...] [NOT AT END-OF-PAGE ...] [INVALID KEY ...] [NOT INVALID KEY ...]
// [END-WRITE].
class IOWriteStatement : public Statement {
 public:
  explicit IOWriteStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IOWriteStatement"; }
  std::vector<Body> bodies() const override;

  // The file whose FD describes the record, filled from the FILE SECTION after the parse.
  std::optional<std::string> file_name;
  std::optional<std::string> from_clause;
  std::optional<std::string> record_name;
  // "BEFORE" or "AFTER".
  std::optional<std::string> advancing;
  // What the ADVANCING phrase advances by, as written: "2 LINES", "WS-N", "PAGE", a mnemonic.
  std::optional<std::string> advancing_amount;
  std::optional<StatementList> at_eop_clause;
  std::optional<StatementList> not_at_eop_clause;
  std::optional<StatementList> invalid_key_clause;
  std::optional<StatementList> not_invalid_key_clause;
};

// REWRITE record [FROM x] [INVALID KEY ...] [NOT INVALID KEY ...] [END-REWRITE].
class IORewriteStatement : public Statement {
 public:
  explicit IORewriteStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IORewriteStatement"; }
  std::vector<Body> bodies() const override;

  // Filled from the FILE SECTION after the parse, as for WRITE.
  std::optional<std::string> file_name;
  std::optional<std::string> record_name;
  std::optional<std::string> from_clause;
  std::optional<StatementList> invalid_key_clause;
  std::optional<StatementList> not_invalid_key_clause;
};

// DELETE file [RECORD] [INVALID KEY ...] [NOT INVALID KEY ...] [END-DELETE].
class IODeleteStatement : public Statement {
 public:
  explicit IODeleteStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IODeleteStatement"; }
  std::vector<Body> bodies() const override;

  std::optional<std::string> file_name;
  std::optional<StatementList> invalid_key_clause;
  std::optional<StatementList> not_invalid_key_clause;
};

// START file [KEY [IS] relation data-name] [INVALID KEY ...] [NOT INVALID KEY ...] [END-START].
class IOStartStatement : public Statement {
 public:
  explicit IOStartStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IOStartStatement"; }
  std::vector<Body> bodies() const override;

  std::optional<std::string> file_name;
  // The relation in symbols ("=", ">", ">=", "<", "<=", "NOT <", "NOT >", "NOT =") and the key
  // one blank apart: ">= ACCT-ID". Absent without a KEY phrase.
  std::optional<std::string> key_condition;
  std::optional<std::string> key_relation;
  std::optional<std::string> key_name;
  std::optional<StatementList> invalid_key_clause;
  std::optional<StatementList> not_invalid_key_clause;
};

// CLOSE file [WITH LOCK | WITH NO REWIND | REEL | UNIT [FOR REMOVAL]]...
class IOCloseStatement : public Statement {
 public:
  explicit IOCloseStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IOCloseStatement"; }

  std::vector<std::string> file_names;
  // Parallel to file_names: "LOCK", "NO REWIND", "REEL", "UNIT", "REEL FOR REMOVAL", ...; absent
  // when the file has none.
  std::vector<std::optional<std::string>> file_options;
};

// RETURN sort-file [RECORD] [INTO x] AT END ... [NOT AT END ...] [END-RETURN].
class ReturnStatement : public Statement {
 public:
  explicit ReturnStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ReturnStatement"; }
  std::vector<Body> bodies() const override;

  std::optional<std::string> file_name;
  std::optional<std::string> into_target;
  // The file's first record description, filled from the FILE SECTION after the parse.
  std::optional<std::string> record_name;
  std::optional<StatementList> at_end_clause;
  std::optional<StatementList> not_at_end_clause;
};

// RELEASE record [FROM x].
class ReleaseStatement : public Statement {
 public:
  explicit ReleaseStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ReleaseStatement"; }

  std::optional<std::string> record_name;
  std::optional<std::string> from_clause;
};

// DISPLAY item... [UPON device] [WITH NO ADVANCING] [END-DISPLAY].
class DisplayStatement : public Statement {
 public:
  explicit DisplayStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "DisplayStatement"; }

  // Identifiers (qualification and subscripts kept), literals (quotes kept) and figurative
  // constants, in source order.
  std::vector<std::string> display_items;
  // UPON: the device or mnemonic name as written.
  std::optional<std::string> output_device;
  bool no_advancing = false;
};

// Fills the members that need the FILE SECTION: the file of each WRITE and REWRITE record and
// the record of each READ and RETURN file, for the statements of `program`. Names compare
// without regard to case; a record named in more than one FD keeps the first.
void resolve_file_records(const CobolProgram& program);

}  // namespace ostrevan::models
