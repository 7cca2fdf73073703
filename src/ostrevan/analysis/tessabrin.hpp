#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrevan/core/json.hpp"

// The coverage reporter: which I/O statement variations of a catalog the tests of one run
// exercise, written as a JSON coverage artifact.
namespace ostrevan::analysis {

enum class CoverageStatus { COVERED, PARTIAL, GAP, UNSUPPORTED };
enum class TestType { UNIT, CONTRACT, INTEGRATION };

// "covered", "partial", "gap", "unsupported".
std::string_view to_string(CoverageStatus status);
// "unit", "contract", "integration".
std::string_view to_string(TestType type);
inline bool operator==(CoverageStatus status, std::string_view text) {
  return to_string(status) == text;
}
inline bool operator==(TestType type, std::string_view text) {
  return to_string(type) == text;
}

// Coverage data of one catalog variation. Text fields are absent only for cells missing from a
// short catalog row.
struct IoVariationCoverage {
  std::optional<std::string> variation_id{};
  std::optional<std::string> verb{};
  std::optional<std::string> organization{};
  std::optional<std::string> access_mode{};
  std::optional<std::string> qualifiers{};
  std::optional<std::string> status{};
  bool requires_fd = false;
  std::optional<std::string> ibm_reference{};
  // Test entries: objects with the keys "test_id", "test_type", "status", "duration",
  // "file_path", "line_number", "description".
  std::vector<core::json::Value> tests{};
  std::optional<std::string> last_tested{};
  std::optional<std::string> notes{};

  bool operator==(const IoVariationCoverage&) const = default;
};

// The whole coverage artifact; the field order is the member order of the artifact file.
// Fields hold JSON values because an artifact read back from a file may hold any kind of value
// in any member; a generated artifact holds the kinds shown by the defaults.
struct IoCoverageArtifact {
  core::json::Value version = "1.0.0";
  core::json::Value generated_at = "";
  core::json::Value parser_version = "";
  core::json::Value total_variations = 0;
  core::json::Value covered_variations = 0;
  core::json::Value partial_variations = 0;
  core::json::Value gap_variations = 0;
  core::json::Value unsupported_variations = 0;
  core::json::Value coverage_percent = 0.0;
  core::json::Value variations = core::json::Value::array();
  core::json::Value summary = core::json::Value::object();
  core::json::Value metadata = core::json::Value::object();

  bool operator==(const IoCoverageArtifact&) const = default;

  // One member per field, in field order.
  core::json::Value to_dict() const;
  // The artifact of a JSON object read back from a file: each member sets the field of its
  // name, a field without a member keeps its default. Throws core::exceptions::TypeError when
  // `object` is not an object or holds a member that names no field.
  static IoCoverageArtifact from_dict(const core::json::Value& object);
};

// Test entries grouped by variation id; ids in the order in which each was first met.
class TestResults {
 public:
  using Group = std::pair<std::string, std::vector<core::json::Value>>;

  // The entries of `variation_id`, or null.
  const std::vector<core::json::Value>* find(std::string_view variation_id) const;
  // The entries of `variation_id`, added as an empty group when it is new.
  std::vector<core::json::Value>& group(const std::string& variation_id);

  std::size_t size() const { return groups_.size(); }
  bool empty() const { return groups_.empty(); }
  std::vector<Group>::const_iterator begin() const { return groups_.begin(); }
  std::vector<Group>::const_iterator end() const { return groups_.end(); }

 private:
  std::vector<Group> groups_;
  std::unordered_map<std::string, std::size_t> index_;
};

class Tessabrin {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // An absent or empty path is looked up among the candidates; a catalog that is not found
  // leaves catalog_path absent, for load_catalog to report.
  explicit Tessabrin(std::optional<std::string> catalog_path = std::nullopt,
                     std::optional<std::string> schema_path = std::nullopt);

  std::optional<std::string> catalog_path;
  // Recorded in the artifact's metadata; never opened.
  std::optional<std::string> schema_path;
  std::vector<IoVariationCoverage> variations;
  TestResults test_results;
  // Source of the time stamps of generated artifacts.
  Clock clock = [] { return std::chrono::system_clock::now(); };

  // The first candidate path, relative to the working folder, at which something exists.
  // When none does: absent if `optional`, else core::exceptions::FileNotFoundError.
  static std::optional<std::string> _find_catalog_path(bool optional = false);
  static std::optional<std::string> _find_schema_path(bool optional = false);

  // Replaces `variations` with the rows of the catalog CSV file. Throws FileNotFoundError
  // "Catalog not found: <path>" ("None" without a path) when nothing exists at catalog_path,
  // core::charset::UnicodeDecodeError for text that is not UTF-8, and the errors of
  // read_file_bytes for a file that cannot be read.
  void load_catalog();
  // Replaces `test_results` with the tests of a test-run results JSON file. Throws
  // FileNotFoundError "Pytest results not found: <path>", UnicodeDecodeError,
  // core::exceptions::JSONDecodeError, core::exceptions::ValueError "<path> does not contain a
  // pytest-results JSON object", and core::exceptions::TypeError for "tests" members of the
  // wrong kind (the groups made before such a member are kept).
  void load_pytest_results(const std::string& results_path);

  // "contract", "integration" or "unit", from the folders named in a test id.
  static std::string _determine_test_type(std::string_view test_id);
  // The upper-cased verb-hyphen-words sequence of the test id, else the first catalog id
  // that occurs in the upper-cased test id, else absent.
  std::optional<std::string> _extract_io_variation(std::string_view test_id) const;

  // A new artifact from `variations` and `test_results`.
  IoCoverageArtifact generate_artifact() const;
  // The toolkit's version string.
  static std::string _get_parser_version();
  // Writes the artifact file at `output_path`, creating its folder when missing. The text is
  // made completely before the file is replaced, so a failure leaves an earlier file whole.
  // Throws core::exceptions::ValueError for a non-finite number, and the errors of
  // write_file_replacing.
  void save_artifact(const IoCoverageArtifact& artifact, const std::string& output_path) const;
  // One text per rule violation, in rule order. Throws core::exceptions::TypeError when a
  // checked member holds a value of a kind the check cannot use.
  static std::vector<std::string> validate_artifact(const IoCoverageArtifact& artifact);
  // load_catalog, load_pytest_results, generate_artifact, validate_artifact and
  // save_artifact; the file is written whether or not the check passed. The result has the
  // keys "success", "output_path", "coverage_percent", "covered_variations",
  // "total_variations", "gap_variations", "validation_errors".
  core::json::Value generate_report(const std::string& pytest_results_path,
                                    const std::string& output_path);
};

namespace detail {

// The variation records of catalog bytes, appended to `variations` row by row. Throws
// UnicodeDecodeError before any row when the bytes are not UTF-8.
void read_catalog(std::string_view bytes, std::vector<IoVariationCoverage>& variations);

// The tests of a parsed results object, grouped into reporter.test_results (replaced first).
void group_tests(Tessabrin& reporter, const core::json::Value& results);

// UTC time stamp "YYYY-MM-DDTHH:MM:SS[.ffffff]Z"; the fraction is left out when it is zero.
std::string utc_timestamp(std::chrono::system_clock::time_point time);

// Python's str() of a JSON value: None, True, False, integers in decimal, floats in their
// shortest form ("1.5", "3.0"), texts unchanged, lists and objects as one-line JSON text.
std::string text_form(const core::json::Value& value);

// Python's truth value of a JSON value: false for null, false, zero and empty texts, lists and
// objects.
bool truthy(const core::json::Value& value);

// Python's name of the kind of a JSON value ("NoneType", "bool", "int", "float", "str", "list",
// "dict"), for messages.
std::string_view type_name(const core::json::Value& value);

// The elements that Python's `for item in value` visits: a list's elements, nothing for an empty
// text or object. Throws core::exceptions::TypeError for other values, naming `what`.
const core::json::Value& iterable_elements(const core::json::Value& value, std::string_view what);

// `element` when it is an object; throws core::exceptions::TypeError naming `what` otherwise.
const core::json::Value& object_element(const core::json::Value& element, std::string_view what);

// The artifact file's text: the dictionary indented by 2, pure ASCII, no final line break.
// Throws core::exceptions::ValueError when the value holds a non-finite number.
std::string artifact_text(const core::json::Value& dictionary);

}  // namespace detail

}  // namespace ostrevan::analysis
