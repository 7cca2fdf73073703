// The repository's coverage schema validator, a script plug-in of the coverage command: checks an
// artifact file's members, their kinds and the consistency of its counts. Each problem is
// reported as "<JSON path>: <problem>".

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ostrevan/analysis/coverage_files.hpp"
#include "ostrevan/analysis/tessabrin.hpp"
#include "ostrevan/cli/coverage_scripts.hpp"
#include "ostrevan/core/json.hpp"

namespace {

using ostrevan::core::json::Value;

// The order matters: check_artifact() reads the five counts by position, from index 3
// (total_variations) to 7 (unsupported_variations), and check_variations() names a count by index
// 4 plus the status number. A member added before them shifts both.
const char* const TOP_MEMBERS[] = {"version",
                                   "generated_at",
                                   "parser_version",
                                   "total_variations",
                                   "covered_variations",
                                   "partial_variations",
                                   "gap_variations",
                                   "unsupported_variations",
                                   "coverage_percent",
                                   "variations",
                                   "summary",
                                   "metadata"};
// Members that each variation must have. Extra members of a variation are not reported, unlike
// those at the top level.
const char* const VARIATION_KEYS[] = {"id",         "verb",        "organization", "access_mode",
                                      "qualifiers", "status",      "requires_fd",  "ibm_reference",
                                      "tests",      "last_tested", "notes"};
// Members that each test must have; of their values only test_type is checked.
const char* const TEST_KEYS[] = {"test_id",   "test_type",   "status",     "duration",
                                 "file_path", "line_number", "description"};
// Same order as the four status counts in TOP_MEMBERS, so status s belongs to TOP_MEMBERS[4 + s]
// and counts[s + 1].
const char* const STATUSES[] = {"covered", "partial", "gap", "unsupported"};
const char* const TEST_TYPES[] = {"unit", "contract", "integration"};

// A non-negative integer small enough that sums of counts cannot overflow.
bool is_count(const Value& value) {
  // Four counts of at most 10^12 add up to 4 * 10^12, far below the 64-bit limit of about 9.2 *
  // 10^18.
  constexpr std::uint64_t LIMIT = 1'000'000'000'000;
  // Unsigned values are compared as unsigned first, since a huge one could turn negative when read
  // as a signed integer. Fractional numbers fail both tests, even 3.0.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= LIMIT;
  return value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
         value.get<std::int64_t>() <= static_cast<std::int64_t>(LIMIT);
}

// Accepts a value of any kind: a number or null equals none of the names and gives false, so
// callers need no check for a string first.
bool one_of(const Value& value, std::span<const char* const> names) {
  for (const char* name : names) {
    if (value == name) return true;
  }
  return false;
}

// YYYY-MM-DDTHH:MM:SS, optionally .ffffff, then Z.
bool is_utc_timestamp(const Value& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  // 27 characters select the form with a fraction. Any other length is held against the
  // 20-character form, so a wrong length fails before the loop indexes the text.
  const std::string shape =
      text.size() == 27 ? "dddd-dd-ddTdd:dd:dd.ddddddZ" : "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // A 'd' in the shape stands for one digit, any other character for itself. Only the shape is
    // tested, not ranges such as months 1 to 12.
    if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
  }
  return true;
}

// Problems are collected instead of stopping at the first, so one run reports as many as it can.
// errors() describes the latest validate() and is empty before it.
class Validator final : public ostrevan::cli::CoverageSchemaValidator {
 public:
  explicit Validator(std::string path) : path_(std::move(path)) {}

  bool validate() override {
    // Without this a second run would add to the problems of the first.
    errors_.clear();
    Value artifact;
    try {
      artifact = ostrevan::core::json::loads(ostrevan::analysis::read_utf8_file(path_));
    } catch (const std::exception& error) {
      // An unreadable or malformed file becomes an ordinary problem at the root, so callers get
      // false and a message rather than an exception.
      problem("$", std::string("cannot be read as JSON: ") + error.what());
      return false;
    }
    check_artifact(artifact);
    return errors_.empty();
  }

  std::vector<std::string> errors() const override { return errors_; }

 private:
  void problem(const std::string& where, const std::string& what) {
    errors_.push_back(where + ": " + what);
  }

  // The member `key` of `object` when present; a problem otherwise.
  const Value* member(const Value& object, const std::string& where, const char* key) {
    const auto it = object.find(key);
    // Points into `object`, so it is usable only while that value lives. Null means the problem is
    // already recorded and the caller stays silent.
    if (it != object.end()) return &*it;
    problem(where, std::string("missing member '") + key + "'");
    return nullptr;
  }

  void check_artifact(const Value& artifact) {
    if (!artifact.is_object()) {
      problem("$", "expected an object");
      return;
    }
    for (const auto& [key, value] : artifact.items()) {
      if (!one_of(Value(key), TOP_MEMBERS)) problem("$." + key, "unknown member");
    }
    // The pattern of the checks below: member() reports absence, and the second condition adds a
    // problem only for a present but wrong value.
    if (const Value* v = member(artifact, "$", "version"); v && *v != "1.0.0") {
      problem("$.version", "expected \"1.0.0\", found " + ostrevan::core::json::dumps(*v));
    }
    if (const Value* v = member(artifact, "$", "generated_at"); v && !is_utc_timestamp(*v)) {
      problem("$.generated_at", "expected a UTC time stamp YYYY-MM-DDTHH:MM:SS[.ffffff]Z");
    }
    if (const Value* v = member(artifact, "$", "parser_version"); v && !v->is_string()) {
      problem("$.parser_version", "expected a text");
    }
    // counts[0] is the total, counts[1] to counts[4] follow the order of STATUSES. One missing or
    // wrong count clears counts_ok, which turns off the comparisons that would otherwise report
    // follow-up problems.
    std::int64_t counts[5] = {};
    bool counts_ok = true;
    for (int i = 0; i < 5; ++i) {
      const char* key = TOP_MEMBERS[3 + i];
      const Value* v = member(artifact, "$", key);
      if (v && is_count(*v)) {
        counts[i] = v->get<std::int64_t>();
      } else {
        counts_ok = false;
        if (v) problem(std::string("$.") + key, "expected a non-negative integer");
      }
    }
    // For example 5 covered, 2 partial, 2 gap and 1 unsupported need a total of 10.
    if (counts_ok && counts[1] + counts[2] + counts[3] + counts[4] != counts[0]) {
      problem("$",
              "covered, partial, gap and unsupported counts do not add up to total_variations");
    }
    if (const Value* v = member(artifact, "$", "coverage_percent"); v) {
      // The kind is tested first because reading a non-number as double would throw. The finite
      // test catches NaN, for which both range comparisons are false.
      if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0 ||
          v->get<double>() > 100) {
        problem("$.coverage_percent", "expected a number from 0 to 100");
      }
    }
    if (const Value* v = member(artifact, "$", "variations"); v) {
      // Null tells check_variations() to skip the comparisons with the counts; the entries
      // themselves are still checked.
      check_variations(*v, counts_ok ? counts : nullptr);
    }
    if (const Value* v = member(artifact, "$", "summary"); v)
      check_summary(*v, counts_ok, counts[0]);
    if (const Value* v = member(artifact, "$", "metadata"); v && !v->is_object()) {
      problem("$.metadata", "expected an object");
    }
  }

  // `counts` is null or points to the five counts, total first.
  void check_variations(const Value& variations, const std::int64_t* counts) {
    if (!variations.is_array()) {
      problem("$.variations", "expected a list");
      return;
    }
    // Entries found per status, indexed like STATUSES and therefore one below the matching place
    // in `counts`.
    std::int64_t seen[4] = {};
    for (std::size_t i = 0; i < variations.size(); ++i) {
      const std::string where = "$.variations[" + std::to_string(i) + "]";
      const Value& entry = variations[i];
      if (!entry.is_object()) {
        problem(where, "expected an object");
        // The entry is skipped but still part of variations.size(), which is compared with the
        // total below.
        continue;
      }
      // Called only for the problem it records; the lookups below pass over missing members so
      // that none is reported twice.
      for (const char* key : VARIATION_KEYS)
        member(entry, where, key);
      for (const char* key : {"id", "verb"}) {
        const auto it = entry.find(key);
        if (it != entry.end() && (!it->is_string() || it->get_ref<const std::string&>().empty())) {
          problem(where + "." + key, "expected a non-empty text");
        }
      }
      // These may be empty, unlike id and verb.
      for (const char* key : {"organization", "access_mode", "qualifiers", "ibm_reference"}) {
        const auto it = entry.find(key);
        if (it != entry.end() && !it->is_string()) problem(where + "." + key, "expected a text");
      }
      const auto status = entry.find("status");
      if (status != entry.end()) {
        if (!one_of(*status, STATUSES)) {
          problem(where + ".status", "expected one of covered, partial, gap, unsupported");
        }
        // The comparison adds 1 for the matching status and 0 otherwise: "gap" raises seen[2]. An
        // unknown status raises none, so it can also lead to a count mismatch below.
        for (int s = 0; s < 4; ++s)
          seen[s] += *status == STATUSES[s];
      }
      if (const auto fd = entry.find("requires_fd"); fd != entry.end() && !fd->is_boolean()) {
        problem(where + ".requires_fd", "expected true or false");
      }
      if (const auto last = entry.find("last_tested");
          last != entry.end() && !last->is_null() && !is_utc_timestamp(*last)) {
        problem(where + ".last_tested", "expected null or a UTC time stamp");
      }
      if (const auto notes = entry.find("notes");
          notes != entry.end() && !notes->is_null() && !notes->is_string()) {
        problem(where + ".notes", "expected null or a text");
      }
      if (const auto tests = entry.find("tests"); tests != entry.end()) check_tests(*tests, where);
    }
    if (counts && static_cast<std::int64_t>(variations.size()) != counts[0]) {
      problem("$.variations", "holds " + std::to_string(variations.size()) +
                                  " entries; total_variations is " + std::to_string(counts[0]));
    }
    // With covered_variations 5 but four covered entries, s = 0 compares seen[0] = 4 with
    // counts[1] = 5 and reports at "$.covered_variations".
    for (int s = 0; counts && s < 4; ++s) {
      if (seen[s] != counts[s + 1]) {
        problem(std::string("$.") + TOP_MEMBERS[4 + s],
                "is " + std::to_string(counts[s + 1]) + " but " + std::to_string(seen[s]) +
                    " variations have the status " + STATUSES[s]);
      }
    }
  }

  // `where` is the path of the variation, so a problem reads like
  // "$.variations[0].tests[2].test_type: ...".
  void check_tests(const Value& tests, const std::string& where) {
    if (!tests.is_array()) {
      problem(where + ".tests", "expected a list");
      return;
    }
    for (std::size_t t = 0; t < tests.size(); ++t) {
      const std::string test_where = where + ".tests[" + std::to_string(t) + "]";
      if (!tests[t].is_object()) {
        problem(test_where, "expected an object");
        continue;
      }
      for (const char* key : TEST_KEYS)
        member(tests[t], test_where, key);
      if (const auto type = tests[t].find("test_type");
          type != tests[t].end() && !one_of(*type, TEST_TYPES)) {
        problem(test_where + ".test_type", "expected one of unit, contract, integration");
      }
    }
  }

  // `total` is compared only when `total_known` is true, which requires all five top-level counts
  // to be valid, not just the total.
  void check_summary(const Value& summary, bool total_known, std::int64_t total) {
    if (!summary.is_object()) {
      problem("$.summary", "expected an object");
      return;
    }
    std::int64_t sum = 0;
    bool all_counts = true;
    for (const auto& [verb, count] : summary.items()) {
      if (is_count(count)) {
        sum += count.get<std::int64_t>();
      } else {
        // The remaining verbs are still checked, but a partial sum is not compared with the total.
        all_counts = false;
        problem("$.summary." + verb, "expected a non-negative integer");
      }
    }
    if (all_counts && total_known && sum != total) {
      problem("$.summary", "counts add up to " + std::to_string(sum) + ", not total_variations " +
                               std::to_string(total));
    }
  }

  std::string path_;
  std::vector<std::string> errors_;
};

}  // namespace

// The name must equal the text of VALIDATOR_FACTORY. The file is not opened until validate(), so a
// missing one shows up as a problem there and not here. The caller has to delete the object.
extern "C" ostrevan::cli::CoverageSchemaValidator* ostrevan_make_CoverageSchemaValidator(
    const char* artifact_path) {
  return new Validator(artifact_path);
}
