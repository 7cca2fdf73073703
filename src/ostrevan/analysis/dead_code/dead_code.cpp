#include "ostrevan/analysis/dead_code/dead_code.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/program_flow/name_index.hpp"
#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/parallel.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statement_walk.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::dead_code {

namespace {

namespace flow = program_flow;
using models::NodePtr;

// The procedures of one program by name, with what the rules have found about each.
class Procedures {
 public:
  explicit Procedures(const std::vector<std::string>& ordered)
      : ordered_(ordered), positions_(ordered) {
    live_.assign(ordered.size(), false);
    chain_.assign(ordered.size(), false);
    terminating_.assign(ordered.size(), false);
  }

  // The position of the procedure `name` names; a qualified name ("P OF S", "P IN S") is
  // looked up by its first word when the whole text names nothing.
  std::optional<std::size_t> find(std::string_view name) const {
    const std::string_view trimmed = core::text::strip(name);
    // Names mostly arrive upper-cased already: those need no copy.
    if (flow::is_upper_ascii(trimmed)) return find_upper(trimmed);
    return find_upper(core::text::upper(trimmed));
  }

  // The first position of exactly `upper_name`.
  std::optional<std::size_t> find_exact(std::string_view upper_name) const {
    return positions_.find(upper_name);
  }

  void mark_live(std::string_view name) {
    if (auto position = find(name)) live_[*position] = true;
  }
  void mark_chain(std::string_view name) {
    if (auto position = find(name)) chain_[*position] = true;
  }

  std::size_t size() const { return ordered_.size(); }
  const std::string& name_at(std::size_t position) const { return ordered_[position]; }
  std::vector<bool>& live() { return live_; }
  std::vector<bool>& chain() { return chain_; }
  std::vector<bool>& terminating() { return terminating_; }

 private:
  std::optional<std::size_t> find_upper(std::string_view key) const {
    if (auto found = find_exact(key)) return found;
    const std::size_t blank = key.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    return find_exact(key.substr(0, blank));
  }

  const std::vector<std::string>& ordered_;
  flow::NamePositions positions_;
  std::vector<bool> live_;
  std::vector<bool> chain_;
  std::vector<bool> terminating_;
};

// True for GOBACK, STOP RUN and a GO TO with one target.
bool ends_control(const models::ASTNode* statement) {
  if (statement == nullptr) return false;
  switch (models::class_index<models::GobackStatement, models::StopStatement, models::GoStatement>(
      *statement)) {
    case 0:
      return true;
    case 1:
      return static_cast<const models::StopStatement&>(*statement).stop_type == "RUN";
    case 2: {
      const auto& go = static_cast<const models::GoStatement&>(*statement);
      return go.target_paragraph && !go.target_paragraph->empty() && !go.depending_on_variable;
    }
    default:
      return false;
  }
}

bool holds_terminator(const models::CobolParagraph& paragraph) {
  for (const NodePtr& statement : paragraph.statements) {
    if (ends_control(statement.get())) return true;
  }
  return false;
}

bool holds_use_statement(const models::CobolSection& section) {
  for (const auto& paragraph : section.paragraphs) {
    for (const NodePtr& statement : paragraph->statements) {
      if (models::node_cast<models::UseStatement>(statement.get())) return true;
    }
  }
  return false;
}

bool is_set(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// Marks what the flow graph's edges of one transfer would name: the procedure and, with a THRU
// end, that end and every member of the range (the members of an unknown or backward range are
// its two ends). GO TO and ALTER targets also enter as chains.
class NamedProcedures {
 public:
  // A range of procedures made live, or one procedure entered as a chain.
  struct Mark {
    std::uint32_t first;
    std::uint32_t last;
    bool chain;
  };

  // Looks procedures up in `procedures` and appends what the statements mark to `marks`.
  NamedProcedures(const Procedures& procedures, std::vector<Mark>& marks)
      : procedures_(procedures), marks_(marks) {}

  static void apply(const std::vector<Mark>& marks, Procedures& procedures) {
    for (const Mark& mark : marks) {
      std::vector<bool>& marked = mark.chain ? procedures.chain() : procedures.live();
      for (std::size_t p = mark.first; p <= mark.last; ++p)
        marked[p] = true;
    }
  }

  // True for a statement that `statement` reads: a PERFORM, GO TO, SORT, MERGE, ALTER or USE.
  static bool names_procedures(const models::ASTNode& node) { return kind_of(node) < 6; }

  void statement(const models::ASTNode& node) {
    switch (kind_of(node)) {
      case 0: {
        const auto& perform = static_cast<const models::PerformStatement&>(node);
        performed(perform.target_paragraph, perform.thru_paragraph);
        break;
      }
      case 1: {
        const auto& go = static_cast<const models::GoStatement&>(node);
        if (is_set(go.depending_on_variable)) {
          for (const std::string& target : go.target_paragraphs)
            jumped(target);
        } else if (is_set(go.target_paragraph)) {
          jumped(*go.target_paragraph);
        }
        break;
      }
      case 2: {
        const auto& sort = static_cast<const models::SortStatement&>(node);
        performed(sort.input_procedure, sort.input_procedure_thru);
        performed(sort.output_procedure, sort.output_procedure_thru);
        break;
      }
      case 3: {
        const auto& merge = static_cast<const models::MergeStatement&>(node);
        performed(merge.output_procedure, merge.output_procedure_thru);
        break;
      }
      case 4:
        for (const models::Alteration& alteration :
             static_cast<const models::AlterStatement&>(node).alterations) {
          jumped(alteration.to_paragraph);
          chain(alteration.from_paragraph);
        }
        break;
      case 5:
        for (const std::string& target : static_cast<const models::UseStatement&>(node).targets)
          live(target);
        break;
      default:
        break;
    }
  }

 private:
  static std::size_t kind_of(const models::ASTNode& node) {
    return models::class_index<models::PerformStatement, models::GoStatement, models::SortStatement,
                               models::MergeStatement, models::AlterStatement,
                               models::UseStatement>(node);
  }

  void performed(const std::optional<std::string>& procedure,
                 const std::optional<std::string>& thru) {
    if (!is_set(procedure)) return;
    std::string start_buffer;
    const std::string_view start = flow::upper_view(*procedure, start_buffer);
    live(start);
    if (!is_set(thru)) return;
    std::string end_buffer;
    const std::string_view end = flow::upper_view(*thru, end_buffer);
    live(end);
    if (start == end) return;
    const auto first = procedures_.find_exact(start);
    const auto last = procedures_.find_exact(end);
    if (!first || !last || *last < *first) return;
    marks_.push_back(
        Mark{static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*last), false});
  }

  void jumped(const std::string& target) {
    live(target);
    chain(target);
  }

  void live(std::string_view name) { add(procedures_.find(name), false); }
  void chain(std::string_view name) { add(procedures_.find(name), true); }
  void add(std::optional<std::size_t> position, bool chain) {
    if (position) {
      const auto p = static_cast<std::uint32_t>(*position);
      marks_.push_back(Mark{p, p, chain});
    }
  }

  const Procedures& procedures_;
  std::vector<Mark>& marks_;
};

// Every procedure some statement names: PERFORM, SORT and MERGE procedures with the members of
// their THRU ranges, GO TO targets, both paragraphs of an alteration, USE FOR DEBUGGING targets.
// With enough paragraphs, runs of them are walked on several threads; the marks are the same
// whatever the order they are applied in.
void mark_named_procedures(const models::CobolDivision& division, Procedures& procedures,
                           const flow::ParagraphThreads& threads) {
  std::vector<const models::CobolParagraph*> paragraphs(division.paragraphs.size());
  std::transform(division.paragraphs.begin(), division.paragraphs.end(), paragraphs.begin(),
                 [](const models::ParagraphPtr& paragraph) { return paragraph.get(); });
  for (const models::SectionPtr& section : division.sections()) {
    for (const models::ParagraphPtr& paragraph : section->paragraphs)
      paragraphs.push_back(paragraph.get());
  }
  const unsigned workers =
      paragraphs.size() < threads.min_paragraphs ? 1 : core::worker_count(threads.workers);
  const std::size_t length = workers > 1 ? std::max<std::size_t>(1, threads.chunk)
                                         : std::max<std::size_t>(1, paragraphs.size());
  std::vector<std::vector<NamedProcedures::Mark>> marks((paragraphs.size() + length - 1) / length);
  core::run_parallel(marks.size(), workers, [&](std::size_t run) {
    NamedProcedures named(procedures, marks[run]);
    std::vector<const NodePtr*> stack;
    const std::size_t end = std::min(paragraphs.size(), (run + 1) * length);
    for (std::size_t i = run * length; i < end; ++i) {
      models::for_each_statement_in(
          paragraphs[i]->statements, stack,
          [&named](const models::ASTNode& node) { named.statement(node); });
    }
  });
  for (const std::vector<NamedProcedures::Mark>& run : marks)
    NamedProcedures::apply(run, procedures);
}

// Sections: a live section's paragraphs are live; a declarative section's paragraphs enter as
// chains. Paragraph names end in an unconditional transfer only when every paragraph of that
// name does.
void apply_sections_and_terminators(const models::CobolDivision& division, Procedures& procedures) {
  std::vector<bool> not_terminating(procedures.size(), false);
  auto note_paragraph = [&](const models::CobolParagraph& paragraph) {
    if (!flow::is_valid_procedure_name(paragraph.paragraph_name)) return;
    const auto position = procedures.find(paragraph.paragraph_name);
    if (!position) return;
    if (holds_terminator(paragraph)) {
      if (!not_terminating[*position]) procedures.terminating()[*position] = true;
    } else {
      not_terminating[*position] = true;
      procedures.terminating()[*position] = false;
    }
  };
  for (const auto& paragraph : division.paragraphs)
    note_paragraph(*paragraph);
  for (const models::SectionPtr& section : division.sections()) {
    const auto position = procedures.find(section->section_name);
    const bool declarative = holds_use_statement(*section);
    if (position && declarative) procedures.chain()[*position] = true;
    const bool live = declarative || (position && procedures.live()[*position]);
    for (const auto& paragraph : section->paragraphs) {
      note_paragraph(*paragraph);
      if (!flow::is_valid_procedure_name(paragraph->paragraph_name)) continue;
      if (live) procedures.mark_live(paragraph->paragraph_name);
      if (declarative) procedures.mark_chain(paragraph->paragraph_name);
    }
  }
}

// A section is live when one of its paragraphs is.
void keep_sections_of_live_paragraphs(const models::CobolDivision& division,
                                      Procedures& procedures) {
  for (const models::SectionPtr& section : division.sections()) {
    const auto position = procedures.find(section->section_name);
    if (!position || procedures.live()[*position]) continue;
    for (const auto& paragraph : section->paragraphs) {
      if (!flow::is_valid_procedure_name(paragraph->paragraph_name)) continue;
      const auto member = procedures.find(paragraph->paragraph_name);
      if (member && procedures.live()[*member]) {
        procedures.live()[*position] = true;
        break;
      }
    }
  }
}

}  // namespace

nlohmann::ordered_json DeadCodeItem::to_dict() const {
  return {{"name", name},
          {"type", procedure_type},
          {"location", flow::location_dict(location)},
          {"reason", "unreferenced"}};
}

nlohmann::ordered_json DeadCodeResult::to_dict() const {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const DeadCodeItem& item : dead_items)
    items.push_back(item.to_dict());
  return {{"total_procedures", total_procedures},
          {"dead_count", dead_items.size()},
          {"dead_items", std::move(items)}};
}

DeadCodeResult DeadCodeAnalyzer::analyze(const models::CobolProgram& ast,
                                         const flow::ProgramFlowReport* flow_report) const {
  OSTREVAN_PROFILE_FUNCTION();
  std::optional<flow::ProgramFlowReport> own;
  // Only the procedures and what reaches them are read here; the statements that name
  // procedures are picked up on the analysis's own walk over every statement.
  std::optional<std::vector<const models::ASTNode*>> naming;
  if (flow_report == nullptr) {
    naming.emplace();
    flow_report = &own.emplace(flow::ProgramFlowAnalyzer().analyze_reachability(
        ast, [&naming](const models::ASTNode& node) {
          if (NamedProcedures::names_procedures(node)) naming->push_back(&node);
        }));
  }
  const flow::ProgramFlowReport& flow_data = *flow_report;
  DeadCodeResult result;
  if (!ast.procedure_division) return result;
  const std::vector<std::string>& ordered = flow_data.ordered_procedures;
  result.total_procedures = static_cast<std::int64_t>(ordered.size());
  // Only a procedure the flow analysis finds unreachable can be dead.
  if (ordered.empty() || flow_data.unreachable_nodes.empty()) return result;

  Procedures procedures(ordered);
  procedures.chain()[0] = true;
  for (const std::string& entry : flow_data.entry_points)
    procedures.mark_chain(entry);
  if (naming) {
    std::vector<NamedProcedures::Mark> marks;
    NamedProcedures named(procedures, marks);
    for (const models::ASTNode* node : *naming)
      named.statement(*node);
    NamedProcedures::apply(marks, procedures);
  } else {
    mark_named_procedures(*ast.procedure_division, procedures, threads_);
  }
  apply_sections_and_terminators(*ast.procedure_division, procedures);

  // Fall-through runs forward only, so one pass in source order closes it.
  std::vector<bool>& chain = procedures.chain();
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    if (chain[i] && !procedures.terminating()[i]) chain[i + 1] = true;
  }
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (chain[i]) procedures.live()[i] = true;
  }
  keep_sections_of_live_paragraphs(*ast.procedure_division, procedures);

  // The flow analysis's reachability has the last word: a procedure it may reach stays live.
  std::vector<bool> unreachable(ordered.size(), false);
  for (const std::string& name : flow_data.unreachable_nodes) {
    if (const auto position = procedures.find_exact(name)) unreachable[*position] = true;
  }
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (procedures.live()[i] || !unreachable[i]) continue;
    const flow::FlowNodePtr node = flow_data.nodes.get(ordered[i]);
    result.dead_items.push_back({ordered[i], node ? node->procedure_type : "PARAGRAPH",
                                 node ? node->location : flow::Location{}});
  }
  return result;
}

}  // namespace ostrevan::analysis::dead_code
