#pragma once

// Statement nodes for arithmetic and data setting: ADD, SUBTRACT, MULTIPLY, DIVIDE, COMPUTE,
// SET; and for the report writer, XML, JSON and object verbs: INITIATE, GENERATE, TERMINATE,
// XML GENERATE, XML PARSE, JSON GENERATE, JSON PARSE, INVOKE.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/models/conditions.hpp"
#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::models {

// A receiving field of an arithmetic statement.
struct ArithmeticTarget {
  std::string name;
  bool rounded = false;

  friend bool operator==(const ArithmeticTarget&, const ArithmeticTarget&) = default;
};

// What ADD, SUBTRACT, MULTIPLY and DIVIDE share, with their ON SIZE ERROR bodies.
class ArithmeticStatement : public Statement {
 public:
  explicit ArithmeticStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ArithmeticStatement"; }
  std::vector<Body> bodies() const override;

  // The sending operands in source order: every operand before the receiving fields (for the
  // GIVING form also the operand after TO, FROM, BY or INTO).
  std::vector<std::string> sources;
  // The receiving fields in source order: the GIVING fields in the GIVING form, else the fields
  // after TO, FROM, BY or INTO.
  std::vector<ArithmeticTarget> targets;
  bool giving = false;
  bool corresponding = false;
  std::optional<StatementList> on_size_error;
  std::optional<StatementList> not_on_size_error;
};

// ADD [CORRESPONDING] a... TO b [ROUNDED]... | ADD a... [TO b] GIVING c [ROUNDED]...
class AddStatement : public ArithmeticStatement {
 public:
  using ArithmeticStatement::ArithmeticStatement;
  std::string_view class_name() const override { return "AddStatement"; }
};

// SUBTRACT [CORRESPONDING] a... FROM b [ROUNDED]... | SUBTRACT a... FROM b GIVING c...
class SubtractStatement : public ArithmeticStatement {
 public:
  using ArithmeticStatement::ArithmeticStatement;
  std::string_view class_name() const override { return "SubtractStatement"; }
};

// MULTIPLY a BY b [ROUNDED]... | MULTIPLY a BY b GIVING c [ROUNDED]...
class MultiplyStatement : public ArithmeticStatement {
 public:
  using ArithmeticStatement::ArithmeticStatement;
  std::string_view class_name() const override { return "MultiplyStatement"; }
};

// DIVIDE a INTO b [ROUNDED]... | DIVIDE a INTO|BY b GIVING c [ROUNDED]... [REMAINDER r].
class DivideStatement : public ArithmeticStatement {
 public:
  using ArithmeticStatement::ArithmeticStatement;
  std::string_view class_name() const override { return "DivideStatement"; }

  // "INTO" or "BY": the word between the first two operands.
  std::optional<std::string> operation;
  std::optional<std::string> remainder;
};

// COMPUTE target [ROUNDED]... = expression.
class ComputeStatement : public Statement {
 public:
  explicit ComputeStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ComputeStatement"; }
  std::vector<Body> bodies() const override;

  std::vector<ArithmeticTarget> targets;
  // The arithmetic expression after = (or EQUAL); absent when the statement ended before one.
  ExpressionPtr expression;
  std::optional<StatementList> on_size_error;
  std::optional<StatementList> not_on_size_error;
};

// One "targets TO value", "targets UP BY n", "targets TO TRUE" ... group of a SET statement.
struct SetClause {
  // The items set, as written: indexes, identifiers, condition names, switches, "ADDRESS OF X".
  std::vector<std::string> targets;
  // "TO", "UP BY", "DOWN BY", "TRUE", "FALSE", "ON" or "OFF"; absent when the phrase is missing.
  std::optional<std::string> set_type;
  // The sending operand of TO, UP BY and DOWN BY: an identifier, literal, NULL, "ADDRESS OF Y",
  // "ENTRY 'PGM'", ...
  std::optional<std::string> value;

  friend bool operator==(const SetClause&, const SetClause&) = default;
};

class SetStatement : public Statement {
 public:
  explicit SetStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "SetStatement"; }

  std::vector<SetClause> clauses;
};

// INITIATE report... / TERMINATE report...
class InitiateStatement : public Statement {
 public:
  explicit InitiateStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "InitiateStatement"; }

  std::vector<std::string> report_names;
};

class TerminateStatement : public Statement {
 public:
  explicit TerminateStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "TerminateStatement"; }

  std::vector<std::string> report_names;
};

// GENERATE report-or-detail-group.
class GenerateStatement : public Statement {
 public:
  explicit GenerateStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "GenerateStatement"; }

  std::optional<std::string> report_name;
};

// What the XML and JSON statements share: their ON EXCEPTION bodies.
class ExceptionStatement : public Statement {
 public:
  explicit ExceptionStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "ExceptionStatement"; }
  std::vector<Body> bodies() const override;

  std::optional<StatementList> on_exception;
  std::optional<StatementList> not_on_exception;
};

// XML GENERATE target FROM source [COUNT IN n] [options] / JSON GENERATE target FROM source
// [COUNT IN n] [options]. The options' operands are among `operands`.
class XmlGenerateStatement : public ExceptionStatement {
 public:
  using ExceptionStatement::ExceptionStatement;
  std::string_view class_name() const override { return "XmlGenerateStatement"; }

  std::optional<std::string> target;
  std::optional<std::string> source;
  std::optional<std::string> count_in;
};

class JsonGenerateStatement : public ExceptionStatement {
 public:
  using ExceptionStatement::ExceptionStatement;
  std::string_view class_name() const override { return "JsonGenerateStatement"; }

  std::optional<std::string> target;
  std::optional<std::string> source;
  std::optional<std::string> count_in;
};

// XML PARSE source PROCESSING PROCEDURE [IS] p [THRU q] [options].
class XmlParseStatement : public ExceptionStatement {
 public:
  using ExceptionStatement::ExceptionStatement;
  std::string_view class_name() const override { return "XmlParseStatement"; }

  std::optional<std::string> source;
  std::optional<std::string> processing_procedure;
  std::optional<std::string> processing_procedure_thru;
};

// JSON PARSE source INTO target [options].
class JsonParseStatement : public ExceptionStatement {
 public:
  using ExceptionStatement::ExceptionStatement;
  std::string_view class_name() const override { return "JsonParseStatement"; }

  std::optional<std::string> source;
  std::optional<std::string> target;
};

// INVOKE object method [USING ...] [RETURNING x] [END-INVOKE].
class InvokeStatement : public Statement {
 public:
  explicit InvokeStatement(std::optional<SourceLocation> location = std::nullopt)
      : Statement(location) {}
  std::string_view class_name() const override { return "InvokeStatement"; }

  std::optional<std::string> object;
  // The method name: a literal as written (quotes kept) or an identifier.
  std::optional<std::string> method;
  std::vector<std::string> using_parameters;
  std::optional<std::string> returning;
};

}  // namespace ostrevan::models
