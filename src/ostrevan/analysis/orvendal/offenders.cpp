// The ranking of the procedures that contribute most to a program's debt.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/analysis/orvendal/orvendal.hpp"

namespace ostrevan::analysis::orvendal {

namespace {

// Procedure names, looked up by view: open addressing over views into the reports, sized for the
// names it is built from, so that building and searching it allocate once.
class NameSet {
 public:
  explicit NameSet(std::size_t expected) {
    slots_.resize(std::max<std::size_t>(16, std::bit_ceil(expected * 2)));
  }

  void insert(std::string_view name) {
    if (name.empty()) {
      holds_empty_ = true;
      return;
    }
    if ((size_ + 1) * 2 > slots_.size()) grow();
    std::size_t slot = slot_of(name);
    while (slots_[slot].data() != nullptr) {
      if (slots_[slot] == name) return;
      slot = (slot + 1) & (slots_.size() - 1);
    }
    slots_[slot] = name;
    ++size_;
  }

  bool contains(std::string_view name) const {
    if (name.empty()) return holds_empty_;
    for (std::size_t slot = slot_of(name); slots_[slot].data() != nullptr;
         slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == name) return true;
    }
    return false;
  }

 private:
  std::size_t slot_of(std::string_view name) const {
    return std::hash<std::string_view>()(name) & (slots_.size() - 1);
  }

  void grow() {
    std::vector<std::string_view> old(slots_.size() * 2);
    old.swap(slots_);
    size_ = 0;
    for (std::string_view name : old) {
      if (name.data() != nullptr) insert(name);
    }
  }

  // A null view marks an empty slot; the empty name is kept apart.
  std::vector<std::string_view> slots_;
  std::size_t size_ = 0;
  bool holds_empty_ = false;
};

// How many of `size` entries a slice [:top_n] keeps.
std::size_t kept_count(std::size_t size, std::optional<std::int64_t> top_n) {
  if (!top_n) return size;
  const auto n = static_cast<std::ptrdiff_t>(size);
  const std::ptrdiff_t keep =
      *top_n >= 0 ? std::min<std::ptrdiff_t>(*top_n, n) : std::max<std::ptrdiff_t>(n + *top_n, 0);
  return static_cast<std::size_t>(keep);
}

}  // namespace

std::vector<OffenderProcedure> OrvendalAnalyzer::_top_offenders(
    const ComplexityReport& complexity_report, const RedundancyReport& redundancy_report,
    const ProgramFlowReport& flow_report, const RecursionRiskReport& recursion_report,
    std::optional<std::int64_t> top_n) {
  NameSet dead_names(redundancy_report.dead_items.size());
  for (const auto& item : redundancy_report.dead_items)
    dead_names.insert(item.name);
  NameSet cloned_names(static_cast<std::size_t>(redundancy_report.clone_groups.size() * 2));
  for (const auto& group : redundancy_report.clone_groups) {
    for (const auto& member : group.members)
      cloned_names.insert(member.name);
  }
  NameSet unreachable_names(flow_report.unreachable_nodes.size());
  for (const auto& name : flow_report.unreachable_nodes)
    unreachable_names.insert(name);
  NameSet recursive_names(recursion_report.risks.size());
  for (const auto& risk : recursion_report.risks) {
    if (risk.mechanism != "CALL" && risk.severity == "HIGH") {
      for (const auto& name : risk.procedures)
        recursive_names.insert(name);
    }
  }

  std::vector<OffenderProcedure> offenders;
  for (const auto& procedure : complexity_report.procedures) {
    double severity = 0.0;
    std::vector<std::string> reasons;
    if (procedure.rating == "HIGH") {
      severity += 30;
      reasons.push_back(fmt::format("complexity {} (HIGH)", procedure.cyclomatic_complexity));
    } else if (procedure.rating == "MODERATE") {
      severity += 10;
      reasons.push_back(fmt::format("complexity {} (MODERATE)", procedure.cyclomatic_complexity));
    }
    if (procedure.goto_count != 0) {
      severity += static_cast<double>(procedure.goto_count * 3);
      reasons.push_back(fmt::format("{} GO TO(s)", procedure.goto_count));
    }
    const std::string_view name = procedure.name;
    if (dead_names.contains(name)) {
      severity += 20;
      reasons.emplace_back("dead code (unreferenced)");
    }
    if (cloned_names.contains(name)) {
      severity += 15;
      reasons.emplace_back("member of a duplicate-paragraph clone group");
    }
    if (unreachable_names.contains(name)) {
      severity += 20;
      reasons.emplace_back("unreachable from any entry point");
    }
    if (recursive_names.contains(name)) {
      severity += 25;
      reasons.emplace_back("member of a no-escape recursion cycle");
    }
    if (severity > 0)
      offenders.emplace_back(procedure.name, procedure.location, severity, std::move(reasons));
  }

  std::stable_sort(offenders.begin(), offenders.end(),
                   [](const OffenderProcedure& a, const OffenderProcedure& b) {
                     if (a.severity != b.severity) return a.severity > b.severity;
                     return a.name < b.name;
                   });
  offenders.erase(
      offenders.begin() + static_cast<std::ptrdiff_t>(kept_count(offenders.size(), top_n)),
      offenders.end());
  return offenders;
}

}  // namespace ostrevan::analysis::orvendal
