#include "ostrevan/analysis/dead_code/dead_code.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/program_flow/edges.hpp"
#include "ostrevan/analysis/program_flow/scanner.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::dead_code {

namespace {

namespace flow = program_flow;
using models::NodePtr;

// The procedures of one program by name, with what the rules have found about each.
class Procedures {
 public:
  explicit Procedures(const std::vector<std::string>& ordered) : ordered_(ordered) {
    positions_.reserve(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i)
      positions_.emplace(ordered[i], i);
    live_.assign(ordered.size(), false);
    chain_.assign(ordered.size(), false);
    terminating_.assign(ordered.size(), false);
  }

  // The position of the procedure `name` names; a qualified name ("P OF S", "P IN S") is
  // looked up by its first word when the whole text names nothing.
  std::optional<std::size_t> find(std::string_view name) const {
    const std::string_view trimmed = core::text::strip(name);
    // Names mostly arrive upper-cased already (flow edges carry them so): those need no copy.
    if (is_upper_ascii(trimmed)) return find_upper(trimmed);
    return find_upper(core::text::upper(trimmed));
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
    if (auto found = positions_.find(key); found != positions_.end()) return found->second;
    const std::size_t blank = key.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    if (auto found = positions_.find(key.substr(0, blank)); found != positions_.end())
      return found->second;
    return std::nullopt;
  }

  static bool is_upper_ascii(std::string_view text) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z')) return false;
    }
    return true;
  }

  const std::vector<std::string>& ordered_;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> positions_;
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

// Every procedure some statement names: edge targets and THRU range members, both paragraphs of
// an alteration, USE FOR DEBUGGING targets. GO TO and ALTER targets also enter as chains.
void mark_named_procedures(const models::CobolProgram& ast, const std::vector<std::string>& ordered,
                           Procedures& procedures) {
  std::vector<flow::FlowEdge> edges;
  std::vector<flow::Json> calls;
  std::vector<flow::Json> cancellations;
  flow::EdgeCollector collector(edges, ordered, calls, cancellations);
  static const std::string source;
  for (const models::ASTNode* node : ast.statement_nodes()) {
    const models::ASTNode* statement = node;
    if (flow::collect_transfer(collector, statement, source)) {
      if (const auto* alter = models::node_cast<models::AlterStatement>(statement)) {
        for (const models::Alteration& alteration : alter->alterations)
          procedures.mark_chain(alteration.from_paragraph);
      }
    } else if (const auto* use = models::node_cast<models::UseStatement>(statement)) {
      for (const std::string& target : use->targets)
        procedures.mark_live(target);
    }
  }
  for (const flow::FlowEdge& edge : edges) {
    procedures.mark_live(edge.target);
    for (const std::string& member : edge.range_members)
      procedures.mark_live(member);
    if (flow::GOTO_EDGE_TYPES.contains(edge.edge_type)) procedures.mark_chain(edge.target);
  }
}

// Sections: a live section's paragraphs are live; a declarative section's paragraphs enter as
// chains. Paragraph names end in an unconditional transfer only when every paragraph of that
// name does.
void apply_sections_and_terminators(const models::CobolDivision& division, Procedures& procedures) {
  std::unordered_set<std::size_t> not_terminating;
  auto note_paragraph = [&](const models::CobolParagraph& paragraph) {
    if (!flow::is_valid_procedure_name(paragraph.paragraph_name)) return;
    const auto position = procedures.find(paragraph.paragraph_name);
    if (!position) return;
    if (holds_terminator(paragraph)) {
      if (!not_terminating.count(*position)) procedures.terminating()[*position] = true;
    } else {
      not_terminating.insert(*position);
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
  if (flow_report == nullptr) flow_report = &own.emplace(flow::ProgramFlowAnalyzer().analyze(ast));
  const flow::ProgramFlowReport& flow_data = *flow_report;
  DeadCodeResult result;
  if (!ast.procedure_division) return result;
  const std::vector<std::string>& ordered = flow_data.ordered_procedures;
  result.total_procedures = static_cast<std::int64_t>(ordered.size());
  if (ordered.empty()) return result;

  Procedures procedures(ordered);
  procedures.chain()[0] = true;
  for (const std::string& entry : flow_data.entry_points)
    procedures.mark_chain(entry);
  mark_named_procedures(ast, ordered, procedures);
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
  const std::unordered_set<std::string> unreachable(flow_data.unreachable_nodes.begin(),
                                                    flow_data.unreachable_nodes.end());
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (procedures.live()[i] || !unreachable.count(ordered[i])) continue;
    const flow::FlowNodePtr node = flow_data.nodes.get(ordered[i]);
    result.dead_items.push_back({ordered[i], node ? node->procedure_type : "PARAGRAPH",
                                 node ? node->location : flow::Location{}});
  }
  return result;
}

}  // namespace ostrevan::analysis::dead_code
