#pragma once

// Statement nodes for data movement and text: MOVE, INITIALIZE, INSPECT, STRING, UNSTRING and
// ACCEPT.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

class MoveStatement : public Statement {
 public:
  explicit MoveStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "MoveStatement"; }

  void set_source(std::string text) { source = std::move(text); }
  void add_target(std::string text) { targets.push_back(std::move(text)); }
  void set_corresponding(bool flag) { corresponding = flag; }

  // The sending operand as COBOL text: a literal keeps its quotes ("'ABC'"), subscripts,
  // reference modifications, qualifiers and function calls read as written ("WS-X(2:3)",
  // "WS-A OF WS-GRP", "FUNCTION UPPER-CASE(WS-X)"). Absent until the statement was parsed.
  std::optional<std::string> source;
  // The receiving operands in source order, each one text with its qualifiers, subscripts and
  // reference modification ("T(I, 2)", "WS-X(1:3)", "FLD OF GRP-B").
  std::vector<std::string> targets;
  bool corresponding = false;
};

// One REPLACING phrase of an INITIALIZE statement.
struct InitializeReplacing {
  // The category word upper-cased: "NUMERIC", "ALPHANUMERIC-EDITED", ...
  std::string category;
  // The BY operand as written (a literal without its quotes).
  std::string value;

  friend bool operator==(const InitializeReplacing&, const InitializeReplacing&) = default;
};

class InitializeStatement : public Statement {
 public:
  explicit InitializeStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "InitializeStatement"; }

  void add_target(std::string text) { targets.push_back(std::move(text)); }
  void add_replacing_clause(std::string category, std::string value);

  std::vector<std::string> targets;
  bool with_filler = false;
  std::vector<InitializeReplacing> replacing_clauses;
};

// One counter of an INSPECT ... TALLYING phrase.
struct InspectTallyingClause {
  std::string counter;
  // "CHARACTERS", "ALL" or "LEADING".
  std::string for_type;
  // The operand of ALL or LEADING; absent for CHARACTERS or when missing.
  std::optional<std::string> value;
  std::optional<std::string> before;
  std::optional<std::string> after;

  friend bool operator==(const InspectTallyingClause&, const InspectTallyingClause&) = default;
};

// One item of an INSPECT ... REPLACING phrase.
struct InspectReplacingClause {
  // "CHARACTERS", "ALL", "LEADING" or "FIRST".
  std::string replace_type;
  // The operand before BY; "CHARACTERS" for a CHARACTERS item, "" when missing.
  std::string from_value;
  // The operand after BY; "" when missing.
  std::string to_value;
  std::optional<std::string> before;
  std::optional<std::string> after;

  friend bool operator==(const InspectReplacingClause&, const InspectReplacingClause&) = default;
};

class InspectStatement : public Statement {
 public:
  explicit InspectStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "InspectStatement"; }

  void set_target(std::string text) { target = std::move(text); }
  void set_inspect_type(std::string kind) { inspect_type = std::move(kind); }
  // Called with two arguments for a counter without FOR: the other members stay absent.
  void add_tallying_clause(std::string counter, std::string for_type,
                           std::optional<std::string> value = std::nullopt,
                           std::optional<std::string> before = std::nullopt,
                           std::optional<std::string> after = std::nullopt);
  void add_replacing_clause(std::string replace_type, std::string from_value, std::string to_value,
                            std::optional<std::string> before = std::nullopt,
                            std::optional<std::string> after = std::nullopt);
  void set_converting(std::string from, std::string to);

  // The inspected item (a literal without its quotes).
  std::optional<std::string> target;
  // "TALLYING", "REPLACING", "TALLYING_REPLACING" or "CONVERTING"; absent when no phrase
  // keyword followed the target.
  std::optional<std::string> inspect_type;
  std::vector<InspectTallyingClause> tallying_clauses;
  std::vector<InspectReplacingClause> replacing_clauses;
  std::optional<std::string> converting_from;
  std::optional<std::string> converting_to;
};

class StringStatement : public Statement {
 public:
  explicit StringStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "StringStatement"; }
  std::vector<Body> bodies() const override;

  void add_operand(std::string text) { operands.push_back(std::move(text)); }
  void add_delimiter(std::string text) { delimiters.push_back(std::move(text)); }
  void set_into_target(std::string text) { into_target = std::move(text); }
  void set_pointer_variable(std::string text) { pointer_variable = std::move(text); }
  // A repeated clause adds its statements after those of the first one. Every statement also
  // becomes a child of the node.
  void set_on_overflow_clause(StatementList statements);
  void set_not_on_overflow_clause(StatementList statements);

  // The sending operands and the DELIMITED BY operands, each list in source order; which
  // operands a delimiter governs is not recorded.
  std::vector<std::string> operands;
  std::vector<std::string> delimiters;
  std::optional<std::string> into_target;
  std::optional<std::string> pointer_variable;
  std::optional<StatementList> on_overflow;
  std::optional<StatementList> not_on_overflow;
};

// One receiving field of an UNSTRING statement.
struct UnstringTarget {
  std::string name;
  // DELIMITER IN field.
  std::optional<std::string> delimiter_in;
  // COUNT IN field.
  std::optional<std::string> count_in;

  friend bool operator==(const UnstringTarget&, const UnstringTarget&) = default;
};

class UnstringStatement : public Statement {
 public:
  explicit UnstringStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "UnstringStatement"; }
  std::vector<Body> bodies() const override;

  void set_source(std::string text) { source = std::move(text); }
  void add_delimiter(std::string text) { delimiters.push_back(std::move(text)); }
  void add_into_target(std::string name, std::optional<std::string> delimiter_in,
                       std::optional<std::string> count_in);
  void set_pointer_variable(std::string text) { pointer_variable = std::move(text); }
  void set_tallying_variable(std::string text) { tallying_variable = std::move(text); }
  // A repeated clause adds its statements after those of the first one. Every statement also
  // becomes a child of the node.
  void set_on_overflow_clause(StatementList statements);
  void set_not_on_overflow_clause(StatementList statements);

  std::optional<std::string> source;
  std::vector<std::string> delimiters;
  std::vector<UnstringTarget> into_targets;
  std::optional<std::string> pointer_variable;
  std::optional<std::string> tallying_variable;
  std::optional<StatementList> on_overflow;
  std::optional<StatementList> not_on_overflow;
};

class IOAcceptStatement : public Statement {
 public:
  explicit IOAcceptStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "IOAcceptStatement"; }

  void set_target(std::string text) { target = std::move(text); }
  void set_environment_name(std::string name) { environment_name = std::move(name); }
  void set_from(std::string text) { from_source = std::move(text); }
  void set_position(std::int64_t line, std::int64_t column);
  void set_secure(bool flag) { secure = flag; }
  void set_no_echo(bool flag) { no_echo = flag; }
  void set_auto_skip(bool flag) { auto_skip = flag; }
  void set_upper(bool flag) { upper = flag; }
  void set_timeout(std::int64_t seconds) { timeout = seconds; }

  std::optional<std::string> target;
  // The FROM phrase's words joined by one blank: "DATE YYYYMMDD", "CONSOLE", "ENVIRONMENT".
  std::optional<std::string> from_source;
  // FROM ENVIRONMENT name: the name without its quotes.
  std::optional<std::string> environment_name;
  // AT llcc: line and column.
  std::optional<std::int64_t> position_line;
  std::optional<std::int64_t> position_column;
  bool secure = false;
  bool no_echo = false;
  bool auto_skip = false;
  bool upper = false;
  std::optional<std::int64_t> timeout;
};

}  // namespace ostrevan::models
