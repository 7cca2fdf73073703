/*
 * Matches test results to the rows of an IO variation catalog and writes the outcome as a JSON
 * coverage artifact. generate_report() runs the whole path: load_catalog() fills `variations`,
 * load_pytest_results() groups the tests by variation id in `test_results`, generate_artifact()
 * joins the two, and the artifact is validated and saved. The catalog has to be loaded before the
 * results, because a test name without a verb sequence is matched against the catalog's ids.
 * Wrongly typed JSON raises errors worded like Python's, while wrong values are gathered as
 * validation messages. The `detail` helpers do the parsing, grouping and formatting.
 */
#include "ostrevan/analysis/tessabrin.hpp"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <span>
#include <system_error>

#include "ostrevan/analysis/coverage_files.hpp"
#include "ostrevan/analysis/csv.hpp"
#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/numeric.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/version.hpp"

namespace ostrevan::analysis {

namespace {

using core::exceptions::FileNotFoundError;
using core::exceptions::TypeError;
using core::exceptions::ValueError;
using core::json::Value;
using detail::iterable_elements;
using detail::object_element;
using detail::text_form;
using detail::truthy;
using detail::type_name;

// Tried from first to last, and the first path that exists is taken. The paths are relative, so
// the result depends on the working directory.
constexpr std::string_view CATALOG_CANDIDATES[] = {
    "specs/001-io-variation-coverage/io-variation-catalog.csv",
    "specs/io-variation-coverage/io-variation-catalog.csv",
    "specs/archive/001-io-variation-coverage/io-variation-catalog.csv",
    "io-variation-catalog.csv",
};

constexpr std::string_view SCHEMA_CANDIDATES[] = {
    "contracts/io-coverage-schema.json",
    "specs/001-io-variation-coverage/contracts/io-coverage-schema.json",
    "specs/archive/001-io-variation-coverage/contracts/io-coverage-schema.json",
    "io-coverage-schema.json",
};

constexpr std::string_view IO_VERBS[] = {"OPEN",   "CLOSE", "READ",   "WRITE",   "REWRITE",
                                         "DELETE", "START", "ACCEPT", "DISPLAY", "UNLOCK"};

// The characters that Python's str.strip() removes, in UTF-8.
constexpr std::string_view PYTHON_WHITESPACE =
    " \t\n\v\f\r\x1c\x1d\x1e\x1f\u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006"
    "\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000";

// Text for the validation message. It has to agree with the names that to_string(CoverageStatus)
// returns and with the comparisons in validate_artifact.
constexpr std::string_view STATUS_CHOICES = "['covered', 'partial', 'gap', 'unsupported']";

bool exists(const std::string& path) {
  // With an error code the check does not throw for a file system error; a path that cannot be
  // examined counts as absent.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::optional<std::string> find_candidate(std::span<const std::string_view> candidates,
                                          bool optional, std::string_view what) {
  for (const std::string_view candidate : candidates) {
    if (exists(std::string(candidate))) return std::string(candidate);
  }
  if (optional) return std::nullopt;
  std::string searched = "[";
  for (const std::string_view candidate : candidates) {
    // A size above 1 means that something follows the opening bracket, so the first candidate gets
    // no comma.
    if (searched.size() > 1) searched += ", ";
    searched += core::text::py_repr(candidate);
  }
  throw FileNotFoundError("Could not find " + std::string(what) + ". Searched: " + searched + "]");
}

// Lower-cases A-Z only. For the comparisons made with it ("true", "unsupported" and the test
// folder names), this is the same as full Unicode lower-casing: no other character lowers to
// one of their letters.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the verb-hyphen-letters sequence starting at `pos`, or 0.
std::size_t verb_sequence_at(std::string_view text, std::size_t pos) {
  for (const std::string_view verb : IO_VERBS) {
    // substr shortens itself at the end of the text, so a verb cut off there compares unequal. No
    // verb in the list is a prefix of another, so the order of the list does not affect the
    // result.
    if (core::text::ascii_upper(text.substr(pos, verb.size())) != verb) continue;
    std::size_t end = 0;
    std::size_t i = pos + verb.size();
    // Takes one "-letters" part per round, so "open-i-o" at position 0 gives 8 and
    // "read-next_record" gives 9, stopping at the underscore. A hyphen followed by a digit ends
    // the sequence, and a verb with no such part leaves `end` at 0.
    while (i + 1 < text.size() && text[i] == '-' && is_ascii_letter(text[i + 1])) {
      i += 2;
      while (i < text.size() && is_ascii_letter(text[i]))
        ++i;
      end = i;
    }
    if (end != 0) return end - pos;
  }
  return 0;
}

bool contains_folder(std::string_view lowered, std::string_view folder) {
  // The folder must follow a '/', so "tests/contracts/test_a.py" matches while
  // "contracts/test_a.py" does not. The character after it may be either kind of slash, which
  // keeps a longer name such as "contracts_old" from matching.
  const std::string slash = "/" + std::string(folder);
  return lowered.find(slash + "/") != std::string_view::npos ||
         lowered.find(slash + "\\") != std::string_view::npos;
}

Value optional_text(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value(nullptr);
}

Value member_or(const Value& object, const char* key, Value fallback) {
  const auto it = object.find(key);
  // The fallback stands in for an absent member only. A member that is present with the value null
  // is returned as null, as Python's dict.get does.
  return it == object.end() ? std::move(fallback) : *it;
}

// A JSON number as Python holds it: an exact integer (bools included) or a float.
struct Number {
  bool is_float = false;
  // Wide enough for both the signed and the unsigned 64-bit range, and for sums of such values
  // that would overflow 64 bits.
  __int128 integer = 0;
  double floating = 0.0;

  double as_double() const { return is_float ? floating : static_cast<double>(integer); }
};

std::optional<Number> number_of(const Value& value) {
  if (value.is_boolean()) return Number{false, value.get<bool>() ? 1 : 0, 0.0};
  // Tested before is_number_integer(), which also holds for unsigned values. In the other order, a
  // number above the signed 64-bit maximum would be read through the wrong type.
  if (value.is_number_unsigned()) return Number{false, value.get<std::uint64_t>(), 0.0};
  if (value.is_number_integer()) return Number{false, value.get<std::int64_t>(), 0.0};
  if (value.is_number_float()) return Number{true, 0, value.get<double>()};
  return std::nullopt;
}

Number require_number(const Value& value, std::string_view operation) {
  const auto number = number_of(value);
  if (!number) {
    throw TypeError(std::string(operation) + " not supported between instances of '" +
                    std::string(type_name(value)) + "' and 'int'");
  }
  return *number;
}

bool less_than(const Value& value, int bound) {
  const Number n = require_number(value, "'<'");
  // Integers are compared as integers; going through double would round large ones.
  return n.is_float ? n.floating < bound : n.integer < bound;
}

bool greater_than(const Value& value, int bound) {
  const Number n = require_number(value, "'>'");
  return n.is_float ? n.floating > bound : n.integer > bound;
}

std::string integer_text(__int128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  std::string digits;
  while (value != 0) {
    // The remainder of a negative value is zero or negative, so the sign is dropped digit by
    // digit. Negating the value up front would overflow for the smallest one. For -120 the digits
    // come out as "021", the '-' is added, and the reversal gives "-120".
    const int digit = static_cast<int>(value % 10);
    digits += static_cast<char>('0' + (digit < 0 ? -digit : digit));
    value /= 10;
  }
  if (negative) digits += '-';
  return {digits.rbegin(), digits.rend()};
}

std::string number_text(const Number& number) {
  return number.is_float ? text_form(Value(number.floating)) : integer_text(number.integer);
}

Number summary_sum(const Value& summary) {
  if (!summary.is_object()) {
    throw TypeError("'" + std::string(type_name(summary)) + "' object has no attribute 'values'");
  }
  // Starts as the integer 0, so an empty summary equals a total of 0.
  Number sum;
  for (const Value& count : summary) {
    const auto n = number_of(count);
    if (!n) {
      throw TypeError("unsupported operand type(s) for +: '" +
                      std::string(sum.is_float ? "float" : "int") + "' and '" +
                      std::string(type_name(count)) + "'");
    }
    if (sum.is_float || n->is_float) {
      // The sum is read through as_double() before is_float is set. After the switch as_double()
      // would return `floating`, still 0.0, and lose the integer part gathered so far: 2 followed
      // by 1.5 must give 3.5.
      sum.floating = sum.as_double() + n->as_double();
      sum.is_float = true;
    } else {
      sum.integer += n->integer;
    }
  }
  return sum;
}

bool numbers_equal(const Number& sum, const Value& total) {
  const auto other = number_of(total);
  // A total that is not a number is a mismatch, not an error. Booleans count as numbers here, so a
  // sum of 1 equals true.
  if (!other) return false;
  if (!sum.is_float && !other->is_float) return sum.integer == other->integer;
  return sum.as_double() == other->as_double();
}

void check_finite(const Value& root) {
  // An explicit stack instead of recursion, so deeply nested values do not use up the call stack.
  // It holds pointers into `root`, which must not change meanwhile.
  std::vector<const Value*> pending{&root};
  while (!pending.empty()) {
    const Value* value = pending.back();
    pending.pop_back();
    if (value->is_number_float() && !std::isfinite(value->get<double>())) {
      throw ValueError("Out of range float values are not JSON compliant");
    }
    if (value->is_structured()) {
      for (const Value& child : *value)
        pending.push_back(&child);
    }
  }
}

std::string coverage_status(const IoVariationCoverage& variation, std::size_t test_count,
                            const std::vector<Value>* tests) {
  const std::string_view status = variation.status ? std::string_view(*variation.status) : "";
  // The catalog's "unsupported" outranks test results, whatever its case or surrounding white
  // space. Other catalog statuses, such as "PENDING", have no influence; the tests decide.
  if (ascii_lower(core::text::strip(status, PYTHON_WHITESPACE)) == "unsupported") {
    return std::string(to_string(CoverageStatus::UNSUPPORTED));
  }
  // Must precede the loop: `tests` may be null when the count is 0.
  if (test_count == 0) return std::string(to_string(CoverageStatus::GAP));
  for (const Value& test : *tests) {
    const auto it = test.find("status");
    // One test that is not exactly "passed", or has no status, is enough for partial. A variation
    // whose single test failed is therefore partial, not a gap.
    if (it == test.end() || *it != "passed") return std::string(to_string(CoverageStatus::PARTIAL));
  }
  return std::string(to_string(CoverageStatus::COVERED));
}

}  // namespace

std::string_view to_string(CoverageStatus status) {
  switch (status) {
    case CoverageStatus::COVERED:
      return "covered";
    case CoverageStatus::PARTIAL:
      return "partial";
    case CoverageStatus::GAP:
      return "gap";
    case CoverageStatus::UNSUPPORTED:
      return "unsupported";
  }
  return "";
}

std::string_view to_string(TestType type) {
  switch (type) {
    case TestType::UNIT:
      return "unit";
    case TestType::CONTRACT:
      return "contract";
    case TestType::INTEGRATION:
      return "integration";
  }
  return "";
}

// ---------------------------------------------------------------------------------------------
// Records

Value IoCoverageArtifact::to_dict() const {
  Value dict = Value::object();
  // from_dict pairs names with fields by position, so a member added or moved here needs the same
  // change in its `fields` array.
  dict["version"] = version;
  dict["generated_at"] = generated_at;
  dict["parser_version"] = parser_version;
  dict["total_variations"] = total_variations;
  dict["covered_variations"] = covered_variations;
  dict["partial_variations"] = partial_variations;
  dict["gap_variations"] = gap_variations;
  dict["unsupported_variations"] = unsupported_variations;
  dict["coverage_percent"] = coverage_percent;
  dict["variations"] = variations;
  dict["summary"] = summary;
  dict["metadata"] = metadata;
  return dict;
}

IoCoverageArtifact IoCoverageArtifact::from_dict(const Value& object) {
  if (!object.is_object()) {
    throw TypeError("a coverage artifact must be a JSON object, not '" +
                    std::string(type_name(object)) + "'");
  }
  IoCoverageArtifact artifact;
  Value* const fields[] = {&artifact.version,
                           &artifact.generated_at,
                           &artifact.parser_version,
                           &artifact.total_variations,
                           &artifact.covered_variations,
                           &artifact.partial_variations,
                           &artifact.gap_variations,
                           &artifact.unsupported_variations,
                           &artifact.coverage_percent,
                           &artifact.variations,
                           &artifact.summary,
                           &artifact.metadata};
  // The dictionary of a default artifact serves as the list of accepted names, in the order of
  // `fields`. "generated_at" is found at position 1 and so goes to fields[1].
  const Value names = artifact.to_dict();
  for (const auto& [key, value] : object.items()) {
    std::size_t index = 0;
    for (auto it = names.begin(); it != names.end() && it.key() != key; ++it)
      ++index;
    // The search ran past the last name, so the member is unknown. Members missing from the input
    // raise nothing and keep their defaults.
    if (index == std::size(fields)) {
      throw TypeError("unexpected coverage artifact member " + core::text::py_repr(key));
    }
    *fields[index] = value;
  }
  return artifact;
}

const std::vector<Value>* TestResults::find(std::string_view variation_id) const {
  const auto it = index_.find(std::string(variation_id));
  return it == index_.end() ? nullptr : &groups_[it->second].second;
}

std::vector<Value>& TestResults::group(const std::string& variation_id) {
  // groups_.size() is the position the new group is about to take. The index stores positions
  // rather than addresses, so it stays right when groups_ grows and moves its elements.
  const auto [it, added] = index_.try_emplace(variation_id, groups_.size());
  if (added) groups_.emplace_back(variation_id, std::vector<Value>{});
  // Use the reference before the next call: adding another group may move the stored ones.
  return groups_[it->second].second;
}

// ---------------------------------------------------------------------------------------------
// Ingestion

Tessabrin::Tessabrin(std::optional<std::string> catalog_path_,
                     std::optional<std::string> schema_path_) {
  // An empty path is treated like an absent one, and both lead to the search.
  if (catalog_path_ && !catalog_path_->empty()) {
    catalog_path = std::move(catalog_path_);
  } else {
    try {
      catalog_path = _find_catalog_path(false);
    } catch (const FileNotFoundError&) {
      // A missing catalog does not stop construction; load_catalog() raises the error when the
      // catalog is needed.
      catalog_path.reset();
    }
  }
  if (schema_path_ && !schema_path_->empty()) {
    schema_path = std::move(schema_path_);
  } else {
    schema_path = _find_schema_path(true);
  }
}

std::optional<std::string> Tessabrin::_find_catalog_path(bool optional) {
  return find_candidate(CATALOG_CANDIDATES, optional, "IO variation catalog");
}

std::optional<std::string> Tessabrin::_find_schema_path(bool optional) {
  return find_candidate(SCHEMA_CANDIDATES, optional, "coverage schema");
}

void Tessabrin::load_catalog() {
  if (!catalog_path || catalog_path->empty() || !exists(*catalog_path)) {
    throw FileNotFoundError("Catalog not found: " + (catalog_path ? *catalog_path : "None"));
  }
  // Comes after the existence check, so a missing file leaves the earlier rows in place. The
  // reading follows the clearing, so an error from there on does not bring them back.
  variations.clear();
  detail::read_catalog(read_file_bytes(*catalog_path), variations);
}

void Tessabrin::load_pytest_results(const std::string& results_path) {
  if (!exists(results_path)) {
    throw FileNotFoundError("Pytest results not found: " + results_path);
  }
  const Value results = core::json::loads(read_utf8_file(results_path));
  // Checked before group_tests() runs, so a file of the wrong shape leaves the earlier test
  // results untouched.
  if (!results.is_object()) {
    throw ValueError(results_path + " does not contain a pytest-results JSON object");
  }
  detail::group_tests(*this, results);
}

std::string Tessabrin::_determine_test_type(std::string_view test_id) {
  const std::string lowered = ascii_lower(test_id);
  // Contracts are looked for first, so "tests/contracts/integration/test_a.py" is a contract test.
  // A path with neither folder counts as a unit test.
  if (contains_folder(lowered, "contracts")) return std::string(to_string(TestType::CONTRACT));
  if (contains_folder(lowered, "integration")) {
    return std::string(to_string(TestType::INTEGRATION));
  }
  return std::string(to_string(TestType::UNIT));
}

std::optional<std::string> Tessabrin::_extract_io_variation(std::string_view test_id) const {
  // The leftmost verb sequence wins and is not checked against the catalog:
  // "test_read-next_record" gives "READ-NEXT" even if no row has that id. generate_artifact()
  // looks tests up by catalog id, so such a group would then not appear in the artifact.
  for (std::size_t pos = 0; pos < test_id.size(); ++pos) {
    if (const std::size_t length = verb_sequence_at(test_id, pos); length != 0) {
      return core::text::ascii_upper(test_id.substr(pos, length));
    }
  }
  // Only the test name is upper-cased; the catalog's id is searched for as written. The first
  // matching row in catalog order wins, even when a later row has a longer id.
  const std::string upper_id = core::text::upper(test_id);
  for (const IoVariationCoverage& variation : variations) {
    // A short catalog row has no id; it can match nothing.
    if (variation.variation_id && upper_id.find(*variation.variation_id) != std::string::npos) {
      return variation.variation_id;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Artifact

IoCoverageArtifact Tessabrin::generate_artifact() const {
  IoCoverageArtifact artifact;
  artifact.generated_at = detail::utc_timestamp(clock());
  artifact.parser_version = _get_parser_version();
  const auto total = static_cast<std::int64_t>(variations.size());
  artifact.total_variations = total;
  std::int64_t counts[4] = {0, 0, 0, 0};
  for (const IoVariationCoverage& variation : variations) {
    // `tests` is null both for a row without an id and for an id that no test was grouped under.
    const std::vector<Value>* tests =
        variation.variation_id ? test_results.find(*variation.variation_id) : nullptr;
    const std::size_t test_count = tests ? tests->size() : 0;
    const std::string status = coverage_status(variation, test_count, tests);
    const bool tested = status == CoverageStatus::COVERED || status == CoverageStatus::PARTIAL;
    Value entry = Value::object();
    entry["id"] = optional_text(variation.variation_id);
    entry["verb"] = optional_text(variation.verb);
    entry["organization"] = optional_text(variation.organization);
    entry["access_mode"] = optional_text(variation.access_mode);
    entry["qualifiers"] = optional_text(variation.qualifiers);
    entry["status"] = status;
    entry["requires_fd"] = variation.requires_fd;
    entry["ibm_reference"] = optional_text(variation.ibm_reference);
    entry["tests"] = tests ? Value(*tests) : Value::array();
    // This is the moment of building the artifact, not the time the test ran. The clock is read
    // again for each tested row, so the values may differ from one another and from generated_at.
    entry["last_tested"] = tested ? Value(detail::utc_timestamp(clock())) : Value(nullptr);
    entry["notes"] = optional_text(variation.notes);
    artifact.variations.push_back(std::move(entry));
    // The positions 0 to 3 stand for covered, partial, gap and unsupported, and the assignments
    // after the loop read them in that order.
    ++counts[status == CoverageStatus::COVERED   ? 0
             : status == CoverageStatus::PARTIAL ? 1
             : status == CoverageStatus::GAP     ? 2
                                                 : 3];
  }
  artifact.covered_variations = counts[0];
  artifact.partial_variations = counts[1];
  artifact.gap_variations = counts[2];
  artifact.unsupported_variations = counts[3];
  // Guards the division for an empty catalog, where the percentage keeps its default. Partial rows
  // do not count as covered: 1 covered row out of 3 gives 33.33.
  if (total > 0) {
    artifact.coverage_percent = core::numeric::py_round(
        static_cast<double>(counts[0]) / static_cast<double>(total) * 100.0, 2);
  }
  for (const IoVariationCoverage& variation : variations) {
    // Indexing creates a null member for a new verb, which the next line turns into 1. Each row
    // adds one to exactly one verb, rows without a verb going under "null", so the counts add up
    // to total_variations, as validate_artifact() requires.
    Value& count = artifact.summary[variation.verb ? *variation.verb : "null"];
    count = count.is_null() ? 1 : count.get<std::int64_t>() + 1;
  }
  artifact.metadata["catalog_path"] = optional_text(catalog_path);
  artifact.metadata["schema_path"] = optional_text(schema_path);
  artifact.metadata["generator"] = "Tessabrin";
  return artifact;
}

std::string Tessabrin::_get_parser_version() {
  return ostrevan::kVersion;
}

void Tessabrin::save_artifact(const IoCoverageArtifact& artifact,
                              const std::string& output_path) const {
  // The text is made first, so a value that JSON cannot express raises its error before a folder
  // or file is touched.
  const std::string text = detail::artifact_text(artifact.to_dict());
  const std::size_t slash = output_path.rfind('/');
  // A path without a slash needs no folder, and a slash at position 0 means the root folder.
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = output_path.substr(0, slash);
    if (!exists(folder)) {
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      if (error) throw_os_error(error.value(), folder);
    }
  }
  write_file_replacing(output_path, text);
}

std::vector<std::string> Tessabrin::validate_artifact(const IoCoverageArtifact& artifact) {
  std::vector<std::string> errors;
  // An absent or empty timestamp passes without a message. A non-empty value of another type
  // raises an error, and the text that remains has at least one character, which back() needs.
  if (truthy(artifact.generated_at)) {
    if (!artifact.generated_at.is_string()) {
      throw TypeError("'" + std::string(type_name(artifact.generated_at)) +
                      "' object has no attribute 'endswith'");
    }
    const auto& stamp = artifact.generated_at.get_ref<const std::string&>();
    if (stamp.back() != 'Z') errors.emplace_back("generated_at should end with 'Z' (ISO 8601 UTC)");
  }
  if (less_than(artifact.total_variations, 0)) {
    errors.emplace_back("total_variations cannot be negative");
  }
  if (less_than(artifact.coverage_percent, 0) || greater_than(artifact.coverage_percent, 100)) {
    errors.emplace_back("coverage_percent must be between 0 and 100");
  }
  for (const Value& element : iterable_elements(artifact.variations, "variations")) {
    const Value& variation = object_element(element, "variation");
    // A missing id becomes null and checking continues, so one variation can add several messages;
    // the later ones then call it "None".
    const Value id = member_or(variation, "id", nullptr);
    if (!truthy(id)) errors.emplace_back("Variation missing required 'id' field");
    if (!truthy(member_or(variation, "verb", nullptr))) {
      errors.push_back("Variation " + text_form(id) + " missing 'verb'");
    }
    const Value status = member_or(variation, "status", nullptr);
    const bool known =
        status == "covered" || status == "partial" || status == "gap" || status == "unsupported";
    if (!known) {
      errors.push_back("Variation " + text_form(id) + " has invalid status: " + text_form(status) +
                       ". Must be one of: " + std::string(STATUS_CHOICES));
    }
  }
  // Raises an error when the summary is not an object or holds something other than numbers; a
  // mere difference from the total becomes a message.
  const Number sum = summary_sum(artifact.summary);
  if (!numbers_equal(sum, artifact.total_variations)) {
    errors.push_back("Summary count (" + number_text(sum) + ") does not match total_variations (" +
                     text_form(artifact.total_variations) + ")");
  }
  return errors;
}

Value Tessabrin::generate_report(const std::string& pytest_results_path,
                                 const std::string& output_path) {
  load_catalog();
  load_pytest_results(pytest_results_path);
  const IoCoverageArtifact artifact = generate_artifact();
  const std::vector<std::string> errors = validate_artifact(artifact);
  // Saved even when validation found errors; the caller learns of them from "success" and
  // "validation_errors".
  save_artifact(artifact, output_path);
  Value result = Value::object();
  result["success"] = errors.empty();
  result["output_path"] = output_path;
  result["coverage_percent"] = artifact.coverage_percent;
  result["covered_variations"] = artifact.covered_variations;
  result["total_variations"] = artifact.total_variations;
  result["gap_variations"] = artifact.gap_variations;
  result["validation_errors"] = errors;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace detail {

void read_catalog(std::string_view bytes, std::vector<IoVariationCoverage>& variations) {
  const std::string text = core::charset::decode(bytes, "utf-8");
  const std::vector<csv::Row> rows = csv::read_rows(text);
  if (rows.empty()) return;
  // The keys are views into the header row, so `rows` must outlive this map. When a column name
  // occurs twice, the later position wins.
  std::unordered_map<std::string_view, std::size_t> columns;
  for (std::size_t i = 0; i < rows[0].size(); ++i)
    columns[rows[0][i]] = i;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const csv::Row& row = rows[r];
    if (row.empty()) continue;
    // Tells two kinds of gap apart. With the header "id,verb,status", the row "READ-NEXT,READ" is
    // too short and its status is absent; if the header had no status column at all, the status
    // would be the fallback "PENDING".
    const auto cell = [&](std::string_view column,
                          std::string_view fallback) -> std::optional<std::string> {
      const auto it = columns.find(column);
      if (it == columns.end()) return std::string(fallback);
      if (it->second >= row.size()) return std::nullopt;
      return row[it->second];
    };
    // Read ahead of the record because the flag is true only for the text "true" in whatever case;
    // an absent cell, an empty one or "yes" gives false.
    const std::optional<std::string> requires_fd = cell("requires_fd_clauses", "");
    variations.push_back(IoVariationCoverage{
        .variation_id = cell("id", ""),
        .verb = cell("verb", ""),
        .organization = cell("file_organization", ""),
        .access_mode = cell("access_mode", ""),
        .qualifiers = cell("qualifiers", ""),
        .status = cell("status", "PENDING"),
        .requires_fd = requires_fd && ascii_lower(*requires_fd) == "true",
        .ibm_reference = cell("ibm_reference", ""),
        .tests = {},
        .last_tested = std::nullopt,
        .notes = cell("notes", ""),
    });
  }
}

void group_tests(Tessabrin& reporter, const Value& results) {
  // Emptied before the lookup, so results without a "tests" member leave no tests from an earlier
  // load behind.
  reporter.test_results = TestResults();
  const auto tests = results.find("tests");
  if (tests == results.end()) return;
  for (const Value& element : iterable_elements(*tests, "tests")) {
    const Value& test = object_element(element, "test");
    // "nodeid" is consulted only when "id" is absent. An "id" that is present but null is not
    // replaced and raises the error below.
    Value test_id = member_or(test, "id", member_or(test, "nodeid", ""));
    if (!test_id.is_string()) {
      throw TypeError("test id: '" + std::string(type_name(test_id)) +
                      "' object has no attribute 'lower'");
    }
    const std::string& id = test_id.get_ref<const std::string&>();
    const std::optional<std::string> variation_id = reporter._extract_io_variation(id);
    // An empty id can come from a catalog row with an empty id cell, since empty text is found in
    // every name. Such a test is left out, like one without a match.
    if (!variation_id || variation_id->empty()) continue;
    Value entry = Value::object();
    entry["test_id"] = id;
    entry["test_type"] = Tessabrin::_determine_test_type(id);
    entry["status"] = member_or(test, "status", "unknown");
    entry["duration"] = member_or(test, "duration", 0);
    entry["file_path"] = member_or(test, "file", "");
    entry["line_number"] = member_or(test, "line_number", nullptr);
    entry["description"] = member_or(test, "description", "");
    reporter.test_results.group(*variation_id).push_back(std::move(entry));
  }
}

std::string utc_timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounds down rather than toward zero, which keeps the fraction non-negative before 1970: a
  // quarter second before the epoch becomes second -1 plus 750000 microseconds, printed as
  // "1969-12-31T23:59:59.750000Z".
  const auto micros = floor<microseconds>(time);
  const auto whole = floor<seconds>(micros);
  const auto fraction = (micros - whole).count();
  const std::time_t seconds_since_epoch = system_clock::to_time_t(whole);
  std::tm utc{};
  gmtime_r(&seconds_since_epoch, &utc);
  char text[64];
  const int length =
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                    utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string stamp(text, static_cast<std::size_t>(length));
  // Whole seconds are printed without a fraction, as Python's isoformat() does, so the length of
  // the text varies.
  if (fraction != 0) {
    std::snprintf(text, sizeof text, ".%06lld", static_cast<long long>(fraction));
    stamp += text;
  }
  return stamp + "Z";
}

const Value& iterable_elements(const Value& value, std::string_view what) {
  static const Value empty = Value::array();
  // Returns a reference to the argument itself, so the argument must outlive the loop over the
  // result.
  if (value.is_array()) return value;
  if ((value.is_object() || value.is_string()) && value.empty()) return empty;
  if (value.is_string() && value.get_ref<const std::string&>().empty()) return empty;
  // Python would iterate over an object's keys or a string's characters. Both are strings, so the
  // first element would fail on its `get` call, and the error names 'str' rather than the
  // container's type.
  if (value.is_object() || value.is_string()) {
    throw TypeError(std::string(what) + ": 'str' object has no attribute 'get'");
  }
  throw TypeError(std::string(what) + ": '" + std::string(type_name(value)) +
                  "' object is not iterable");
}

const Value& object_element(const Value& element, std::string_view what) {
  if (!element.is_object()) {
    throw TypeError(std::string(what) + ": '" + std::string(type_name(element)) +
                    "' object has no attribute 'get'");
  }
  return element;
}

std::string artifact_text(const Value& dictionary) {
  // JSON has no notation for NaN or infinity, so they are refused before the text is made.
  check_finite(dictionary);
  return core::json::dumps(dictionary, 2);
}

std::string text_form(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return "None";
    case Value::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case Value::value_t::string:
      // Returned without quotes, since the text goes into messages, unlike strings inside an array
      // or object, which take the JSON form below.
      return value.get<std::string>();
    case Value::value_t::number_float: {
      const double number = value.get<double>();
      // NaN and the infinities get Python's spelling here, as JSON has none for them.
      if (std::isnan(number)) return "nan";
      if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
      return core::json::dumps(value);
    }
    default:
      return core::json::dumps(value);
  }
}

bool truthy(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return false;
    case Value::value_t::boolean:
      return value.get<bool>();
    case Value::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Value::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Value::value_t::number_float:
      return value.get<double>() != 0.0;
    default:
      // Handles text, arrays and objects by Python's rule that empty ones are false. Text gets a
      // test of its own length in addition to the value's empty().
      return !value.empty() && !(value.is_string() && value.get_ref<const std::string&>().empty());
  }
}

std::string_view type_name(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return "NoneType";
    case Value::value_t::boolean:
      return "bool";
    case Value::value_t::number_integer:
    // Both integer storage forms are Python's one "int", so messages do not depend on how a number
    // was stored.
    case Value::value_t::number_unsigned:
      return "int";
    case Value::value_t::number_float:
      return "float";
    case Value::value_t::string:
      return "str";
    case Value::value_t::array:
      return "list";
    case Value::value_t::object:
      return "dict";
    default:
      return "object";
  }
}

}  // namespace detail

}  // namespace ostrevan::analysis
