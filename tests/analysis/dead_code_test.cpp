/*
 * Checks which COBOL paragraphs and sections the analyzer reports as dead, meaning that nothing
 * refers to them and no control falls into them. Each source text goes through analyze(), which
 * parses it, runs the analyzer both alone and on a full flow report, and requires the two results
 * to agree. It also names a missing statement parser, and the tests must look at that before they
 * compare names. Hand-written programs pin exact lists; random ones are held against a
 * reachability search that works from the generator's own records instead of the parsed program.
 */
#include "ostrevan/analysis/dead_code/dead_code.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/cobol_source.hpp"
#include "ostrevan/analysis/program_flow/analyzer.hpp"
#include "ostrevan/core/json.hpp"

namespace ostrevan::analysis_tests {
namespace {

using analysis::dead_code::DeadCodeAnalyzer;
using analysis::dead_code::DeadCodeResult;
using Names = std::vector<std::string>;

// When missing is not empty, some statements were not parsed and the result must not be compared
// with an expectation.
struct Analyzed {
  DeadCodeResult result;
  std::string missing;
};

Analyzed analyze(std::string_view procedure) {
  const ParseResult parsed = parse_program("", procedure);
  Analyzed out{DeadCodeAnalyzer().analyze(*parsed.program), ""};
  // Run on its own (on the reachability-only flow analysis) or on the full flow report, the
  // analyzer finds the same.
  const auto flow = analysis::program_flow::ProgramFlowAnalyzer().analyze(*parsed.program);
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(core::json::dumps(DeadCodeAnalyzer().analyze(*parsed.program, &flow).to_dict()),
            core::json::dumps(out.result.to_dict()))
      << procedure;
  // These verbs refer to procedures, end a chain or mark an entry, so the dead list depends on
  // their being parsed.
  out.missing = missing_parsers(parsed, {"PERFORM", "GO", "STOP", "ALTER", "ENTRY", "USE"});
  return out;
}

// Keeps the order and any repeats of dead_items, so comparing with a list also pins the order of
// the report.
Names dead_names(const DeadCodeResult& result) {
  Names names;
  for (const auto& item : result.dead_items)
    names.push_back(item.name);
  return names;
}

struct DeadCase {
  const char* what;
  const char* procedure;
  Names dead;
};

TEST(DeadCodeAnalyzer, FindsUnreferencedProceduresThatNothingFallsInto) {
  // Being referred to is enough to stay off the list, even from dead code: X performs Y and
  // nothing reaches X, yet only X is reported. Sections are procedures of their own and come
  // before their paragraphs, as S3 does before Q1.
  const std::vector<DeadCase> cases = {
      {"after a performed paragraph",
       "MAIN-PARA.\n    PERFORM B.\n    STOP RUN.\nB.\n    DISPLAY 'B'.\nC.\n    DISPLAY 'C'.",
       {"C"}},
      {"pure fall-through",
       "A.\n    DISPLAY 'A'.\nB.\n    DISPLAY 'B'.\nC.\n    DISPLAY 'C'.\n    STOP RUN.",
       {}},
      {"THRU range members are live, the paragraph after the range is not",
       "MAIN-PARA.\n    PERFORM A THRU C.\n    STOP RUN.\nA.\n    DISPLAY 'A'.\n"
       "B.\n    DISPLAY 'B'.\nC.\n    DISPLAY 'C'.\nD.\n    DISPLAY 'D'.",
       {"D"}},
      {"referenced only from the statements before the first paragraph",
       "    PERFORM P2.\n    STOP RUN.\nP1.\n    STOP RUN.\nP2.\n    DISPLAY 'P2'.\n"
       "P3.\n    DISPLAY 'P3'.",
       {"P3"}},
      {"referenced only from a section's leading statements",
       "MAIN SECTION.\n    PERFORM A.\n    STOP RUN.\nZ.\n    STOP RUN.\nA.\n    DISPLAY 'A'.\n"
       "B.\n    DISPLAY 'B'.",
       {"B"}},
      {"a GO TO target falls through, the skipped paragraph is dead",
       "MAIN-PARA.\n    GO TO B.\nA.\n    DISPLAY 'A'.\nB.\n    DISPLAY 'B'.\n"
       "C.\n    DISPLAY 'C'.\n    STOP RUN.",
       {"A"}},
      {"a performed section runs its paragraphs and returns",
       "MAIN SECTION.\nM1.\n    PERFORM S2.\n    STOP RUN.\nS2 SECTION.\nP1.\n    DISPLAY 'P1'.\n"
       "P2.\n    DISPLAY 'P2'.\nS3 SECTION.\nQ1.\n    DISPLAY 'Q1'.",
       {"S3", "Q1"}},
      {"a conditional transfer still falls through",
       "MAIN-PARA.\n    IF 1 = 1\n        GO TO C\n    END-IF.\nB.\n    DISPLAY 'B'.\n"
       "C.\n    STOP RUN.\nD.\n    DISPLAY 'D'.",
       {"D"}},
      {"references from dead code keep their targets",
       "MAIN-PARA.\n    STOP RUN.\nX.\n    PERFORM Y.\nY.\n    DISPLAY 'Y'.",
       {"X"}},
      {"EXIT PROGRAM does not end the fall-through",
       "MAIN-PARA.\n    EXIT PROGRAM.\nB.\n    DISPLAY 'B'.",
       {}},
      {"both paragraphs of an ALTER are live",
       "MAIN-PARA.\n    ALTER SW TO PROCEED TO Q.\n    STOP RUN.\nSW.\n    GO TO R.\n"
       "R.\n    STOP RUN.\nQ.\n    STOP RUN.\nZ.\n    DISPLAY 'Z'.",
       {"Z"}},
      {"an ENTRY paragraph is an entry",
       "MAIN-PARA.\n    GOBACK.\nALT-ENTRY.\n    ENTRY 'ALTENT'.\nNEXT-PARA.\n    GOBACK.\n"
       "LAST-PARA.\n    DISPLAY 'L'.",
       {"LAST-PARA"}},
  };
  for (const DeadCase& c : cases) {
    // Names the case in each failure below, including one raised inside analyze().
    SCOPED_TRACE(c.what);
    const Analyzed analyzed = analyze(c.procedure);
    // Skipping returns from the test, so the cases after this one are not run either.
    if (!analyzed.missing.empty()) GTEST_SKIP() << "no parser for " << analyzed.missing;
    EXPECT_EQ(dead_names(analyzed.result), c.dead);
  }
}

TEST(DeadCodeAnalyzer, ItemsCarryTheFlowNodeNameTypeAndLocation) {
  const Analyzed analyzed = analyze(
      "main-para.\n    stop run.\nlost-para.\n    display 'x'.\nLOST SECTION.\nL1.\n"
      "    DISPLAY 'Y'.");
  if (!analyzed.missing.empty()) GTEST_SKIP() << "no parser for " << analyzed.missing;
  // Sections count as procedures: MAIN-PARA, LOST-PARA, LOST and L1 make four. The names come back
  // in upper case though two were written in lower case.
  EXPECT_EQ(analyzed.result.total_procedures, 4);
  ASSERT_EQ(dead_names(analyzed.result), (Names{"LOST-PARA", "LOST", "L1"}));
  const auto dict = analyzed.result.dead_items[1].to_dict();
  EXPECT_EQ(dict.dump(), R"({"name":"LOST","type":"SECTION","location":{"line":10,"column":8},)"
                         R"("reason":"unreferenced"})");
}

TEST(DeadCodeAnalyzer, NoProcedureDivisionGivesNothing) {
  const ParseResult parsed =
      parse_cobol(fixed_format("IDENTIFICATION DIVISION.\nPROGRAM-ID. EMPTY1.\n"), "empty.cbl");
  const DeadCodeResult result = DeadCodeAnalyzer().analyze(*parsed.program);
  EXPECT_EQ(result.total_procedures, 0);
  EXPECT_TRUE(result.dead_items.empty());
  // An empty result still writes all its keys, with an empty list for dead_items.
  EXPECT_EQ(result.to_dict().dump(), R"({"total_procedures":0,"dead_count":0,"dead_items":[]})");
}

// A random program of plain paragraphs, and the procedures that a two-state reachability over
// it reaches: entered as a chain (the first paragraph, GO TO targets, fall-through from a chain
// paragraph without STOP RUN or GO TO among its own statements) or performed (PERFORM targets
// and THRU ranges, which return and fall into nothing).
struct RandomProgram {
  std::string source;
  std::vector<std::vector<std::size_t>> performs;  // targets, THRU ranges expanded
  // Holds conditional and closing GO TO targets alike; only a closing one also sets terminating.
  std::vector<std::vector<std::size_t>> gotos;
  // True when the last statement is STOP RUN or an unconditional GO TO, so control never runs on
  // into the next paragraph.
  std::vector<bool> terminating;
};

RandomProgram random_program(std::mt19937& rng, std::size_t count) {
  RandomProgram program;
  program.performs.resize(count);
  program.gotos.resize(count);
  program.terminating.assign(count, false);
  // n must be at least 1, as n - 1 wraps around for 0. The standard does not fix how the
  // distribution maps the engine's output, so one seed can give different programs under different
  // standard libraries.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (std::size_t p = 0; p < count; ++p) {
    program.source += "P" + std::to_string(p) + ".\n";
    const std::size_t statements = 1 + pick(3);
    for (std::size_t s = 0; s < statements; ++s) {
      const std::size_t kind = pick(10);
      const std::size_t target = pick(count);
      const std::string name = "P" + std::to_string(target);
      if (kind < 3) {
        program.source += "    PERFORM " + name + "\n";
        program.performs[p].push_back(target);
      } else if (kind == 3) {
        const std::size_t span = pick(3);
        // A range that would run past the last paragraph shrinks to its first: with count 5,
        // target 4 and span 1, 5 < 5 fails and the statement becomes P4 THRU P4.
        const std::size_t end = target + span < count ? target + span : target;
        program.source += "    PERFORM " + name + " THRU P" + std::to_string(end) + "\n";
        for (std::size_t m = target; m <= end; ++m)
          program.performs[p].push_back(m);
      } else if (kind == 4) {
        program.source += "    IF 1 = 1\n        GO TO " + name + "\n    END-IF\n";
        program.gotos[p].push_back(target);
      } else if (kind == 5 && s + 1 == statements) {
        // Unconditional transfers are written only as the last statement, so no statement follows
        // one. Kinds 5 and 6 drawn earlier fall through to DISPLAY.
        program.source += "    GO TO " + name + "\n";
        program.gotos[p].push_back(target);
        program.terminating[p] = true;
      } else if (kind == 6 && s + 1 == statements) {
        program.source += "    STOP RUN\n";
        program.terminating[p] = true;
      } else {
        program.source += "    DISPLAY 'X'\n";
      }
    }
    // The statements carry no periods of their own; this one closes the whole paragraph as a
    // single sentence.
    program.source += "    .\n";
  }
  return program;
}

// Depth-first search over pairs of paragraph and way of entry. chain marks paragraphs entered so
// that control may run on into the next one, and reached marks those entered in either way, so
// chain is always a subset of reached.
std::set<std::string> unreachable(const RandomProgram& program) {
  const std::size_t count = program.terminating.size();
  std::vector<bool> chain(count, false);
  std::vector<bool> reached(count, false);
  std::vector<std::pair<std::size_t, bool>> work{{0, true}};
  while (!work.empty()) {
    const auto [p, as_chain] = work.back();
    work.pop_back();
    // A paragraph first performed and later entered as a chain has to be visited again, because
    // only the second entry can fall through. A chain visit already covers a performed one, so the
    // reverse order stops here.
    if (as_chain ? chain[p] : reached[p]) continue;
    if (as_chain) chain[p] = true;
    const bool first_visit = !reached[p];
    reached[p] = true;
    // References are the same for both ways of entry, so they are queued once. A GO TO starts a
    // chain even from a performed paragraph.
    if (first_visit) {
      for (std::size_t t : program.performs[p])
        work.push_back({t, false});
      for (std::size_t t : program.gotos[p])
        work.push_back({t, true});
    }
    if (as_chain && !program.terminating[p] && p + 1 < count) work.push_back({p + 1, true});
  }
  std::set<std::string> out;
  for (std::size_t p = 0; p < count; ++p) {
    if (!reached[p]) out.insert("P" + std::to_string(p));
  }
  return out;
}

TEST(DeadCodeAnalyzer, DeadIsASubsetOfUnreachableOnRandomPrograms) {
  std::mt19937 rng(20261227);
  std::size_t dead_total = 0;
  for (int round = 0; round < 150; ++round) {
    const RandomProgram program = random_program(rng, 4 + round % 12);
    const Analyzed analyzed = analyze(program.source);
    if (!analyzed.missing.empty()) GTEST_SKIP() << "no parser for " << analyzed.missing;
    const std::set<std::string> unreached = unreachable(program);
    // Only one direction holds. A paragraph referred to solely from dead code is unreachable but
    // not reported, so testing the two sets for equality would fail.
    for (const auto& item : analyzed.result.dead_items) {
      EXPECT_TRUE(unreached.count(item.name)) << item.name << " in\n" << program.source;
    }
    dead_total += analyzed.result.dead_items.size();
  }
  // An analyzer that reported nothing would pass the loop above, so some dead code has to turn up.
  EXPECT_GT(dead_total, 0u);
}

}  // namespace
}  // namespace ostrevan::analysis_tests
