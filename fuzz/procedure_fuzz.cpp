// Reads arbitrary bytes as PROCEDURE DIVISION text with the toolkit's statement parsers. The
// first byte's bit 0 picks free format. Every parse ends, and its result keeps the shape the node
// assembly relies on: sections stored once each in order, no trailing empty implicit paragraph,
// and counts that match the nodes built.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"

namespace {

namespace divisions = ostrevan::parsers::divisions;

class QuietHost : public ostrevan::core::IParserHost {
 public:
  void add_warning(const std::string&) override {}
  void add_error(const std::string&, std::optional<ostrevan::models::SourceLocation>) override {}
};

void check_paragraphs(const std::vector<divisions::ParagraphEntry>& paragraphs) {
  if (!paragraphs.empty() && paragraphs.back()._is_implicit_paragraph &&
      paragraphs.back().statements.empty())
    __builtin_trap();
  for (const auto& paragraph : paragraphs) {
    for (const auto& record : paragraph.statements) {
      if (!record.statement) __builtin_trap();
    }
  }
}

void check(const divisions::DivisionContent& content, const ostrevan::models::CobolDivision& node) {
  if (content.section_order.size() != content.sections.size()) __builtin_trap();
  std::size_t index = 0;
  for (const auto& [name, section] : content.sections) {
    if (content.section_order[index++] != name) __builtin_trap();
    check_paragraphs(section.paragraphs);
  }
  check_paragraphs(content.paragraphs);

  std::size_t paragraphs = node.paragraphs.size();
  std::size_t statements = 0;
  for (const auto& paragraph : node.paragraphs)
    statements += paragraph->statements.size();
  for (const auto& section : node.sections()) {
    paragraphs += section->paragraphs.size();
    for (const auto& paragraph : section->paragraphs)
      statements += paragraph->statements.size();
  }
  if (node.metadata["paragraph_count"] != paragraphs ||
      node.metadata["section_count"] != node.sections().size() ||
      node.metadata["statement_count"] != statements)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ostrevan::core::TokenStream stream = ostrevan::fuzz_support::lex_source(data, size);
  divisions::install_statement_registry_factory();
  QuietHost host;
  divisions::ProcedureDivisionParser parser(&host);
  while (!stream.is_empty()) {
    const std::size_t start = stream.position();
    const divisions::DivisionContent content = parser.parse_division(stream);
    check(content, *parser._create_ast_node(nullptr, content, {1, 1}));
    // Step over what ended the division and read on.
    if (stream.position() == start || !stream.is_empty()) stream.consume();
  }
  return 0;
}
