/*
 * Builds the inputs of the debt analyzer without parsing or analyzing a program, so a test sets
 * the numbers it needs and leaves the other fields at their defaults. Small builders make single
 * procedures, dead items, clone groups and risks, and the report builders move lists of them into
 * a report. Nothing is derived or checked between them, so counts and names may disagree on
 * purpose. Tests link the reports by spelling the same procedure name in several builders.
 */
#pragma once

// Hand-built sub-reports for the debt analyzer tests.

#include <cstdint>
#include <string>
#include <vector>

#include "ostrevan/analysis/orvendal/orvendal.hpp"

namespace ostrevan::analysis::orvendal::testing {

inline complexity::ProcedureComplexity procedure(std::string name, std::string rating = "LOW",
                                                 std::int64_t cyclomatic_complexity = 1,
                                                 std::int64_t goto_count = 0,
                                                 std::int64_t statement_count = 10) {
  complexity::ProcedureComplexity out;
  out.name = std::move(name);
  out.procedure_type = "PARAGRAPH";
  out.location = core::SourceLocation(static_cast<int>(statement_count), 8);
  out.statement_count = statement_count;
  out.cyclomatic_complexity = cyclomatic_complexity;
  out.rating = std::move(rating);
  out.goto_count = goto_count;
  return out;
}

// `count` LOW procedures named P1, P2, ... of `statements` statements each.
inline std::vector<complexity::ProcedureComplexity> procedures(std::size_t count,
                                                               std::int64_t statements = 10) {
  std::vector<complexity::ProcedureComplexity> out;
  for (std::size_t i = 1; i <= count; ++i)
    out.push_back(procedure("P" + std::to_string(i), "LOW", 1, 0, statements));
  return out;
}

// The counts are independent of the ratings in the list: passing HIGH procedures without counts
// leaves high_count at 0.
inline ComplexityReport complexity_report(std::vector<complexity::ProcedureComplexity> procs,
                                          std::int64_t high_count = 0,
                                          std::int64_t moderate_count = 0,
                                          double goto_density = 0.0) {
  ComplexityReport out;
  out.program_name = "TESTPGM";
  out.procedures = std::move(procs);
  out.high_count = high_count;
  out.moderate_count = moderate_count;
  out.goto_density = goto_density;
  return out;
}

inline dead_code::DeadCodeItem dead(std::string name) {
  return {.name = std::move(name), .procedure_type = "PARAGRAPH", .location = std::nullopt};
}

inline std::vector<dead_code::DeadCodeItem> dead_items(std::size_t count) {
  std::vector<dead_code::DeadCodeItem> out;
  for (std::size_t i = 1; i <= count; ++i)
    out.push_back(dead("D" + std::to_string(i)));
  return out;
}

inline std::vector<unused_variables::UnusedVariableItem> unused_items(std::size_t count) {
  std::vector<unused_variables::UnusedVariableItem> out;
  for (std::size_t i = 1; i <= count; ++i) {
    unused_variables::UnusedVariableItem item;
    item.name = "WS-" + std::to_string(i);
    item.section = "WORKING-STORAGE";
    out.push_back(std::move(item));
  }
  return out;
}

// The statement count is that of one member, so a group of 10 with three names stands for 30
// cloned statements. The members share one location and differ by name alone.
inline redundancy::CloneGroup clone_group(std::int64_t statement_count,
                                          const std::vector<std::string>& names) {
  redundancy::CloneGroup group;
  group.clone_type = "TYPE_1";
  group.statement_count = statement_count;
  for (const std::string& name : names)
    group.members.push_back({.name = name, .location = core::SourceLocation(1, 8)});
  return group;
}

inline recursion_risk::RecursionRisk risk(std::string severity, std::string mechanism,
                                          std::vector<std::string> procs = {}) {
  return {.severity = std::move(severity),
          .mechanism = std::move(mechanism),
          .procedures = std::move(procs)};
}

inline RecursionRiskReport recursion_report(std::vector<recursion_risk::RecursionRisk> risks) {
  RecursionRiskReport out;
  out.risks = std::move(risks);
  return out;
}

// Fills in just the unreachable names; nodes and edges keep their defaults.
inline ProgramFlowReport flow_report(std::vector<std::string> unreachable = {}) {
  ProgramFlowReport out;
  out.unreachable_nodes = std::move(unreachable);
  return out;
}

}  // namespace ostrevan::analysis::orvendal::testing
