// Reads arbitrary bytes as PROCEDURE DIVISION text with the toolkit's statement parsers. The
// first byte's bit 0 picks free format. Every parse ends, and its result keeps the shape the node
// assembly relies on: sections stored once each in order, no trailing empty implicit paragraph,
// and counts that match the nodes built. Parsed again in chunks of one token on two threads
// (chunks at any token when bit 2 is set), it gives the same nodes, calls to its host and stops.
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

// Keeps every call as a line of text.
class KeepingHost : public ostrevan::core::IParserHost {
 public:
  void add_warning(const std::string& text) override { calls.push_back("W " + text); }
  void add_error(const std::string& message,
                 std::optional<ostrevan::models::SourceLocation> location) override {
    calls.push_back("E " + message + (location ? " @" + std::to_string(location->line) : ""));
  }
  void report(const ostrevan::core::Diagnostic& diagnostic) override {
    calls.push_back("R " + diagnostic.text());
  }
  bool accepts_deferred_reports() const override { return true; }

  std::vector<std::string> calls;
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
  ostrevan::core::TokenStream chunked_stream = stream;
  divisions::install_statement_registry_factory();
  KeepingHost host;
  KeepingHost chunked_host;
  divisions::ProcedureDivisionParser parser(&host);
  divisions::ProcedureDivisionParser chunked(&chunked_host);
  chunked.parallel = {2, 1, (data[0] & 4) != 0};
  while (!stream.is_empty()) {
    const std::size_t start = stream.position();
    const divisions::DivisionContent content = parser.parse_division(stream);
    const auto node = parser._create_ast_node(nullptr, content, {1, 1});
    check(content, *node);
    const divisions::DivisionContent chunked_content = chunked.parse_division(chunked_stream);
    const auto chunked_node = chunked._create_ast_node(nullptr, chunked_content, {1, 1});
    if (chunked_stream.position() != stream.position() || chunked_host.calls != host.calls ||
        ostrevan::fuzz_support::describe_division(*chunked_node) !=
            ostrevan::fuzz_support::describe_division(*node))
      __builtin_trap();
    // Step over what ended the division and read on.
    if (stream.position() == start || !stream.is_empty()) {
      stream.consume();
      chunked_stream.consume();
    }
  }
  return 0;
}
