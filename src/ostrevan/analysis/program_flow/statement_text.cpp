/*
 * Builds the short text that stands for an arm's statements. summarize_arm goes through the list
 * once, hands the first few non-null entries to append_statement_text and only counts the rest.
 * The helpers write into the caller's string, and each operand brings its own leading space, so an
 * absent or empty name leaves no stray blank.
 */
#include "ostrevan/analysis/program_flow/statement_text.hpp"

#include <cstddef>

#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::program_flow {

namespace {

constexpr std::size_t kShownStatements = 3;

void append_words(std::string& out, const std::optional<std::string>& word) {
  if (word && !word->empty()) {
    out += ' ';
    out += *word;
  }
}

// Appends the statement's short text to `out`, without a string of its own.
void append_statement_text(std::string& out, const models::ASTNode& node) {
  const auto* statement = models::node_cast<models::Statement>(&node);
  if (statement && statement->statement_type && !statement->statement_type->empty()) {
    out += *statement->statement_type;
  } else {
    out += node.class_name();
  }
  if (const auto* perform = models::node_cast<models::PerformStatement>(&node)) {
    append_words(out, perform->target_paragraph);
    // The range end is written only when a start is set, so a PERFORM without a target shows as
    // the bare verb.
    if (perform->target_paragraph && perform->thru_paragraph && !perform->thru_paragraph->empty())
      out.append(" THRU ").append(*perform->thru_paragraph);
  } else if (const auto* go = models::node_cast<models::GoStatement>(&node)) {
    // A single target, once set, wins over the list.
    if (go->target_paragraph) {
      append_words(out, go->target_paragraph);
    } else {
      for (const std::string& target : go->target_paragraphs)
        append_words(out, target);
    }
  } else if (const auto* call = models::node_cast<models::CallStatement>(&node)) {
    append_words(out, call->called_program);
  }
}

}  // namespace

std::string summarize_arm(const models::StatementList& statements) {
  std::string out;
  std::size_t shown = 0;
  std::size_t more = 0;
  for (const models::NodePtr& node : statements) {
    if (!node) continue;
    // Tested after the null check: five statements and one null give three texts and " (+2 more)".
    if (shown == kShownStatements) {
      ++more;
      continue;
    }
    if (shown++ > 0) out += "; ";
    append_statement_text(out, *node);
  }
  if (more > 0) out += " (+" + std::to_string(more) + " more)";
  return out;
}

}  // namespace ostrevan::analysis::program_flow
