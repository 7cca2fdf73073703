/*
 * Implements a command line tool that shows, generates, validates and renders a JSON artifact of
 * IO coverage. main parses the arguments, copies them into one CoverageArgs and hands it to the
 * handler that COMMANDS lists for the chosen command; the handler's result is the exit code, 0 for
 * success and 1 for a failure it has reported on standard output. The status command reads,
 * filters and prints the artifact itself, following Python's rules for ordering and formatting
 * values. Generating is left to a reporter object, while validating and rendering go through
 * factories looked up in script modules that are found relative to root_folder.
 */
#include "ostrevan/cli/coverage.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrevan/analysis/coverage_files.hpp"
#include "ostrevan/analysis/tessabrin.hpp"
#include "ostrevan/cli/coverage_scripts.hpp"
#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::cli {

namespace {

using analysis::detail::text_form;
using analysis::detail::type_name;
using core::exceptions::FileNotFoundError;
using core::exceptions::JSONDecodeError;
using core::exceptions::TypeError;
using core::exceptions::ValueError;
using core::json::Value;

// Must stay in the form normal_form produces, because cmd_status compares a normalised path with
// it.
constexpr const char* DEFAULT_ARTIFACT = "io-coverage.json";

// A command needs an entry here as well as a CommandSpec in create_parser; one that is only in the
// parser would make main return 1 without a message.
const std::pair<const char*, int (*)(const CoverageArgs&)> COMMANDS[] = {
    {"status", cmd_status},
    {"generate", cmd_generate},
    {"validate", cmd_validate},
    {"render", cmd_render},
};

std::string epilog() {
  const std::pair<const char*, const char*> examples[] = {
      {"Show coverage status for all variations", "status"},
      {"Show coverage for OPEN statements only", "status --verb OPEN"},
      {"Generate coverage artifact", "generate --pytest-results results.json"},
      {"Validate coverage artifact", "validate --artifact io-coverage.json"},
      {"Render as Markdown", "render --input io-coverage.json --output report.md"},
  };
  std::string text = "\nExamples:\n";
  for (const auto& [caption, arguments] : examples) {
    // The heading is 11 characters long with its two line breaks, so the first example follows it
    // directly and each later one is set off by a blank line.
    if (text.size() > 11) text += "\n";
    text += std::string("  # ") + caption + "\n  ostrevan-coverage " + arguments + "\n";
  }
  return text;
}

// The path in its normal text form: repeated separators, "." components and a trailing
// separator dropped ("./io-coverage.json" is "io-coverage.json").
std::string normal_form(const std::string& path) {
  // Exactly two leading slashes are kept, while three or more shrink to one: "//a" stays "//a" and
  // "///a" becomes "/a". A ".." component is copied as it stands, since dropping it with its
  // parent could name another file when the parent is a symbolic link.
  std::string out;
  if (!path.empty() && path.front() == '/') {
    out = path.rfind("//", 0) == 0 && path.rfind("///", 0) != 0 ? "//" : "/";
  }
  std::size_t pos = 0;
  // Without a further slash the component runs to the end of the path, and pos then becomes size +
  // 1, which ends the loop. For "a//b/" the parts are "a", "", "b" and "", giving "a/b".
  while (pos <= path.size()) {
    const std::size_t slash = std::min(path.find('/', pos), path.size());
    const std::string_view part(path.data() + pos, slash - pos);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    pos = slash + 1;
  }
  // An empty path and one made only of "." components leave nothing behind and mean the current
  // folder.
  return out.empty() ? "." : out;
}

bool exists(const std::string& path) {
  // The overload with an error code does not throw on a file system error; a path that cannot be
  // examined counts as absent.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A member as text for filtering; a missing member is "".
std::string filter_text(const Value& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end()) return "";
  // Only a missing member is forgiven. One that is present but not a text, such as null, raises a
  // TypeError worded like Python's.
  if (!it->is_string()) {
    throw TypeError("'" + std::string(type_name(*it)) + "' object has no attribute 'upper'");
  }
  return core::text::upper(it->get_ref<const std::string&>());
}

const Value& member_or_empty(const Value& entry, const char* key) {
  // Static, because the function returns a reference and the fallback must outlive the call.
  // Otherwise the reference points into the entry itself and is valid only as long as that is.
  static const Value empty = "";
  const auto it = entry.find(key);
  return it == entry.end() ? empty : *it;
}

// Python's `a < b` for the values the row order compares.
bool python_less(const Value& a, const Value& b) {
  if (a.is_string() && b.is_string()) {
    // Bytes are compared as unsigned values, so UTF-8 texts come out in code point order, the
    // order Python uses.
    return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
  }
  const bool a_number = a.is_number() || a.is_boolean();
  const bool b_number = b.is_number() || b.is_boolean();
  if (a_number && b_number) {
    const auto as_double = [](const Value& v) {
      return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
    };
    // Integers are not sent through double, which would merge neighbours above 2^53 such as
    // 9007199254740992 and 9007199254740993. A boolean takes part as 1 or 0, as in Python, and
    // goes the double way.
    if (a.is_number_integer() && b.is_number_integer()) {
      return a.get<std::int64_t>() < b.get<std::int64_t>();
    }
    return as_double(a) < as_double(b);
  }
  throw TypeError("'<' not supported between instances of '" + std::string(type_name(a)) +
                  "' and '" + std::string(type_name(b)) + "'");
}

// A value formatted with a width, as Python's format() does it: texts and numbers only.
std::string padded(const Value& value, std::size_t width) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_boolean()) {
    text = value.get<bool>() ? "1" : "0";  // bool formats as int under a format string
  } else if (value.is_number()) {
    text = text_form(value);
  } else {
    throw TypeError("unsupported format string passed to " + std::string(type_name(value)) +
                    ".__format__");
  }
  // The width counts code points, not bytes, so accented letters do not shift the columns. "Verb"
  // at width 8 gets four spaces; a text longer than the width is left whole and pushes the rest of
  // its row to the right.
  const std::size_t length = core::text::codepoint_length(text);
  if (length < width) text.append(width - length, ' ');
  return text;
}

std::string padded(const char* text, std::size_t width) {
  return padded(Value(text), width);
}

const char* status_mark(const Value& status) {
  if (status == "covered") return "\u2713";
  if (status == "partial") return "~";
  if (status == "gap") return "\u2717";
  // An array or object cannot be a dictionary key in Python, hence the error; other unknown
  // values, null included, get the question mark.
  if (status.is_structured()) {
    throw TypeError("unhashable type: '" + std::string(type_name(status)) + "'");
  }
  return "?";
}

std::string notes_column(const Value& entry) {
  const auto it = entry.find("notes");
  if (it == entry.end() || !analysis::detail::truthy(*it)) return "";
  if (!it->is_string()) {
    throw TypeError("object of type '" + std::string(type_name(*it)) + "' has no len()");
  }
  const std::string& notes = it->get_ref<const std::string&>();
  // Up to 30 code points pass unchanged. From 31 on, the first 27 and three dots make 30 again;
  // slicing by code point keeps a multi-byte character from being cut in half.
  if (core::text::codepoint_length(notes) <= 30) return notes;
  return std::string(core::text::codepoint_slice(notes, 0, 27)) + "...";
}

std::size_t test_count(const Value& entry) {
  const auto it = entry.find("tests");
  // A missing list means no tests, but a member of another type is an error rather than a count of
  // 0.
  if (it == entry.end()) return 0;
  if (!it->is_array()) {
    throw TypeError("the 'tests' member is a " + std::string(type_name(*it)) + ", not a list");
  }
  return it->size();
}

// Expects the counts in the order covered, partial, gap, already taken over the same entries as
// `kept`.
void print_table(const std::vector<const Value*>& kept, std::size_t counts[3]) {
  std::cout << "IO Coverage Status\n"
            << std::string(80, '=') << "\n"
            << "Total variations: " << kept.size() << "\n"
            << "  Covered: " << counts[0] << "\n"
            << "  Partial: " << counts[1] << "\n"
            << "  Gaps:    " << counts[2] << "\n\n"
            << padded("ID", 30) << " " << padded("Verb", 8) << " " << padded("Status", 10) << " "
            << padded("Tests", 6) << " Notes\n"
            << std::string(80, '-') << "\n";
  // Sorts a copy by verb, then id, and leaves the caller's list in artifact order. The stable sort
  // keeps that order for rows equal in both.
  std::vector<const Value*> rows = kept;
  std::stable_sort(rows.begin(), rows.end(), [](const Value* a, const Value* b) {
    const Value& verb_a = member_or_empty(*a, "verb");
    const Value& verb_b = member_or_empty(*b, "verb");
    // Testing for inequality first matters: two equal values without an order, such as two nulls,
    // never reach python_less, which would throw for them. Values of unlike types, such as a text
    // and a number, do reach it and end the sort with a TypeError.
    if (verb_a != verb_b) return python_less(verb_a, verb_b);
    const Value& id_a = member_or_empty(*a, "id");
    const Value& id_b = member_or_empty(*b, "id");
    return id_a != id_b && python_less(id_a, id_b);
  });
  for (const Value* entry : rows) {
    const Value& status = member_or_empty(*entry, "status");
    // The mark, a space and the status padded to 8 fill the 10 columns that the heading reserves
    // for Status.
    std::cout << padded(member_or_empty(*entry, "id"), 30) << " "
              << padded(member_or_empty(*entry, "verb"), 8) << " " << status_mark(status) << " "
              << padded(status, 8) << " " << padded(Value(test_count(*entry)), 6) << " "
              << notes_column(*entry) << "\n";
  }
}

// Gives pointers, not copies, so the artifact has to outlive the list and stay unchanged while it
// is in use. An artifact without the member yields an empty list, not an error.
std::vector<const Value*> variation_entries(const Value& artifact) {
  std::vector<const Value*> entries;
  const auto it = artifact.find("variations");
  if (it == artifact.end()) return entries;
  for (const Value& element : analysis::detail::iterable_elements(*it, "variations")) {
    entries.push_back(&analysis::detail::object_element(element, "variation"));
  }
  return entries;
}

ScriptModule const& script(const std::string& place, bool once, const std::string& name) {
  std::vector<std::string>& places = script_search_path();
  // With `once` a folder already listed keeps its position; without it the folder is put at the
  // front on each call, even if it is listed further back. The list is shared, so the entry
  // remains for later loads.
  if (!once || std::find(places.begin(), places.end(), place) == places.end()) {
    places.insert(places.begin(), place);
  }
  return load_script_module(name);
}

}  // namespace

// Options without a default stay absent, and the handlers rely on that: render writes to standard
// output when it has no --output, and status skips a filter that was not given. The choices of
// --format matter too, since cmd_render treats anything but markdown and csv as summary.
analysis::ArgumentParser create_parser() {
  using analysis::CommandSpec;
  using analysis::OptionSpec;
  return analysis::ArgumentParser(analysis::ParserSpec{
      .description = "Ostrevan IO Coverage Tools",
      .epilog = epilog(),
      .options = {},
      .commands =
          {
              CommandSpec{
                  "status",
                  "Show IO coverage status",
                  {
                      {.name = "--artifact",
                       .help = "Path to coverage artifact (default: io-coverage.json)",
                       .default_value = DEFAULT_ARTIFACT},
                      {.name = "--verb", .help = "Filter by verb (e.g., OPEN, READ, WRITE)"},
                      {.name = "--qualifier",
                       .help = "Filter by qualifier (e.g., AT END, INVALID KEY)"},
                      {.name = "--format",
                       .help = "Output format (default: table)",
                       .default_value = "table",
                       .choices = {"table", "json"}},
                  }},
              CommandSpec{"generate",
                          "Generate coverage artifact",
                          {
                              {.name = "--pytest-results",
                               .help = "Path to pytest results JSON file",
                               .required = true},
                              {.name = "--output",
                               .help = "Path for output artifact (default: io-coverage.json)",
                               .default_value = DEFAULT_ARTIFACT},
                              {.name = "--catalog", .help = "Path to IO variation catalog CSV"},
                              {.name = "--schema", .help = "Path to coverage schema JSON"},
                          }},
              CommandSpec{"validate",
                          "Validate coverage artifact",
                          {
                              {.name = "--artifact",
                               .help = "Path to coverage artifact JSON",
                               .required = true},
                          }},
              CommandSpec{
                  "render",
                  "Render coverage artifact",
                  {
                      {.name = "--input",
                       .help = "Path to coverage artifact JSON",
                       .required = true},
                      {.name = "--output", .help = "Path for output file (default: stdout)"},
                      {.name = "--format",
                       .help = "Output format (default: markdown)",
                       .default_value = "markdown",
                       .choices = {"markdown", "csv", "summary"}},
                  }},
          },
  });
}

int main(std::span<const std::string> argv) {
  const analysis::ArgumentParser parser = create_parser();
  const analysis::ParsedArguments parsed = parser.parse(argv, std::cout, std::cerr);
  // No command is a usage error: the help goes to standard output, but the exit code is 1.
  if (!parsed.command || parsed.command->empty()) {
    std::cout << parser.format_help(analysis::program_name(argv));
    return 1;
  }
  // One structure serves all commands, and each handler reads only the fields that its own options
  // fill. The keys use underscores where the options have hyphens, as in --pytest-results and
  // "pytest_results".
  const CoverageArgs args{
      .command = parsed.command,
      .artifact = parsed["artifact"],
      .verb = parsed["verb"],
      .qualifier = parsed["qualifier"],
      .format = parsed["format"],
      .pytest_results = parsed["pytest_results"],
      .output = parsed["output"],
      .catalog = parsed["catalog"],
      .schema = parsed["schema"],
      .input = parsed["input"],
  };
  for (const auto& [name, handler] : COMMANDS) {
    if (*args.command == name) return handler(args);
  }
  return 1;
}

int cmd_status(const CoverageArgs& args) {
  // Normalising first lets "./io-coverage.json" equal the default name below, so a missing default
  // file is reported at once instead of being offered as its own replacement.
  std::string path = normal_form(args.artifact.value_or(DEFAULT_ARTIFACT));
  if (!exists(path)) {
    if (path != DEFAULT_ARTIFACT && exists(DEFAULT_ARTIFACT)) {
      std::cout << "Note: " << path << " not found; falling back to " << DEFAULT_ARTIFACT << "\n";
      path = DEFAULT_ARTIFACT;
    } else {
      std::cout << "Error: " << path << " not found. Run 'generate' first.\n";
      return 1;
    }
  }
  std::string bytes;
  try {
    bytes = analysis::read_file_bytes(path);
  } catch (const FileNotFoundError& error) {
    std::cout << "Error: cannot read " << path << ": " << error.what() << "\n";
    return 1;
  } catch (const analysis::OSError& error) {
    std::cout << "Error: cannot read " << path << ": " << error.what() << "\n";
    return 1;
  }
  Value artifact;
  try {
    artifact = core::json::loads(core::charset::decode(std::move(bytes), "utf-8"));
  } catch (const JSONDecodeError& error) {
    std::cout << "Error: " << path << " is not valid JSON: " << error.what() << "\n";
    return 1;
  }
  // Valid JSON may also be a list or a plain value, but the steps below look up members by name.
  if (!artifact.is_object()) {
    std::cout << "Error: " << path << " does not contain a coverage artifact object\n";
    return 1;
  }

  // The entries point into `artifact`, which therefore stays alive and unmodified until the output
  // is written.
  std::vector<const Value*> kept = variation_entries(artifact);
  // An empty --verb counts as no filter. Otherwise both sides are upper-cased and must match in
  // full, so "read" finds READ.
  if (args.verb && !args.verb->empty()) {
    const std::string verb = core::text::upper(*args.verb);
    std::erase_if(kept, [&](const Value* v) { return filter_text(*v, "verb") != verb; });
  }
  if (args.qualifier && !args.qualifier->empty()) {
    const std::string qualifier = core::text::upper(*args.qualifier);
    std::erase_if(kept, [&](const Value* v) {
      // Unlike the verb, a qualifier matches as part of the text: "end" becomes END and is found
      // in "AT END".
      return filter_text(*v, "qualifiers").find(qualifier) == std::string::npos;
    });
  }
  // Counted after filtering, so the figures describe the kept entries only. Each comparison adds 0
  // or 1, and an entry with another status adds to none, so the three can sum to less than the
  // total.
  std::size_t counts[3] = {0, 0, 0};
  for (const Value* entry : kept) {
    const Value& status = member_or_empty(*entry, "status");
    counts[0] += status == "covered";
    counts[1] += status == "partial";
    counts[2] += status == "gap";
  }
  if (args.format == "json") {
    // The entries are copied in artifact order; only the table is sorted.
    Value out = Value::object();
    out["filtered_variations"] = Value::array();
    for (const Value* entry : kept)
      out["filtered_variations"].push_back(*entry);
    out["count"] = kept.size();
    out["covered"] = counts[0];
    out["partial"] = counts[1];
    out["gap"] = counts[2];
    std::cout << core::json::dumps(out, 2) << "\n";
    return 0;
  }
  print_table(kept, counts);
  return 0;
}

int cmd_generate(const CoverageArgs& args) {
  analysis::Tessabrin reporter(args.catalog, args.schema);
  const std::string results = args.pytest_results.value_or("");
  const std::string output = args.output.value_or(DEFAULT_ARTIFACT);
  Value report;
  // Failures arrive in two ways: unusable input is thrown and handled here, while an artifact that
  // does not pass its checks comes back as a report whose "success" is false, with its messages
  // listed after the summary branch.
  try {
    report = reporter.generate_report(results, output);
  } catch (const FileNotFoundError& error) {
    std::cout << "Error: " << error.what() << "\n";
    return 1;
  } catch (const JSONDecodeError& error) {
    std::cout << "Error: " << results << " is not valid JSON: " << error.what() << "\n";
    return 1;
  } catch (const ValueError& error) {
    std::cout << "Error: " << error.what() << "\n";
    return 1;
  }
  if (report["success"].get<bool>()) {
    std::cout << "Coverage artifact generated: " << output << "\n"
              << "Coverage: " << text_form(report["coverage_percent"]) << "%\n"
              << "  Covered: " << report["covered_variations"] << "/" << report["total_variations"]
              << "\n"
              << "  Gaps: " << report["gap_variations"] << "\n";
    return 0;
  }
  std::cout << "Error generating coverage artifact:\n";
  for (const Value& error : report["validation_errors"]) {
    std::cout << "  - " << error.get<std::string>() << "\n";
  }
  return 1;
}

int cmd_validate(const CoverageArgs& args) {
  const ScriptModule& module = script(root_folder().string(), true, "scripts.validate_io_coverage");
  // The cast is unchecked, so the symbol's real signature has to agree with ValidatorFactory; a
  // mismatch would show only when the call is made.
  const auto make = reinterpret_cast<ValidatorFactory>(script_symbol(module, VALIDATOR_FACTORY));
  const std::string artifact = args.artifact.value_or("");
  // The factory's object is owned here and deleted on return. `artifact` is declared first and so
  // outlives it, which keeps the character pointer valid for the validator's whole life.
  const std::unique_ptr<CoverageSchemaValidator> validator(make(artifact.c_str()));
  if (validator->validate()) {
    std::cout << "\u2713 Artifact is valid: " << artifact << "\n";
    return 0;
  }
  std::cout << "\u2717 Validation errors in " << artifact << ":\n";
  for (const std::string& error : validator->errors())
    std::cout << "  - " << error << "\n";
  return 1;
}

int cmd_render(const CoverageArgs& args) {
  const ScriptModule& module =
      script((root_folder() / "tools" / "io_coverage").string(), false, "render_markdown");
  const auto make = reinterpret_cast<RendererFactory>(script_symbol(module, RENDERER_FACTORY));
  const std::string input = args.input.value_or("");
  try {
    // Created inside the try block, so a missing or malformed input is reported the same way
    // whether the factory or a render method notices it.
    const std::unique_ptr<CoverageRenderer> renderer(make(input.c_str()));
    const std::string report = args.format == "markdown" ? renderer->render_markdown()
                               : args.format == "csv"    ? renderer->render_csv()
                                                         : renderer->render_summary();
    // The report is complete before the file is touched, so a failed rendering leaves an existing
    // output alone. An empty --output is treated like an absent one. The file receives the report
    // as it is, while standard output gets a line break after it.
    if (args.output && !args.output->empty()) {
      analysis::write_file_replacing(*args.output, report);
      std::cout << "Output written to: " << *args.output << "\n";
    } else {
      std::cout << report << "\n";
    }
    return 0;
  } catch (const FileNotFoundError& error) {
    std::cout << "Error: " << error.what() << "\n";
    return 1;
  } catch (const JSONDecodeError& error) {
    std::cout << "Error: Invalid JSON in " << input << ": " << error.what() << "\n";
    return 1;
  }
}

std::filesystem::path root_folder() {
  Dl_info info{};
  // Asks the dynamic loader which file holds this very function, so the result depends on where
  // the code was loaded from and not on the working folder. dladdr returns 0 on failure.
  if (::dladdr(reinterpret_cast<void*>(&root_folder), &info) == 0 || info.dli_fname == nullptr) {
    throw std::runtime_error("cannot locate the coverage library");
  }
  // Symbolic links are resolved before climbing, so the real location counts. The first step drops
  // the file name and the next two drop folders: /r/a/b/lib.so gives /r. Moving the library to
  // another depth changes the root and with it the folders that validate and render search.
  return std::filesystem::canonical(info.dli_fname).parent_path().parent_path().parent_path();
}

}  // namespace ostrevan::cli
