// The ranking of the procedures that contribute most to a program's debt.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ostrevan/analysis/orvendal/orvendal.hpp"
#include "ostrevan/analysis/redundancy/name_set.hpp"

namespace ostrevan::analysis::orvendal {

namespace {

using redundancy::NameSet;

// How many of `size` entries a slice [:top_n] keeps.
std::size_t kept_count(std::size_t size, std::optional<std::int64_t> top_n) {
  // An absent count keeps everything. Otherwise the result stays within 0 to size: of 7 entries,
  // 10 keeps 7, -2 keeps 5 and -9 keeps 0.
  if (!top_n) return size;
  const auto n = static_cast<std::ptrdiff_t>(size);
  // The arithmetic is signed because n + *top_n can fall below zero; in an unsigned type it would
  // wrap to a huge count.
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
  // A procedure may sit in several clone groups. The set is only asked whether it holds the name,
  // so the clone points are added once however many groups list it.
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
    // Risks whose mechanism is "CALL" are left out at every severity, and other mechanisms count
    // only when HIGH.
    if (risk.mechanism != "CALL" && risk.severity == "HIGH") {
      for (const auto& name : risk.procedures)
        recursive_names.insert(name);
    }
  }

  // Severities first; the reason texts only for the procedures kept.
  enum Finding : unsigned { dead = 1, cloned = 2, unreachable = 4, recursive = 8 };
  // Refers to a procedure by its index, so ranking moves small records and copies no names or
  // locations.
  struct Ranked {
    std::size_t procedure;
    double severity;
    unsigned findings;
  };
  const auto& procedures = complexity_report.procedures;
  std::vector<Ranked> ranked;
  // Points add up across findings: a HIGH procedure with 2 GO TOs that is also dead gets 30 + 6 +
  // 20 = 56. The bits in `findings` record which name sets matched, so the sets need not be
  // searched again for the reasons.
  for (std::size_t index = 0; index < procedures.size(); ++index) {
    const auto& procedure = procedures[index];
    double severity = 0.0;
    if (procedure.rating == "HIGH") {
      severity += 30;
    } else if (procedure.rating == "MODERATE") {
      severity += 10;
    }
    if (procedure.goto_count != 0) severity += static_cast<double>(procedure.goto_count * 3);
    const std::string_view name = procedure.name;
    unsigned findings = 0;
    if (dead_names.contains(name)) {
      severity += 20;
      findings |= dead;
    }
    if (cloned_names.contains(name)) {
      severity += 15;
      findings |= cloned;
    }
    if (unreachable_names.contains(name)) {
      severity += 20;
      findings |= unreachable;
    }
    if (recursive_names.contains(name)) {
      severity += 25;
      findings |= recursive;
    }
    // Procedures without points never enter the ranking, so `top_n` counts among the scored ones
    // and the result can be shorter than asked for.
    if (severity > 0) ranked.push_back(Ranked{index, severity, findings});
  }

  // Highest severity first, then by name; ties keep the procedures' order.
  const auto before = [&procedures](const Ranked& a, const Ranked& b) {
    // partial_sort is not stable, so the final comparison by index is what keeps procedures with
    // equal severity and name in report order.
    if (a.severity != b.severity) return a.severity > b.severity;
    const std::string& a_name = procedures[a.procedure].name;
    const std::string& b_name = procedures[b.procedure].name;
    if (a_name != b_name) return a_name < b_name;
    return a.procedure < b.procedure;
  };
  const std::size_t kept = kept_count(ranked.size(), top_n);
  // Only the first `kept` entries end up sorted; the rest are left in unspecified order and are
  // not read below.
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                    ranked.end(), before);

  std::vector<OffenderProcedure> offenders;
  offenders.reserve(kept);
  for (std::size_t position = 0; position < kept; ++position) {
    const Ranked& entry = ranked[position];
    const auto& procedure = procedures[entry.procedure];
    // The rating and GO TO tests repeat those of the scoring loop, since `findings` has no bits
    // for them. A change to either condition has to be made in both places, or points and reasons
    // disagree.
    std::vector<std::string> reasons;
    if (procedure.rating == "HIGH") {
      reasons.push_back(fmt::format("complexity {} (HIGH)", procedure.cyclomatic_complexity));
    } else if (procedure.rating == "MODERATE") {
      reasons.push_back(fmt::format("complexity {} (MODERATE)", procedure.cyclomatic_complexity));
    }
    if (procedure.goto_count != 0)
      reasons.push_back(fmt::format("{} GO TO(s)", procedure.goto_count));
    if (entry.findings & dead) reasons.emplace_back("dead code (unreferenced)");
    if (entry.findings & cloned)
      reasons.emplace_back("member of a duplicate-paragraph clone group");
    if (entry.findings & unreachable) reasons.emplace_back("unreachable from any entry point");
    if (entry.findings & recursive) reasons.emplace_back("member of a no-escape recursion cycle");
    // The severity goes in unrounded; OffenderProcedure::to_dict rounds it for output.
    offenders.emplace_back(procedure.name, procedure.location, entry.severity, std::move(reasons));
  }
  return offenders;
}

}  // namespace ostrevan::analysis::orvendal
