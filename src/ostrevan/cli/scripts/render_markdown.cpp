// The repository's coverage renderer, a script plug-in of the coverage command: an artifact file
// as a Markdown report, as CSV (one row per variation) or as a short summary. Texts are returned
// without a final line break.

#include <string>
#include <vector>

#include "ostrevan/analysis/coverage_files.hpp"
#include "ostrevan/analysis/csv.hpp"
#include "ostrevan/analysis/tessabrin.hpp"
#include "ostrevan/cli/coverage_scripts.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"

namespace {

using ostrevan::analysis::detail::text_form;
using ostrevan::core::json::Value;

// A member as display text: "" when missing or null.
std::string cell(const Value& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  return text_form(*it);
}

// The size of a list or object, "0" when the member is missing, otherwise the value as text. This
// lets one function serve both "tests", a list of three giving "3", and members that already hold
// a number. Unlike cell(), null is not treated as missing.
std::string count_of(const Value& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return "0";
  if (it->is_array() || it->is_object()) return std::to_string(it->size());
  return text_form(*it);
}

// A table cell of Markdown: pipes escaped, line breaks as blanks.
std::string markdown_cell(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') {
      // A bare pipe would end the cell early and shift the columns after it.
      out += "\\|";
    } else if (c == '\n' || c == '\r') {
      // Each character is replaced on its own, so CR LF becomes two blanks.
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The mark ends with a blank because the caller appends the status text directly. "unsupported",
// an empty status and unknown ones share "? ".
const char* mark(const std::string& status) {
  if (status == "covered") return "\u2713 ";
  if (status == "partial") return "~ ";
  if (status == "gap") return "\u2717 ";
  return "? ";
}

// The constructor loads the file once; the render methods then only read, so they can be called in
// any order and repeatedly.
class Renderer final : public ostrevan::cli::CoverageRenderer {
 public:
  explicit Renderer(const std::string& path) {
    // Read and parse errors are not caught here, so they leave through the factory function and no
    // renderer is created.
    artifact_ = ostrevan::core::json::loads(ostrevan::analysis::read_utf8_file(path));
    if (!artifact_.is_object()) {
      throw ostrevan::core::exceptions::ValueError(path +
                                                   " does not contain a coverage artifact object");
    }
    const auto variations = artifact_.find("variations");
    // An artifact without the member is accepted: the report says "No variations." and the CSV
    // holds only its header.
    if (variations == artifact_.end()) return;
    for (const Value& element :
         ostrevan::analysis::detail::iterable_elements(*variations, "variations")) {
      // Pointers are kept instead of copies, so artifact_ must not be modified or replaced after
      // this loop.
      variations_.push_back(&ostrevan::analysis::detail::object_element(element, "variation"));
    }
  }

  std::string render_markdown() const override {
    std::string out = "# IO Coverage Report\n\n";
    out += "Generated " + cell(artifact_, "generated_at") + " by parser version " +
           cell(artifact_, "parser_version") + ".\n\n";
    out += "## Summary\n\n| Metric | Value |\n|---|---|\n";
    for (const auto& [label, key] : SUMMARY_ROWS) {
      out += std::string("| ") + label + " | " + count_of(artifact_, key) + " |\n";
    }
    // The percentage is taken from the artifact, not computed from the counts; when missing, the
    // cell shows just "%".
    out += "| Coverage | " + cell(artifact_, "coverage_percent") + "% |\n";
    const auto summary = artifact_.find("summary");
    // A missing, empty or non-object summary drops the whole section rather than leaving a heading
    // without rows.
    if (summary != artifact_.end() && summary->is_object() && !summary->empty()) {
      out += "\n## Variations per verb\n\n| Verb | Variations |\n|---|---|\n";
      for (const auto& [verb, count] : summary->items()) {
        out += "| " + markdown_cell(verb) + " | " + text_form(count) + " |\n";
      }
    }
    out += "\n## Variations\n\n";
    if (variations_.empty()) return out + "No variations.";
    out += "| ID | Verb | Organization | Access | Qualifiers | Status | Tests | Last tested |\n";
    // No line break here: each row below starts with its own, which leaves the report without a
    // final one.
    out += "|---|---|---|---|---|---|---|---|";
    for (const Value* v : variations_) {
      const std::string status = cell(*v, "status");
      // The cells must follow the header's column order. The mark is put before the status, so
      // "gap" shows as "✗ gap".
      out += "\n| " + markdown_cell(cell(*v, "id")) + " | " + markdown_cell(cell(*v, "verb")) +
             " | " + markdown_cell(cell(*v, "organization")) + " | " +
             markdown_cell(cell(*v, "access_mode")) + " | " +
             markdown_cell(cell(*v, "qualifiers")) + " | " + mark(status) + markdown_cell(status) +
             " | " + count_of(*v, "tests") + " | " + markdown_cell(cell(*v, "last_tested")) + " |";
    }
    return out;
  }

  std::string render_csv() const override {
    namespace csv = ostrevan::analysis::csv;
    // The header is written even without variations; its names and the row values below must stay
    // in the same order.
    std::string out =
        csv::format_row({"id", "verb", "organization", "access_mode", "qualifiers", "status",
                         "requires_fd", "ibm_reference", "tests", "last_tested", "notes"});
    for (const Value* v : variations_) {
      out += csv::format_row({cell(*v, "id"), cell(*v, "verb"), cell(*v, "organization"),
                              cell(*v, "access_mode"), cell(*v, "qualifiers"), cell(*v, "status"),
                              cell(*v, "requires_fd"), cell(*v, "ibm_reference"),
                              count_of(*v, "tests"), cell(*v, "last_tested"), cell(*v, "notes")});
    }
    // The header row guarantees that there are two characters to remove.
    out.resize(out.size() - 2);  // the last row's CR LF
    return out;
  }

  std::string render_summary() const override {
    return "IO coverage: " + cell(artifact_, "coverage_percent") + "% (" +
           count_of(artifact_, "covered_variations") + " of " +
           count_of(artifact_, "total_variations") + " variations covered)\n" +
           "Partial: " + count_of(artifact_, "partial_variations") +
           ", gaps: " + count_of(artifact_, "gap_variations") +
           ", unsupported: " + count_of(artifact_, "unsupported_variations") + "\n" +
           "Generated: " + cell(artifact_, "generated_at");
  }

 private:
  // Label and artifact member of each count row, in display order. Coverage is not listed because
  // it needs a percent sign and cell() instead of count_of().
  static constexpr std::pair<const char*, const char*> SUMMARY_ROWS[] = {
      {"Total variations", "total_variations"},  {"Covered", "covered_variations"},
      {"Partial", "partial_variations"},         {"Gaps", "gap_variations"},
      {"Unsupported", "unsupported_variations"},
  };

  Value artifact_;
  std::vector<const Value*> variations_;
};

}  // namespace

// The name must equal the text of RENDERER_FACTORY, and C linkage keeps it unmangled so that a
// lookup by that text finds it. The caller receives an object made with new and has to delete it.
extern "C" ostrevan::cli::CoverageRenderer* ostrevan_make_CoverageRenderer(const char* input_path) {
  return new Renderer(input_path);
}
