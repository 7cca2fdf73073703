#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

// Base of every statement node. A statement's nested statements live in named bodies
// (then_statements, on_exception, at_end_clause, ...) and are also its children, so that both
// typed readers and generic child walks reach them.
class Statement : public ASTNode {
 public:
  explicit Statement(std::optional<SourceLocation> location = std::nullopt) : ASTNode(location) {}
  std::string_view class_name() const override { return "Statement"; }
  Statement* as_statement() noexcept final { return this; }
  const Statement* as_statement() const noexcept final { return this; }

  // One nested statement list, named after the member that holds it.
  struct Body {
    std::string_view name;
    const StatementList* statements;
  };

  // The bodies this statement holds now (absent optional bodies left out), in visiting order.
  virtual std::vector<Body> bodies() const { return {}; }

  // The body held by the member `name`, or null when the statement has no such member or it
  // is absent.
  const StatementList* body(std::string_view name) const;

  // Appends `statement` to `body` and to the children.
  void append_to_body(StatementList& body, NodePtr statement);
  // Appends `statements` to the optional body, which it creates when absent, and to the
  // children.
  void add_to_clause(std::optional<StatementList>& body, StatementList statements);

  // The verb as written, upper-cased ("MOVE", "GO TO", "EXEC CICS"); absent until a parser
  // sets it.
  std::optional<std::string> statement_type;
  // The texts of the statement's data names, literals and procedure names in source order, one
  // per operand, qualification, subscripts and reference modification kept ("FLD OF GRP",
  // "T(I, 2)", "'ABC'"); absent until a parser sets it.
  std::optional<std::vector<std::string>> operands;
  // Every data name the statement reads or writes, as written and in source order, the names
  // inside its conditions, qualifiers and subscripts included (duplicates kept); nested
  // statements list their own.
  std::vector<std::string> data_references;
};

using StatementPtr = std::shared_ptr<Statement>;

// The bodies among `named` that are present, in the order given.
std::vector<Statement::Body> present_bodies(
    std::initializer_list<std::pair<std::string_view, const std::optional<StatementList>*>> named);

}  // namespace ostrevan::models
