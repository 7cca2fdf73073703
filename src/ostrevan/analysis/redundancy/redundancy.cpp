#include "ostrevan/analysis/redundancy/redundancy.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrevan/analysis/redundancy/fingerprint.hpp"
#include "ostrevan/core/numeric.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis::redundancy {

namespace {

using Json = nlohmann::ordered_json;

double ratio(std::size_t count, std::int64_t total) {
  if (total == 0) return 0.0;
  return static_cast<double>(count) / static_cast<double>(total);
}

// The groups of _group_by_fingerprint that have at least `min_members` members; the others are
// never built, nor sorted.
std::vector<CloneGroup> group_paragraphs(const std::vector<models::ParagraphPtr>& paragraphs,
                                         bool type2, std::size_t min_members) {
  struct Bucket {
    detail::Fingerprint fingerprint;
    std::size_t hash = 0;
    std::vector<const models::CobolParagraph*> paragraphs;
    std::int64_t leaf_count = 0;
  };
  // The buckets by fingerprint: open addressing over positions in `buckets`, each slot probed by
  // the full hash first, so a fingerprint is compared with another only when their hashes agree.
  constexpr std::size_t empty = static_cast<std::size_t>(-1);
  std::size_t capacity = 16;
  while (capacity < paragraphs.size() * 2)
    capacity *= 2;
  std::vector<std::size_t> slots(capacity, empty);
  const std::size_t mask = capacity - 1;
  std::vector<Bucket> buckets;
  for (const models::ParagraphPtr& paragraph : paragraphs) {
    if (!paragraph || paragraph->paragraph_name.empty()) continue;
    detail::Fingerprinter fingerprinter(type2);
    detail::Fingerprint fingerprint = fingerprinter.fingerprint_paragraph(*paragraph);
    if (fingerprinter.leaf_count == 0) continue;
    const std::size_t hash = fingerprint.hash();
    std::size_t slot = (hash ^ (hash >> 29)) & mask;
    while (slots[slot] != empty) {
      const Bucket& candidate = buckets[slots[slot]];
      if (candidate.hash == hash && candidate.fingerprint == fingerprint) break;
      slot = (slot + 1) & mask;
    }
    if (slots[slot] == empty) {
      slots[slot] = buckets.size();
      buckets.push_back(Bucket{std::move(fingerprint), hash, {}, 0});
    }
    Bucket& bucket = buckets[slots[slot]];
    bucket.paragraphs.push_back(paragraph.get());
    bucket.leaf_count = fingerprinter.leaf_count;
  }
  std::vector<CloneGroup> groups;
  for (const Bucket& bucket : buckets) {
    if (bucket.paragraphs.size() < min_members) continue;
    CloneGroup& group =
        groups.emplace_back(CloneGroup{type2 ? "TYPE_2" : "TYPE_1", bucket.leaf_count, {}});
    group.members.reserve(bucket.paragraphs.size());
    for (const models::CobolParagraph* paragraph : bucket.paragraphs)
      group.members.push_back(
          CloneMember{core::text::upper(paragraph->paragraph_name), paragraph->location});
  }
  std::stable_sort(groups.begin(), groups.end(), [](const CloneGroup& a, const CloneGroup& b) {
    if (a.members.size() != b.members.size()) return a.members.size() > b.members.size();
    return a.members.front().name < b.members.front().name;
  });
  return groups;
}

template <class Item>
Json dict_list(const std::vector<Item>& items) {
  Json out = Json::array();
  for (const Item& item : items)
    out.push_back(item.to_dict());
  return out;
}

}  // namespace

Json CloneMember::to_dict() const {
  return {{"name", name}, {"location", location ? location->to_dict() : Json(nullptr)}};
}

Json CloneGroup::to_dict() const {
  return {{"clone_type", clone_type},
          {"statement_count", statement_count},
          {"members", dict_list(members)}};
}

double RedundancyReport::dead_ratio() const {
  return ratio(dead_items.size(), total_procedures);
}

double RedundancyReport::unused_ratio() const {
  return ratio(unused_items.size(), total_variables);
}

std::int64_t RedundancyReport::cloned_statement_count() const {
  std::int64_t total = 0;
  for (const CloneGroup& group : clone_groups)
    total += group.statement_count * static_cast<std::int64_t>(group.members.size());
  return total;
}

Json RedundancyReport::to_dict() const {
  Json out = Json::object();
  out["program_name"] = program_name ? Json(*program_name) : Json(nullptr);
  out["dead_code"] = dict_list(dead_items);
  out["unused_variables"] = dict_list(unused_items);
  out["clone_groups"] = dict_list(clone_groups);
  out["summary"] = summary_to_dict();
  return out;
}

Json RedundancyReport::summary_to_dict() const {
  return Json{
      {"total_procedures", total_procedures},
      {"dead_procedure_count", static_cast<std::int64_t>(dead_items.size())},
      {"dead_ratio", core::numeric::py_round(dead_ratio(), 4)},
      {"total_variables", total_variables},
      {"unused_variable_count", static_cast<std::int64_t>(unused_items.size())},
      {"unused_ratio", core::numeric::py_round(unused_ratio(), 4)},
      {"clone_group_count", static_cast<std::int64_t>(clone_groups.size())},
      {"cloned_statement_count", cloned_statement_count()},
  };
}

RedundancyReport RedundancyAnalyzer::analyze(const models::CobolProgram& ast,
                                             int min_clone_statements) const {
  return analyze(ast, dead_code::DeadCodeAnalyzer().analyze(ast),
                 unused_variables::UnusedVariableAnalyzer().analyze(ast), min_clone_statements);
}

RedundancyReport RedundancyAnalyzer::analyze(const models::CobolProgram& ast,
                                             const program_flow::ProgramFlowReport& flow_report,
                                             int min_clone_statements) const {
  return analyze(ast, dead_code::DeadCodeAnalyzer().analyze(ast, &flow_report),
                 unused_variables::UnusedVariableAnalyzer().analyze(ast), min_clone_statements);
}

RedundancyReport RedundancyAnalyzer::analyze(const models::CobolProgram& ast,
                                             const dead_code::DeadCodeResult& dead,
                                             const unused_variables::UnusedVariableResult& unused,
                                             int min_clone_statements) const {
  RedundancyReport report;
  report.program_name = ast.program_name;
  report.dead_items = dead.dead_items;
  report.total_procedures = dead.total_procedures;
  report.unused_items = unused.unused_items;
  report.total_variables = unused.total_variables;
  if (ast.procedure_division)
    report.clone_groups = _find_clone_groups(*ast.procedure_division, min_clone_statements);
  return report;
}

std::vector<models::ParagraphPtr> RedundancyAnalyzer::_collect_paragraphs(
    const models::CobolDivision& proc_division) {
  std::vector<models::ParagraphPtr> paragraphs;
  for (const models::SectionPtr& section : proc_division.sections()) {
    if (!section) continue;
    paragraphs.insert(paragraphs.end(), section->paragraphs.begin(), section->paragraphs.end());
  }
  paragraphs.insert(paragraphs.end(), proc_division.paragraphs.begin(),
                    proc_division.paragraphs.end());
  return paragraphs;
}

std::vector<CloneGroup> RedundancyAnalyzer::_find_clone_groups(
    const models::CobolDivision& proc_division, int min_clone_statements) {
  const std::vector<models::ParagraphPtr> paragraphs = _collect_paragraphs(proc_division);
  // Groups of one are never reported and withhold nothing, so they are not built.
  std::vector<CloneGroup> type1 = group_paragraphs(paragraphs, /*type2=*/false, 2);

  std::unordered_set<std::string> exact_members;
  for (const CloneGroup& group : type1) {
    for (const CloneMember& member : group.members)
      exact_members.insert(member.name);
  }
  std::vector<models::ParagraphPtr> remaining;
  for (const models::ParagraphPtr& paragraph : paragraphs) {
    if (!paragraph || paragraph->paragraph_name.empty()) continue;
    if (!exact_members.empty() &&
        exact_members.contains(core::text::upper(paragraph->paragraph_name)))
      continue;
    remaining.push_back(paragraph);
  }
  std::vector<CloneGroup> type2 = group_paragraphs(remaining, /*type2=*/true, 2);

  std::vector<CloneGroup> reported;
  for (std::vector<CloneGroup>* pass : {&type1, &type2}) {
    for (CloneGroup& group : *pass) {
      if (group.statement_count >= min_clone_statements) reported.push_back(std::move(group));
    }
  }
  return reported;
}

std::vector<CloneGroup> RedundancyAnalyzer::_group_by_fingerprint(
    const std::vector<models::ParagraphPtr>& paragraphs, bool type2) {
  return group_paragraphs(paragraphs, type2, /*min_members=*/1);
}

}  // namespace ostrevan::analysis::redundancy
