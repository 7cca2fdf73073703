#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

// A paragraph: its statements in source order. The paragraph named "" holds the statements
// that stand before the first paragraph header of a division or section.
class CobolParagraph : public ASTNode {
 public:
  CobolParagraph(std::string name, std::optional<SourceLocation> location)
      : ASTNode(location), paragraph_name(std::move(name)) {}
  std::string_view class_name() const override { return "CobolParagraph"; }

  void add_statement(NodePtr statement);

  std::string paragraph_name;
  StatementList statements;
};
using ParagraphPtr = std::shared_ptr<CobolParagraph>;

class CobolSection : public ASTNode {
 public:
  CobolSection(std::string name, std::optional<SourceLocation> location)
      : ASTNode(location), section_name(std::move(name)) {}
  std::string_view class_name() const override { return "CobolSection"; }

  void add_paragraph(ParagraphPtr paragraph);

  std::string section_name;
  NodeList<CobolParagraph> paragraphs;
};
using SectionPtr = std::shared_ptr<CobolSection>;

// A division: its top-level paragraphs, then its sections in first-seen order.
class CobolDivision : public ASTNode {
 public:
  CobolDivision(std::string name, std::optional<SourceLocation> location)
      : ASTNode(location), name(std::move(name)) {}
  std::string_view class_name() const override { return "CobolDivision"; }

  void add_paragraph(ParagraphPtr paragraph);
  // A section whose name is already present replaces it in place (insertion order kept).
  void add_section(SectionPtr section);
  // The sections in insertion order.
  std::vector<SectionPtr> sections() const;

  std::string name;
  NodeList<CobolParagraph> paragraphs;
  // Sections by name, with their insertion order in _section_order.
  std::map<std::string, SectionPtr> _sections;
  std::vector<std::string> _section_order;
};
using DivisionPtr = std::shared_ptr<CobolDivision>;

// The parsed program, root of the syntax tree; its children are its divisions.
class CobolProgram : public ASTNode {
 public:
  explicit CobolProgram(std::optional<std::string> name = std::nullopt,
                        std::optional<SourceLocation> location = std::nullopt)
      : ASTNode(location), program_name(std::move(name)) {}
  std::string_view class_name() const override { return "CobolProgram"; }

  // Every statement of the PROCEDURE DIVISION in source order, each before the statements
  // nested in it; nested bodies in the order their statement lists them.
  std::vector<NodePtr> get_all_statements() const;
  // The same statements in the same order, as plain pointers into the tree (which must outlive
  // them): no reference count is touched, so a walk over a large tree costs less.
  std::vector<const ASTNode*> statement_nodes() const;

  // The CALL statements of get_all_statements() that call an IMS interface program: CBLTDLI,
  // AIBTDLI or CEETDLI, compared trimmed, upper-cased and without one pair of quotes, static
  // and dynamic calls alike.
  std::vector<NodePtr> get_ims_interface_calls() const;

  std::optional<std::string> program_name;
  NodePtr identification_division;
  NodePtr environment_division;
  NodePtr data_division;
  DivisionPtr procedure_division;
};
using ProgramPtr = std::shared_ptr<CobolProgram>;

}  // namespace ostrevan::models
