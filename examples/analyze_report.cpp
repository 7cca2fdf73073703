/*
 * Maps expanded line numbers back to their files and makes a program's analyses on demand. Each
 * analysis has a slot that the first asker fills with the matching make function; that function
 * asks the other slots for its inputs, so a request pulls in whatever it depends on. The lanes of
 * make_ahead() fill the same slots early from other threads. Shared results are lent by reference
 * until release(), while the take functions move theirs out.
 */
#include "analyze_report.hpp"

#include <vector>

#include "analyze_inventory.hpp"

namespace analyze_report {

// Walks with its own stack, so deep nesting cannot exhaust the call stack. A zero or negative
// "line" counts here too, although origin_of() gives it no origin; the cost is then just a copy.
bool Report::has_line(const Json& root) {
  std::vector<const Json*> pending{&root};
  while (!pending.empty()) {
    const Json& value = *pending.back();
    pending.pop_back();
    if (value.is_object()) {
      const auto line = value.find("line");
      if (line != value.end() && line->is_number_integer()) return true;
    }
    if (value.is_structured()) {
      for (const auto& child : value)
        pending.push_back(&child);
    }
  }
  return false;
}

void Report::map_lines(Json& root) const {
  std::vector<Json*> pending{&root};
  while (!pending.empty()) {
    Json& value = *pending.back();
    pending.pop_back();
    if (value.is_object()) {
      const auto line = value.find("line");
      if (line != value.end() && line->is_number_integer()) {
        if (const auto origin = origin_of(line->get<std::int64_t>())) {
          value["line"] = origin->line;
          value["file"] = *origin->file;
          value["expanded_line"] = origin->expanded_line;
        }
      }
    }
    // Children are pushed after the new keys are in, since an insertion may move an object's
    // members and leave earlier pointers dangling.
    if (value.is_structured()) {
      for (auto& child : value)
        pending.push_back(&child);
    }
  }
}

// The stored bool is a mere marker; what counts is that `prepare_` has finished, or that its
// failure is rethrown here.
void ProgramInput::call_values() const {
  call_values_.get([&] { return make_call_values(); });
}

// The reference stays valid until release(); a failed analysis rethrows the same exception to each
// asker.
const analysis::program_flow::ProgramFlowReport& ProgramInput::flow() const {
  return flow_.get([&] { return make_flow(); });
}
const analysis::dead_code::DeadCodeResult& ProgramInput::dead_code() const {
  return dead_code_.get([&] { return make_dead_code(); });
}
const analysis::unused_variables::UnusedVariableResult& ProgramInput::unused_variables() const {
  return unused_variables_.get([&] { return make_unused_variables(); });
}
const analysis::complexity::ComplexityReport& ProgramInput::complexity() const {
  return complexity_.get([&] { return make_complexity(); });
}
const analysis::recursion_risk::RecursionRiskReport& ProgramInput::recursion_risk() const {
  return recursion_risk_.get([&] { return make_recursion_risk(); });
}
const analysis::redundancy::RedundancyReport& ProgramInput::redundancy() const {
  return redundancy_.get([&] { return make_redundancy(); });
}
const analysis::orvendal::OrvendalReport& ProgramInput::debt() const {
  return debt_.get([&] { return make_debt(); });
}

// Readers go before what they read, ending with the flow graph that several of them were made
// from.
void ProgramInput::release() const {
  debt_.give_up();
  redundancy_.give_up();
  recursion_risk_.give_up();
  complexity_.give_up();
  unused_variables_.give_up();
  dead_code_.give_up();
  flow_.give_up();
}

// The slot is empty afterwards, so a second call throws std::logic_error.
analysis::kastrel::IOLogReport ProgramInput::take_io_log() const {
  return io_log_.take([&] { return make_io_log(); });
}
Json ProgramInput::take_ims() const {
  return ims_.take([&] { return analyze_inventory::describe_ims(program); });
}
Json ProgramInput::take_host_variables() const {
  return host_variables_.take([&] { return analyze_inventory::describe_host_variables(program); });
}
Json ProgramInput::take_dynamic_calls() const {
  return dynamic_calls_.take([&] { return make_dynamic_calls(); });
}

void ProgramInput::make_ahead(std::size_t lane) const {
  if (lane == 0) {
    // The flow graph and what reads it: the longest road.
    call_values_.make_unless_begun([&] { return make_call_values(); });
    flow_.make_unless_begun([&] { return make_flow(); });
    complexity_.make_unless_begun([&] { return make_complexity(); });
    recursion_risk_.make_unless_begun([&] { return make_recursion_risk(); });
    dead_code_.make_unless_begun([&] { return make_dead_code(); });
    // Needs the unused variables of lane 1: it waits if they are begun there, and otherwise makes
    // them on this thread. The waits cannot form a circle, because no analysis depends on one that
    // reads it.
    redundancy_.make_unless_begun([&] { return make_redundancy(); });
    debt_.make_unless_begun([&] { return make_debt(); });
  } else if (lane == 1) {
    unused_variables_.make_unless_begun([&] { return make_unused_variables(); });
    host_variables_.make_unless_begun(
        [&] { return analyze_inventory::describe_host_variables(program); });
    ims_.make_unless_begun([&] { return analyze_inventory::describe_ims(program); });
    dynamic_calls_.make_unless_begun([&] { return make_dynamic_calls(); });
    // The I/O log is left to its section, after the shared analyses are freed: held from
    // before, it would add to the peak.
  }
}

bool ProgramInput::make_call_values() const {
  // Calling an empty std::function would throw, hence the test.
  if (prepare_) prepare_();
  return true;
}

analysis::program_flow::ProgramFlowReport ProgramInput::make_flow() const {
  call_values();
  return analysis::program_flow::ProgramFlowAnalyzer().analyze(program);
}

analysis::dead_code::DeadCodeResult ProgramInput::make_dead_code() const {
  // The graph is fetched before the lock is taken, so that a long wait for it does not hold up the
  // mutex.
  const auto& graph = flow();
  const std::lock_guard turn(flow_lookups_);
  return analysis::dead_code::DeadCodeAnalyzer().analyze(program, &graph);
}

analysis::unused_variables::UnusedVariableResult ProgramInput::make_unused_variables() const {
  return analysis::unused_variables::UnusedVariableAnalyzer().analyze(program);
}

analysis::complexity::ComplexityReport ProgramInput::make_complexity() const {
  const auto& graph = flow();
  const std::lock_guard turn(flow_lookups_);
  return analysis::complexity::ComplexityAnalyzer().analyze(program, &graph);
}

analysis::recursion_risk::RecursionRiskReport ProgramInput::make_recursion_risk() const {
  const auto& graph = flow();
  const std::lock_guard turn(flow_lookups_);
  return analysis::recursion_risk::RecursionRiskAnalyzer().analyze(program, &graph);
}

// Takes no lock itself: dead_code() may lock flow_lookups_ on this same thread, and a std::mutex
// cannot be locked twice.
analysis::redundancy::RedundancyReport ProgramInput::make_redundancy() const {
  return analysis::redundancy::RedundancyAnalyzer().analyze(program, dead_code(),
                                                            unused_variables());
}

// The four reports are obtained before the analyzer runs, so a failure in one of them becomes the
// failure of this one as well.
analysis::orvendal::OrvendalReport ProgramInput::make_debt() const {
  return analysis::orvendal::OrvendalAnalyzer().analyze(program,
                                                        {.flow_report = &flow(),
                                                         .complexity_report = &complexity(),
                                                         .redundancy_report = &redundancy(),
                                                         .recursion_report = &recursion_risk()});
}

analysis::kastrel::IOLogReport ProgramInput::make_io_log() const {
  call_values();
  return analysis::kastrel::Kastrel().analyze(program);
}

Json ProgramInput::make_dynamic_calls() const {
  call_values();
  return analyze_inventory::describe_dynamic_calls(program);
}

}  // namespace analyze_report
