/*
 * Builds COBOL statements, paragraphs, sections and divisions directly from model classes, then
 * runs the flow analysis over them. A test nests the builder calls into a division and passes it
 * to Flow::run, which fills one set of collections through a scanner and an edge collector; the
 * query methods turn those collections into short strings for comparison. Source positions come
 * from one running counter that the builders share. Two further helpers run work on a thread with
 * a small stack and walk a directory of sample programs.
 */
#pragma once

// Hand-built syntax trees and a flow-analysis harness for the program-flow tests.

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"

namespace ostrevan::flow_trees {

using namespace ostrevan::models;
namespace flow = ostrevan::analysis::program_flow;
using Names = std::vector<std::string>;

// One counter for the whole test program, since an inline variable is shared by the translation
// units that include it. It isn't reset between trees, so the numbers depend on what was built
// earlier. Arguments are evaluated before a builder's body runs, so a nested statement gets a
// lower number than the one enclosing it.
inline int next_line = 100;
inline SourceLocation at() {
  return SourceLocation(next_line++, 12);
}

inline StatementList list(std::initializer_list<NodePtr> statements) {
  StatementList out;
  for (const NodePtr& s : statements)
    out.push_back(s);
  return out;
}

// A statement of no flow interest, with a verb.
class PlainStatement : public Statement {
 public:
  explicit PlainStatement(std::optional<std::string> verb) : Statement(at()) {
    statement_type = std::move(verb);
  }
  std::string_view class_name() const override { return "PlainStatement"; }
};

// A statement with clause bodies under the given member names, in the given order.
class ClauseStatement : public Statement {
 public:
  ClauseStatement(std::string class_name, std::string verb) : Statement(at()), name_(class_name) {
    statement_type = std::move(verb);
  }
  // The view points into name_, so it must not outlive the statement.
  std::string_view class_name() const override { return name_; }
  // The result holds the addresses of the lists in clauses. Adding or removing clauses can move
  // them, so ask again after a change.
  std::vector<Body> bodies() const override {
    std::vector<Body> out;
    for (const auto& [name, body] : clauses)
      out.push_back({name, &body});
    return out;
  }
  // A vector of pairs and not a map, because the order of the bodies is part of what a test sets
  // up.
  std::vector<std::pair<std::string, StatementList>> clauses;

 private:
  std::string name_;
};

inline NodePtr plain(std::optional<std::string> verb = "MOVE") {
  return std::make_shared<PlainStatement>(std::move(verb));
}

inline NodePtr with_clauses(std::string class_name, std::string verb,
                            std::vector<std::pair<std::string, StatementList>> clauses) {
  auto s = std::make_shared<ClauseStatement>(std::move(class_name), std::move(verb));
  s->clauses = std::move(clauses);
  return s;
}

inline NodePtr read_at_end(StatementList body) {
  auto s = std::make_shared<IOReadStatement>(at());
  s->statement_type = "READ";
  s->at_end_clause = std::move(body);
  return s;
}

// An absent clause and an empty one are different inputs: nullopt leaves the clause unset, while
// an empty list makes it present without statements.
inline NodePtr return_stmt(std::optional<StatementList> at_end,
                           std::optional<StatementList> not_at_end) {
  auto s = std::make_shared<ReturnStatement>(at());
  s->statement_type = "RETURN";
  s->at_end_clause = std::move(at_end);
  s->not_at_end_clause = std::move(not_at_end);
  return s;
}

inline std::shared_ptr<PerformStatement> perform(std::optional<std::string> target,
                                                 StatementList inline_body = {}) {
  auto s = std::make_shared<PerformStatement>(at());
  s->statement_type = "PERFORM";
  s->target_paragraph = std::move(target);
  s->inline_statements = std::move(inline_body);
  // A PERFORM counts as inline exactly when it has no target. A body passed along with a target is
  // still stored, but the flag stays false.
  s->is_inline = !s->target_paragraph;
  return s;
}

inline NodePtr go_to(std::string target) {
  auto s = std::make_shared<GoStatement>(at());
  s->statement_type = "GO TO";
  // Copied and not moved, because the next line needs the name again. A plain GO TO fills both the
  // single target and the list.
  s->target_paragraph = target;
  s->target_paragraphs = {target};
  return s;
}

// Fills the target list and the variable but leaves target_paragraph at its default, in contrast
// to go_to.
inline NodePtr go_to_depending(Names targets, std::string variable) {
  auto s = std::make_shared<GoStatement>(at());
  s->statement_type = "GO TO";
  s->target_paragraphs = std::move(targets);
  s->depending_on_variable = std::move(variable);
  return s;
}

inline std::shared_ptr<CallStatement> call(std::string program) {
  auto s = std::make_shared<CallStatement>(at());
  s->statement_type = "CALL";
  s->set_called_program(std::move(program), false);
  return s;
}

inline NodePtr stop(std::optional<std::string> type = "RUN") {
  auto s = std::make_shared<StopStatement>(at());
  s->statement_type = "STOP";
  s->stop_type = std::move(type);
  return s;
}

inline NodePtr goback() {
  auto s = std::make_shared<GobackStatement>(at());
  s->statement_type = "GOBACK";
  return s;
}

inline NodePtr exit_stmt(std::optional<std::string> type) {
  auto s = std::make_shared<ExitStatement>(at());
  s->statement_type = "EXIT";
  s->exit_type = std::move(type);
  return s;
}

inline ConditionPtr condition(std::string text) {
  return std::make_shared<Condition>(std::move(text), Names{});
}

inline std::shared_ptr<IfStatement> if_(std::string cond, StatementList then_body,
                                        StatementList else_body = {}) {
  auto s = std::make_shared<IfStatement>(at());
  s->statement_type = "IF";
  // An empty text leaves the condition pointer unset, so a test can build an IF without a
  // condition.
  if (!cond.empty()) s->condition = condition(std::move(cond));
  s->then_statements = std::move(then_body);
  s->else_statements = std::move(else_body);
  return s;
}

inline WhenClause when(std::vector<WhenSelector> selectors, StatementList body) {
  WhenClause clause;
  clause.selectors = std::move(selectors);
  clause.statements = std::move(body);
  return clause;
}

inline WhenSelector literal(std::string value) {
  // The text goes into two fields, so it is copied and not moved.
  return WhenSelector{.type = "Literal", .value = value, .text = value};
}

inline std::shared_ptr<EvaluateStatement> evaluate(std::vector<EvaluateSubject> subjects,
                                                   std::vector<WhenClause> clauses,
                                                   std::optional<StatementList> other = {}) {
  auto s = std::make_shared<EvaluateStatement>(at());
  s->statement_type = "EVALUATE";
  s->subjects = std::move(subjects);
  s->when_clauses = std::move(clauses);
  // WHEN OTHER is stored apart from the ordinary clauses, as a clause without selectors. Passing
  // an empty list still creates it; passing nothing leaves default_when untouched.
  if (other) s->default_when = when({}, std::move(*other));
  return s;
}

inline EvaluateSubject expression(std::string text) {
  return std::make_shared<Expression>(std::move(text), Names{});
}

inline ParagraphPtr paragraph(std::string name, StatementList statements, int line = 0) {
  auto p = std::make_shared<CobolParagraph>(std::move(name),
                                            SourceLocation(line ? line : next_line++, 8));
  p->statements = std::move(statements);
  return p;
}

inline SectionPtr section(std::string name, std::vector<ParagraphPtr> paragraphs, int line = 0) {
  auto s =
      std::make_shared<CobolSection>(std::move(name), SourceLocation(line ? line : next_line++, 8));
  for (auto& p : paragraphs)
    s->paragraphs.push_back(std::move(p));
  return s;
}

inline DivisionPtr division(std::vector<ParagraphPtr> paragraphs,
                            std::vector<SectionPtr> sections = {}) {
  auto d = std::make_shared<CobolDivision>("PROCEDURE", SourceLocation(1, 8));
  for (auto& p : paragraphs)
    d->paragraphs.push_back(std::move(p));
  // Sections go in through add_section, after the paragraphs that stand directly under the
  // division.
  for (auto& s : sections)
    d->add_section(std::move(s));
  return d;
}

// A MOVE nested `depth` levels deep in statements alternating READ AT END (outermost when
// `depth` is odd) and IF.
inline NodePtr deep_statement(int depth) {
  // Wraps from the inside out in a loop, so building a deep tree needs no recursion. With depth 3
  // the levels add READ, IF and READ around the MOVE; with depth 0 the bare MOVE comes back.
  NodePtr inner = plain();
  for (int level = 0; level < depth; ++level)
    inner = level % 2 ? NodePtr(if_("A = 1", list({inner}))) : read_at_end(list({inner}));
  return inner;
}

// Runs `work` on a thread whose stack is only 256 KiB; false when the thread could not be run.
inline bool run_on_small_stack(std::function<void()> work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, 256 * 1024) == 0;
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  // The && chain creates the thread only if the stack size was accepted, and joins only a thread
  // that was created. The join must come before the return because the thread works on a pointer
  // to the local work.
  ok = ok && pthread_create(&thread, &attr, body, &work) == 0 && pthread_join(thread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

// The collections of one analysis with a collector and a scanner over them.
struct Flow {
  // Must be declared before the collector and the scanner, which are initialised from its members.
  // Both get the same edges and ordered_procedures.
  flow::FlowCollections c;
  flow::EdgeCollector collector{c.edges, c.ordered_procedures, c.external_calls,
                                c.program_cancellations};
  flow::ProcedureScanner scanner{c.nodes,        c.ordered_procedures,    c.edges,
                                 c.entry_points, c.exit_points,           c.branch_nodes,
                                 collector,      c.terminating_paragraphs};

  Flow& run(const CobolDivision& d) {
    // Collecting comes before scanning because THRU ranges are looked up in the ordered names:
    // against an empty list, B THRU D would shrink to its two ends.
    scanner.collect_procedures(d);
    scanner.scan_statements(d);
    return *this;
  }

  const flow::FlowNode& node(const std::string& name) const {
    // An unknown name yields this placeholder, so a wrong name shows up as a failed comparison and
    // not as a null dereference. The reference for a found node is tied to the collections, so
    // keep the Flow alive while using it.
    static const flow::FlowNode none("<none>", "", std::nullopt);
    auto found = c.nodes.get(name);
    return found ? *found : none;
  }

  // "TYPE SOURCE->TARGET" (and " [condition]" when set), per edge.
  Names edges() const {
    Names out;
    for (const auto& e : c.edges) {
      std::string line =
          std::string(flow::to_string(e.edge_type)) + " " + e.source + "->" + e.target;
      if (e.condition) line += " [" + *e.condition + "]";
      out.push_back(line);
    }
    return out;
  }

  Names node_names() const {
    Names out;
    for (const auto& n : c.nodes)
      out.push_back(n->name + ":" + n->procedure_type);
    return out;
  }
};

// Parses every program of the sample application (without COPY expansion) in file-name order
// and hands each one that parsed to `visit` with its file name; false when the corpus is absent.
inline bool for_each_sample_program(
    const std::function<void(const std::string&, const CobolProgram&)>& visit) {
  const std::filesystem::path root =
      std::filesystem::path(OSTREVAN_CORPUS_DIR) / "carddemo" / "app";
  // Lets a caller tell a missing corpus from a failed check.
  if (!std::filesystem::is_directory(root)) return false;
  std::vector<std::filesystem::path> programs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // The extension is upper-cased first, so .cbl and .CBL both match.
    if (entry.is_regular_file() &&
        core::text::ascii_upper(entry.path().extension().string()) == ".CBL")
      programs.push_back(entry.path());
  }
  // Directory iteration order is unspecified, so sorting is what makes the visiting order
  // repeatable.
  std::sort(programs.begin(), programs.end());
  for (const auto& path : programs) {
    // Binary mode hands the bytes to the parser without line-end translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const ParseResult parsed = parse_cobol(text.str(), path.filename().string());
    if (parsed.program) visit(path.filename().string(), *parsed.program);
  }
  // Reports whether program files were found, not whether they parsed: a file without a parsed
  // program is skipped and still counts.
  return !programs.empty();
}

}  // namespace ostrevan::flow_trees
