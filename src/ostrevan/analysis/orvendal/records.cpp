/*
 * Grades scores and turns the debt records into ordered JSON. The records keep full precision, and
 * rounding is applied as the dictionaries are built, so the composite is summed from unrounded
 * component scores. The report's dictionary is assembled from those of its components and
 * offenders, in their stored order.
 */
#include "ostrevan/analysis/orvendal/records.hpp"

#include <utility>

#include "ostrevan/core/numeric.hpp"

namespace ostrevan::analysis::orvendal {

std::string _grade_for(double score) {
  // The bands must stay in ascending order because the first cutoff not below the score wins: 25.0
  // gives B and 25.01 gives C. NaN fails every comparison and so reaches the F.
  for (const GradeBand& band : GRADE_BANDS) {
    if (score <= band.cutoff) return std::string(band.grade);
  }
  return "F";
}

double round2(double value) {
  return core::numeric::py_round(value, 2);
}

double DebtWeights::total() const {
  return complexity + redundancy + control_flow + size;
}

ComponentBreakdown::ComponentBreakdown(std::string name_, double score_, double weight_,
                                       std::vector<std::string> findings_)
    : name(std::move(name_)), score(score_), weight(weight_), findings(std::move(findings_)) {}

double ComponentBreakdown::contribution() const {
  return score * weight;
}

Json ComponentBreakdown::to_dict() const {
  return {{"name", name}, {"score", round2(score)}, {"weight", weight}, {"findings", findings}};
}

OffenderProcedure::OffenderProcedure(std::string name_,
                                     std::optional<core::SourceLocation> location_,
                                     double severity_, std::vector<std::string> reasons_)
    : name(std::move(name_)),
      location(location_),
      severity(severity_),
      reasons(std::move(reasons_)) {}

Json OffenderProcedure::to_dict() const {
  // The conditional needs the same type on both sides, hence the explicit Json around the null.
  return {{"name", name},
          {"location", location ? location->to_dict() : Json(nullptr)},
          {"severity", round2(severity)},
          {"reasons", reasons}};
}

Json OrvendalReport::to_dict() const {
  // Keys keep their insertion order in ordered_json, so the order of these assignments is the
  // order of the output.
  Json out = Json::object();
  out["program_name"] = program_name ? Json(*program_name) : Json(nullptr);
  out["score"] = round2(score);
  // The grade is written as stored, not worked out again from the score.
  out["grade"] = grade;
  out["weights"] = {{"complexity", weights.complexity},
                    {"redundancy", weights.redundancy},
                    {"control_flow", weights.control_flow},
                    {"size", weights.size}};
  // Starting from an explicit array makes an empty list come out as [] where a default Json would
  // give null.
  Json breakdowns = Json::array();
  for (const ComponentBreakdown& component : components)
    breakdowns.push_back(component.to_dict());
  out["components"] = std::move(breakdowns);
  Json offenders = Json::array();
  for (const OffenderProcedure& offender : top_offenders)
    offenders.push_back(offender.to_dict());
  out["top_offenders"] = std::move(offenders);
  out["complexity_summary"] = complexity_summary;
  out["redundancy_summary"] = redundancy_summary;
  return out;
}

}  // namespace ostrevan::analysis::orvendal
