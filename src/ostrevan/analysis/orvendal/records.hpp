#pragma once

// Records of the debt score: the component weights, the breakdown of one weighted component, one
// offending procedure and the debt report of a program, with their JSON-ready dictionaries; the
// grade bands and the default size threshold.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/source_location.hpp"

namespace ostrevan::analysis::orvendal {

using Json = nlohmann::ordered_json;

// The statement count above which the size component calls a procedure oversized.
inline constexpr std::int64_t DEFAULT_SIZE_THRESHOLD = 50;

struct GradeBand {
  double cutoff;
  std::string_view grade;
};

// A score up to and including a row's cutoff takes the first such row's grade; above the last
// cutoff the grade is "F".
inline constexpr std::array<GradeBand, 4> GRADE_BANDS = {{
    {10.0, "A"},
    {25.0, "B"},
    {45.0, "C"},
    {70.0, "D"},
}};

// The letter grade of a score: "A" to "D" by GRADE_BANDS, "F" above 70.0 and for NaN.
std::string _grade_for(double score);

// The relative weight of each component; not validated (zero, negative and fractional weights
// are taken as they are).
struct DebtWeights {
  double complexity = 30.0;
  double redundancy = 30.0;
  double control_flow = 30.0;
  double size = 10.0;

  // complexity + redundancy + control_flow + size, added in that order.
  double total() const;
};

// One weighted component of the composite score.
struct ComponentBreakdown {
  ComponentBreakdown(std::string name, double score, double weight,
                     std::vector<std::string> findings = {});

  std::string name;
  // On the 0 to 100 scale.
  double score;
  double weight;
  std::vector<std::string> findings;

  // score * weight, not divided by the total weight.
  double contribution() const;
  // {"name", "score" (2 places), "weight" (as stored), "findings"}.
  Json to_dict() const;
};

// One of the procedures that contribute most to the program's debt.
struct OffenderProcedure {
  OffenderProcedure(std::string name, std::optional<core::SourceLocation> location, double severity,
                    std::vector<std::string> reasons = {});

  std::string name;
  // Absent when the procedure's location is unknown.
  std::optional<core::SourceLocation> location;
  double severity;
  std::vector<std::string> reasons;

  // {"name", "location" (null when absent), "severity" (2 places), "reasons"}.
  Json to_dict() const;
};

// The debt report of one program.
struct OrvendalReport {
  std::optional<std::string> program_name = "";
  double score = 0.0;
  std::string grade = "A";
  DebtWeights weights = {};
  std::vector<ComponentBreakdown> components = {};
  // Worst first.
  std::vector<OffenderProcedure> top_offenders = {};
  Json complexity_summary = Json::object();
  Json redundancy_summary = Json::object();

  // {"program_name" (null when absent), "score" (2 places), "grade", "weights": {"complexity",
  // "redundancy", "control_flow", "size"} (as stored), "components", "top_offenders",
  // "complexity_summary", "redundancy_summary"}.
  Json to_dict() const;
};

// `value` rounded to 2 decimal places: the nearest two-place decimal of the exact binary value,
// an exact tie to the even digit (0.125 gives 0.12, 2.675 gives 2.67).
double round2(double value);

}  // namespace ostrevan::analysis::orvendal
