/*
 * Scores procedures by joining two sources: the statement counts held by the flow graph, and
 * points gathered by a walk over the syntax tree. The analyzer takes or builds the flow report,
 * sums the tree points per flow node, then writes one record per node in the report's order. The
 * sums are keyed by node address, so the report must stay alive and unchanged until the records
 * are written. The summary adds up its totals from the finished records, but takes the high and
 * moderate counts and the density from fields the analyzer filled.
 */
#include "ostrevan/analysis/complexity.hpp"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/numeric.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::complexity {

namespace {

// A PERFORM with no type set, or with another type, counts as no loop.
bool is_loop(const models::PerformStatement& perform) {
  return perform.perform_type &&
         (*perform.perform_type == "TIMES" || *perform.perform_type == "UNTIL" ||
          *perform.perform_type == "VARYING");
}

// Looping PERFORMs and the extra GO TO ... DEPENDING ON targets among the statements, nested
// ones included. `stack` is scratch space, left empty.
std::int64_t loop_and_branch_points(const models::StatementList& statements,
                                    std::vector<const models::ASTNode*>& stack) {
  std::int64_t points = 0;
  auto queue = [&stack](const models::StatementList& list) {
    for (const auto& nested : list) {
      // The prefetch is only a hint and does not fault on a null pointer; null entries are pushed
      // as well and dropped after the pop.
      __builtin_prefetch(nested.get());
      stack.push_back(nested.get());
    }
  };
  queue(statements);
  while (!stack.empty()) {
    // Nodes come off last in, first out, which does not matter because the points are only summed.
    const models::ASTNode* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    // The index follows the order of this class list, so the numbers tested below must change with
    // it. Here 3 is any other statement; a node beyond that is skipped together with whatever it
    // holds.
    const std::size_t kind = models::class_index<models::PerformStatement, models::GoStatement,
                                                 models::IfStatement, models::Statement>(*node);
    if (kind == 0) {
      const auto& perform = static_cast<const models::PerformStatement&>(*node);
      if (is_loop(perform)) ++points;
      // PERFORM and IF, the most frequent statements with bodies, are read directly (a subclass
      // may hold other bodies, so only the classes themselves).
      if (typeid(*node) == typeid(models::PerformStatement)) {
        queue(perform.inline_statements);
        continue;
      }
    } else if (kind == 1) {
      const auto& go = static_cast<const models::GoStatement&>(*node);
      // Three targets add 2 points and one target adds none. The size test also keeps an empty
      // list from adding -1.
      if (go.depending_on_variable && go.target_paragraphs.size() > 1)
        points += static_cast<std::int64_t>(go.target_paragraphs.size()) - 1;
    } else if (kind == 2) {
      if (typeid(*node) == typeid(models::IfStatement)) {
        const auto& decision = static_cast<const models::IfStatement&>(*node);
        queue(decision.then_statements);
        queue(decision.else_statements);
        continue;
      }
    } else if (kind != 3) {
      continue;
    }
    // Reached by GO TO, by other statements and by subclasses of PERFORM and IF, whose bodies are
    // found through the virtual list. A PERFORM subclass already has its loop point by now.
    for (const auto& body : static_cast<const models::Statement&>(*node).bodies())
      queue(*body.statements);
  }
  return points;
}

// IF decisions are skipped in the loop because if_count already holds them. With 2 IFs and one
// EVALUATE whose when_count is 3, the result is 5. Without EVALUATE or SEARCH the decision list is
// not read at all.
std::int64_t decision_points(const program_flow::FlowNode& node) {
  std::int64_t points = node.if_count;
  if (node.evaluate_count == 0 && node.search_count == 0) return points;
  for (const program_flow::Decision& decision : node.decisions) {
    if (decision.kind != program_flow::Decision::Kind::IF) points += decision.when_count;
  }
  return points;
}

}  // namespace

// The higher limit is tested first, so 10 gives MODERATE and 11 gives HIGH. The analyzer compares
// these exact words when it counts ratings, so a changed word must change there too.
std::string rating_of(std::int64_t cyclomatic_complexity) {
  if (cyclomatic_complexity >= 11) return "HIGH";
  if (cyclomatic_complexity >= 6) return "MODERATE";
  return "LOW";
}

Json ProcedureComplexity::to_dict() const {
  return {{"name", name},
          {"procedure_type", procedure_type},
          {"location", program_flow::location_dict(location)},
          {"statement_count", statement_count},
          {"cyclomatic_complexity", cyclomatic_complexity},
          {"rating", rating},
          {"goto_count", goto_count}};
}

Json ComplexityReport::summary() const {
  std::int64_t statements = 0;
  std::int64_t gotos = 0;
  std::int64_t total_complexity = 0;
  std::int64_t max_complexity = 0;
  for (const ProcedureComplexity& procedure : procedures) {
    statements += procedure.statement_count;
    gotos += procedure.goto_count;
    total_complexity += procedure.cyclomatic_complexity;
    max_complexity = std::max(max_complexity, procedure.cyclomatic_complexity);
  }
  // The empty case avoids dividing zero by zero. Complexities 1, 2 and 2 average 5/3, reported as
  // 1.67.
  const double average = procedures.empty() ? 0.0
                                            : static_cast<double>(total_complexity) /
                                                  static_cast<double>(procedures.size());
  return {{"total_procedures", procedures.size()},
          {"total_statements", statements},
          {"average_complexity", core::numeric::py_round(average, 2)},
          {"max_complexity", max_complexity},
          {"high_count", high_count},
          {"moderate_count", moderate_count},
          {"goto_count", gotos},
          {"goto_density", core::numeric::py_round(goto_density, 2)}};
}

Json ComplexityReport::to_dict() const {
  Json records = Json::array();
  // The JSON type has no reserve of its own, so the underlying array is reached to allocate once.
  records.get_ref<Json::array_t&>().reserve(procedures.size());
  for (const ProcedureComplexity& procedure : procedures)
    records.push_back(procedure.to_dict());
  return {{"program_name", program_name ? Json(*program_name) : Json(nullptr)},
          {"procedures", std::move(records)},
          {"summary", summary()}};
}

ComplexityReport ComplexityAnalyzer::analyze(
    const models::CobolProgram& program, const program_flow::ProgramFlowReport* flow_report) const {
  OSTREVAN_PROFILE_FUNCTION();
  // Declared outside the condition because flow_report points into it until the function returns.
  std::optional<program_flow::ProgramFlowReport> own;
  if (!flow_report)
    flow_report = &own.emplace(program_flow::ProgramFlowAnalyzer().analyze(program));

  // The points of the flow nodes that have any; a paragraph whose name has no node adds nothing.
  std::unordered_map<const program_flow::FlowNode*, std::int64_t> extra_points;
  std::vector<const models::ASTNode*> stack;
  if (const auto& division = program.procedure_division) {
    // Flow nodes are looked up by upper-cased name, so paragraphs whose names differ only in case
    // reach the same node and their points add up there. The shared stack is empty again after
    // each call, which lets the next paragraph reuse its memory.
    auto add = [&](const models::CobolParagraph& paragraph) {
      if (!program_flow::is_valid_procedure_name(paragraph.paragraph_name)) return;
      const std::int64_t points = loop_and_branch_points(paragraph.statements, stack);
      if (points == 0) return;
      if (const auto node = flow_report->nodes.get(core::text::upper(paragraph.paragraph_name)))
        extra_points[node.get()] += points;
    };
    for (const auto& section : division->sections()) {
      for (const auto& paragraph : section->paragraphs)
        add(*paragraph);
    }
    for (const auto& paragraph : division->paragraphs)
      add(*paragraph);
  }

  ComplexityReport report;
  report.program_name = program.program_name;
  report.procedures.reserve(flow_report->nodes.size());
  std::int64_t statements = 0;
  std::int64_t gotos = 0;
  for (const auto& node : flow_report->nodes) {
    ProcedureComplexity record;
    record.name = node->name;
    record.procedure_type = node->procedure_type;
    record.location = node->location;
    record.statement_count = node->statement_count;
    record.goto_count = node->goto_count;
    const auto extra = extra_points.empty() ? extra_points.end() : extra_points.find(node.get());
    // The 1 is the single path of a procedure without branches. With 2 IFs, an EVALUATE of 3 WHEN
    // clauses and one PERFORM UNTIL, this gives 1 + 5 + 1 = 7, rated MODERATE.
    record.cyclomatic_complexity =
        1 + decision_points(*node) + (extra == extra_points.end() ? 0 : extra->second);
    record.rating = rating_of(record.cyclomatic_complexity);
    if (record.rating == "HIGH") ++report.high_count;
    if (record.rating == "MODERATE") ++report.moderate_count;
    statements += record.statement_count;
    gotos += record.goto_count;
    report.procedures.push_back(std::move(record));
  }
  // For example, 3 GO TOs in 40 statements give 7.5. The value is stored unrounded.
  report.goto_density =
      statements == 0 ? 0.0 : 100.0 * static_cast<double>(gotos) / static_cast<double>(statements);
  return report;
}

}  // namespace ostrevan::analysis::complexity
