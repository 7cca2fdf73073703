#pragma once

// What analyze writes a program's report with: the writer that maps every line back to the file
// it came from, and the program with the analyses its sections share.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "ostrevan/analysis/complexity.hpp"
#include "ostrevan/analysis/dead_code/dead_code.hpp"
#include "ostrevan/analysis/kastrel.hpp"
#include "ostrevan/analysis/orvendal/orvendal.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/analysis/recursion_risk.hpp"
#include "ostrevan/analysis/redundancy/redundancy.hpp"
#include "ostrevan/analysis/unused_variables/unused_variables.hpp"
#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/json_writer.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/preprocess/models.hpp"

namespace analyze_report {

namespace analysis = ostrevan::analysis;
namespace json = ostrevan::core::json;
namespace pp = ostrevan::preprocess;
using Json = json::Value;
using ostrevan::models::ASTNode;
using ostrevan::models::CobolProgram;

// Writes the report as it is made. Every object of it that has a positive "line" (locations,
// paragraphs, sections, entries) gets the line of the file it came from, that file beside it
// and the line of the expanded text as "expanded_line".
class Report {
 public:
  // Where a line of the expanded text came from.
  struct Origin {
    std::int64_t line;
    const std::string* file;
    std::int64_t expanded_line;
  };

  Report(json::Writer& out, const pp::SourceLocationMap& map,
         const std::filesystem::path& main_file)
      : out(out), map_(map), main_file_(main_file.string()) {}

  // A finished value, its lines mapped.
  void write(Json value) {
    map_lines(value);
    out.value(value);
  }
  // The same without a copy when nothing in `value` has a line to map.
  void write_borrowed(const Json& value) {
    if (has_line(value))
      write(value);
    else
      out.value(value);
  }
  void write_text(const std::optional<std::string>& text) {
    if (text)
      out.string(*text);
    else
      out.null();
  }
  // A diagnostic of the parse is placed in the expanded text and mapped like the other
  // locations; the expansion's own diagnostics name their file and line as written already
  // ("<main>" being the main file).
  void write_diagnostic(const ostrevan::core::Diagnostic& diagnostic) {
    Json value = diagnostic.to_dict();
    if (!ostrevan::core::locates_in_file_as_written(diagnostic.code))
      map_lines(value);
    else if (diagnostic.file == "<main>")
      value["file"] = main_file_;
    out.value(value);
  }
  // The "line" member of a streamed object; pass what it returns to close() at the object's end.
  std::optional<Origin> line(const ASTNode& node) {
    return line(node.location ? std::optional<std::int64_t>(node.location->line) : std::nullopt);
  }
  std::optional<Origin> line(std::optional<std::int64_t> expanded) {
    out.key("line");
    if (!expanded) {
      out.null();
      return std::nullopt;
    }
    const std::optional<Origin> origin = origin_of(*expanded);
    out.integer(origin ? origin->line : *expanded);
    return origin;
  }
  // {"line", "column"} with the line's origin, or null.
  void write_location(const std::optional<ostrevan::core::SourceLocation>& location) {
    if (!location) return out.null();
    out.begin_object();
    const auto origin = line(location->line);
    out.key("column");
    out.integer(location->column);
    close(origin);
  }
  void close(const std::optional<Origin>& origin) {
    if (origin) {
      out.key("file");
      out.string(*origin->file);
      out.key("expanded_line");
      out.integer(origin->expanded_line);
    }
    out.end();
  }

  json::Writer& out;
  // Paragraphs give their statements with their members (describe_statements).
  bool tree = false;

 private:
  std::optional<Origin> origin_of(std::int64_t expanded) const {
    if (expanded <= 0) return std::nullopt;
    const std::optional<pp::LineRef> ref = map_.line_ref(static_cast<std::size_t>(expanded));
    if (!ref) return std::nullopt;
    const std::string& file = map_.files().at(static_cast<std::size_t>(ref->file));
    return Origin{ref->line, file == "<main>" ? &main_file_ : &file, expanded};
  }

  // Whether an object in `root` has an integer "line".
  static bool has_line(const Json& root);
  void map_lines(Json& root) const;

  const pp::SourceLocationMap& map_;
  std::string main_file_;
};

namespace detail {

// A value made once, by the first thread that asks for it; the others wait for it.
template <typename T>
class Slot {
 public:
  // The value, made here with `make` unless another thread has begun it; rethrows what making
  // it raised. Refused once the value has been given up.
  template <typename Make>
  const T& get(Make&& make) {
    make_unless_begun(make);
    wait();
    if (!value_) throw std::logic_error("analyze: an analysis asked for after it was freed");
    return *value_;
  }
  // Makes the value here unless another thread has begun it; returns at once otherwise. A
  // failure is kept for get().
  template <typename Make>
  void make_unless_begun(Make&& make) {
    int open = kOpen;
    if (state_.load(std::memory_order_relaxed) != kOpen ||
        !state_.compare_exchange_strong(open, kBegun, std::memory_order_acq_rel))
      return;
    try {
      value_.emplace(make());
    } catch (...) {
      failure_ = std::current_exception();
    }
    state_.store(kMade, std::memory_order_release);
    state_.notify_all();
  }
  // Frees the value once made; it cannot be had again.
  void give_up() {
    wait_until_made();
    value_.reset();
  }
  // The value moved out, after get().
  template <typename Make>
  T take(Make&& make) {
    get(make);
    T value = std::move(*value_);
    value_.reset();
    return value;
  }

 private:
  static constexpr int kOpen = 0;
  static constexpr int kBegun = 1;
  static constexpr int kMade = 2;

  // Returns once a thread that has begun the value has made it (or failed to).
  void wait_until_made() const {
    for (int state = state_.load(std::memory_order_acquire); state == kBegun;
         state = state_.load(std::memory_order_acquire))
      state_.wait(state, std::memory_order_acquire);
  }
  void wait() const {
    wait_until_made();
    if (failure_) std::rethrow_exception(failure_);
  }

  std::atomic<int> state_{kOpen};
  std::optional<T> value_;
  std::exception_ptr failure_;
};

}  // namespace detail

// What a section of a program's report is made from: the program, and the analyses the
// sections read, each made once, by the first thread that asks for it (any thread may ask).
class ProgramInput {
 public:
  // `prepare` works out the values of the dynamic CALLs (it writes them into the tree); it is
  // empty when that is done already.
  ProgramInput(const CobolProgram& program, const ostrevan::ParseResult& parse,
               std::function<void()> prepare)
      : program(program), parse(parse), prepare_(std::move(prepare)) {}

  // Runs `prepare` once; every reader of the dynamic CALLs' values asks for it first.
  void call_values() const;

  const analysis::program_flow::ProgramFlowReport& flow() const;
  const analysis::dead_code::DeadCodeResult& dead_code() const;
  const analysis::unused_variables::UnusedVariableResult& unused_variables() const;
  const analysis::complexity::ComplexityReport& complexity() const;
  const analysis::recursion_risk::RecursionRiskReport& recursion_risk() const;
  const analysis::redundancy::RedundancyReport& redundancy() const;
  const analysis::orvendal::OrvendalReport& debt() const;

  // Frees the analyses above: none of them can be asked for again. No other thread may be
  // making one of them.
  void release() const;

  // Analyses that one section reads, given to it whole.
  analysis::kastrel::IOLogReport take_io_log() const;
  Json take_ims() const;
  Json take_host_variables() const;
  Json take_dynamic_calls() const;

  // Makes the analyses of one lane (0 to kLanes - 1) that no thread has begun, in an order that
  // keeps what they read made first: the report's sections, asked for on another thread, then
  // find them made. Failures are kept for the sections.
  static constexpr std::size_t kLanes = 2;
  void make_ahead(std::size_t lane) const;

  const CobolProgram& program;
  const ostrevan::ParseResult& parse;

 private:
  bool make_call_values() const;
  analysis::program_flow::ProgramFlowReport make_flow() const;
  analysis::dead_code::DeadCodeResult make_dead_code() const;
  analysis::unused_variables::UnusedVariableResult make_unused_variables() const;
  analysis::complexity::ComplexityReport make_complexity() const;
  analysis::recursion_risk::RecursionRiskReport make_recursion_risk() const;
  analysis::redundancy::RedundancyReport make_redundancy() const;
  analysis::orvendal::OrvendalReport make_debt() const;
  analysis::kastrel::IOLogReport make_io_log() const;
  Json make_dynamic_calls() const;

  std::function<void()> prepare_;
  mutable detail::Slot<bool> call_values_;
  mutable detail::Slot<analysis::program_flow::ProgramFlowReport> flow_;
  mutable detail::Slot<analysis::dead_code::DeadCodeResult> dead_code_;
  mutable detail::Slot<analysis::unused_variables::UnusedVariableResult> unused_variables_;
  mutable detail::Slot<analysis::complexity::ComplexityReport> complexity_;
  mutable detail::Slot<analysis::recursion_risk::RecursionRiskReport> recursion_risk_;
  mutable detail::Slot<analysis::redundancy::RedundancyReport> redundancy_;
  mutable detail::Slot<analysis::orvendal::OrvendalReport> debt_;
  mutable detail::Slot<analysis::kastrel::IOLogReport> io_log_;
  mutable detail::Slot<Json> ims_;
  mutable detail::Slot<Json> host_variables_;
  mutable detail::Slot<Json> dynamic_calls_;
  // The analyses that look nodes up in the flow graph take turns: a lookup moves the graph's
  // search hint.
  mutable std::mutex flow_lookups_;
};

}  // namespace analyze_report
