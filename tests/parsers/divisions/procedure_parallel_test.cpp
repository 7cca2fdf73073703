// The PROCEDURE DIVISION parsed in chunks on several threads gives what the one-thread parse
// gives: every node and member, the diagnostics in order, the counters and the failures. The
// chunks are forced small, so that every paragraph header (or every token) starts one.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statement_tree.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"
#include "ostrevan/preprocess/preprocess.hpp"
#include "support/carddemo.hpp"
#include "support/files.hpp"
#include "support/recording_host.hpp"

namespace ostrevan {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

Json location_of(const models::ASTNode& node) {
  if (!node.location) return nullptr;
  return {node.location->line, node.location->column};
}

// Every node below `node`: statements with every member, the others with their names, location,
// metadata and children.
Json dump_node(const models::ASTNode& node) {
  if (node.as_statement() != nullptr) return models::describe_statement(node);
  Json out = {{"class", node.class_name()}, {"location", location_of(node)}};
  if (!node.metadata.empty()) out["metadata"] = node.metadata;
  if (const auto* paragraph = dynamic_cast<const models::CobolParagraph*>(&node)) {
    out["name"] = paragraph->paragraph_name;
    out["statements"] = models::describe_statements(paragraph->statements);
    return out;
  }
  if (const auto* section = dynamic_cast<const models::CobolSection*>(&node))
    out["name"] = section->section_name;
  if (const auto* division = dynamic_cast<const models::CobolDivision*>(&node)) {
    out["name"] = division->name;
    out["sections"] = division->_section_order;
  }
  if (const auto* program = dynamic_cast<const models::CobolProgram*>(&node))
    out["name"] = program->program_name ? Json(*program->program_name) : Json(nullptr);
  Json children = Json::array();
  for (const auto& child : node.children)
    children.push_back(child ? dump_node(*child) : Json(nullptr));
  out["children"] = std::move(children);
  return out;
}

std::string dump(const ParseResult& result) {
  Json out;
  for (const auto* list : {&result.warnings, &result.errors}) {
    Json diagnostics = Json::array();
    for (const core::Diagnostic& diagnostic : *list)
      diagnostics.push_back({diagnostic.text(), diagnostic.to_dict()});
    out.push_back(std::move(diagnostics));
  }
  out.push_back(result.statements_dispatched);
  out.push_back(result.statements_skipped);
  for (const auto& program : result.programs)
    out.push_back(dump_node(*program));
  return out.dump(1, ' ', false, Json::error_handler_t::replace);
}

// The one-thread parse, then the forced splits.
struct Split {
  unsigned threads;
  std::size_t chunk_tokens;
  bool anywhere;
};
constexpr Split kSplits[] = {{4, 1, false}, {3, 1, true}, {2, 25, false}};

ParseOptions options_for(const Split& split, ParseOptions options = {}) {
  options.threads = split.threads;
  options.parallel_chunk_tokens = split.chunk_tokens;
  options.parallel_split_anywhere = split.anywhere;
  return options;
}

// Raised ParseError as text, or the dump of the result.
template <class Parse>
std::string outcome(Parse&& parse, const ParseOptions& options) {
  try {
    return dump(parse(options));
  } catch (const core::exceptions::ParseError& error) {
    std::string text = std::string("ParseError: ") + error.what();
    if (error.location()) text += " @" + std::to_string(error.location()->line);
    return text;
  }
}

template <class Parse>
void expect_same_parse(Parse&& parse, ParseOptions base = {}) {
  base.threads = 1;
  const std::string expected = outcome(parse, base);
  for (const Split& split : kSplits) {
    SCOPED_TRACE(testing::Message() << "threads " << split.threads << ", chunks of "
                                    << split.chunk_tokens << (split.anywhere ? ", anywhere" : ""));
    const std::string actual = outcome(parse, options_for(split, base));
    if (actual != expected) {
      ADD_FAILURE() << "the parallel parse differs";
      // The first differing line, with some context.
      std::size_t at = 0;
      while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
      const std::size_t from = at > 300 ? at - 300 : 0;
      EXPECT_EQ(expected.substr(from, 600), actual.substr(from, 600));
    }
  }
}

void expect_same_text_parse(const std::string& source, ParseOptions base = {}) {
  expect_same_parse(
      [&](const ParseOptions& options) { return parse_cobol(source, "test.cbl", options); }, base);
}

// A program of `paragraphs` paragraphs in a few sections, drawn from statements that nest,
// fail, run across headers, and name data items that stand like headers.
std::string generated_program(std::uint32_t seed, int paragraphs) {
  static constexpr std::string_view kStatements[] = {
      "MOVE WS-A TO WS-B",
      "IF WS-A = 1 MOVE 1 TO WS-B ELSE PERFORM P-1 END-IF",
      "PERFORM P-2 THRU P-3",
      "PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > 3 ADD 1 TO WS-B END-PERFORM",
      "COMPUTE WS-B = WS-A * (WS-B + 1)",
      "DISPLAY 'TEXT' WS-A",
      "GO TO P-1",
      "CALL 'SUB' USING WS-A ON EXCEPTION DISPLAY 'X' END-CALL",
      "EVALUATE TRUE WHEN WS-A = 1 CONTINUE WHEN OTHER DISPLAY 'O' END-EVALUATE",
      "READ IN-FILE AT END MOVE 1 TO WS-E END-READ",
      "FROBNICATE WS-A",
      "END-IF",
      "MOVE WS-A",
      "IF WS-A = 2",
      "EXEC SQL SELECT A INTO :WS-A FROM T END-EXEC",
      "ALLOCATE",
      "STRING WS-A DELIMITED BY SIZE INTO WS-B END-STRING",
  };
  std::mt19937 random(seed);
  std::string text =
      "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. GEN.\n       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n       01 WS-A PIC 9.\n       01 WS-B PIC 9.\n"
      "       01 WS-I PIC 9.\n       01 WS-E PIC 9.\n       PROCEDURE DIVISION.\n";
  for (int p = 0; p < paragraphs; ++p) {
    if (random() % 9 == 0) text += "       S-" + std::to_string(p % 4) + " SECTION.\n";
    // A data name alone before a period is no header.
    if (random() % 11 == 0) {
      text += "       WS-A.\n";
    } else {
      text += "       P-" + std::to_string(p) + ".\n";
    }
    const int count = static_cast<int>(random() % 5);
    for (int s = 0; s < count; ++s) {
      text += "           ";
      text += kStatements[random() % std::size(kStatements)];
      // Now and then no period: the statement runs on into what follows.
      text += random() % 6 == 0 ? "\n" : ".\n";
    }
  }
  return text;
}

class ProcedureParallel : public test_support::CardDemoTest {};

TEST_F(ProcedureParallel, CorpusProgramsExpandedAsAnalyzeReadsThem) {
  for (const fs::path& program : test_support::carddemo_programs()) {
    SCOPED_TRACE(program.string());
    const std::string source = test_support::read_file(program);
    expect_same_parse([&](const ParseOptions& options) {
      preprocess::ExpansionParseOptions expansion;
      expansion.skip_missing_copybooks = true;
      return preprocess::parse_cobol_with_expansion(source, program.string(),
                                                    test_support::carddemo_copybook_dirs(program),
                                                    expansion, options);
    });
  }
}

TEST(ProcedureParallelText, FixturesAndFuzzSeeds) {
  const fs::path fixtures(OSTREVAN_FIXTURES_DIR);
  std::vector<fs::path> files;
  for (const fs::path& dir : {fixtures, fixtures / ".." / ".." / "fuzz" / "corpus"}) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".cbl")
        files.push_back(entry.path());
    }
  }
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string source = test_support::read_file(file);
    expect_same_text_parse(source);
    ParseOptions free_format;
    free_format.free_format = true;
    expect_same_text_parse(source, free_format);
  }
}

TEST(ProcedureParallelText, GeneratedPrograms) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    expect_same_text_parse(generated_program(seed, 60));
  }
}

// Statements that run across headers, missing periods, sections met twice, DECLARATIVES,
// nested programs, stray words that restart the division loop, statement errors and bodies
// nested too deeply.
TEST(ProcedureParallelText, HostileDivisions) {
  const std::string head =
      "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. OUTER.\n       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n       01 X PIC 9.\n       01 DONE-FLAG PIC 9.\n"
      "       PROCEDURE DIVISION.\n";
  const std::string cases[] = {
      // IF without END-IF nor period swallows the next header.
      "       A.\n           IF X = 1\n               MOVE 1 TO X\n       B.\n"
      "           MOVE 2 TO X.\n       C.\n           DISPLAY X.\n",
      // Statements before any paragraph, then in a section before its first paragraph.
      "           MOVE 1 TO X.\n           DISPLAY X.\n       S1 SECTION.\n"
      "           MOVE 2 TO X.\n       P1.\n           EXIT.\n       S2 SECTION 50.\n"
      "       P2.\n           GO TO P1.\n       S1 SECTION.\n       P3.\n           STOP RUN.\n",
      "       DECLARATIVES.\n       D1 SECTION.\n           USE AFTER ERROR PROCEDURE ON F.\n"
      "       D1-P.\n           DISPLAY 'E'.\n       END DECLARATIVES.\n       MAIN SECTION.\n"
      "       M1.\n           PERFORM M2.\n       M2.\n           EXIT.\n",
      // A data name stands where a header would.
      "       A.\n           MOVE 1 TO\n       DONE-FLAG.\n       B.\n           EXIT.\n",
      // Stray words, END DIVISION and an unsupported verb.
      "       A.\n           END-IF.\n       DATA.\n       B.\n           FROB X.\n"
      "       END DIVISION.\n       C.\n           ELSE.\n           WHEN.\n       D.\n",
      // Errors inside statements, some inside CALL handlers.
      "       A.\n           MOVE X.\n       B.\n           ALLOCATE.\n       C.\n"
      "           CALL X ON EXCEPTION MOVE X END-CALL.\n       D.\n           MOVE TO.\n",
      // A nested program, and one after END PROGRAM.
      "       A.\n           CALL 'INNER'.\n       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. INNER.\n       PROCEDURE DIVISION.\n       I1.\n           EXIT.\n"
      "       I2.\n           GOBACK.\n       END PROGRAM INNER.\n       B.\n"
      "           STOP RUN.\n       END PROGRAM OUTER.\n       IDENTIFICATION DIVISION.\n"
      "       PROGRAM-ID. NEXT1.\n       PROCEDURE DIVISION.\n       N1.\n           EXIT.\n",
      // No period anywhere.
      "       A.\n           MOVE 1 TO X\n       B.\n           MOVE 2 TO X\n       C.\n"
      "           DISPLAY X\n       D\n           EXIT\n",
  };
  // Bodies nested past the nesting limit, in a paragraph of their own.
  std::string nested = "       A.\n           DISPLAY X.\n       B.\n";
  for (int depth = 0; depth < 250; ++depth)
    nested += "           IF X = 1\n";
  nested += "           MOVE 1 TO X.\n       C.\n           EXIT.\n";
  std::vector<std::string> bodies(std::begin(cases), std::end(cases));
  bodies.push_back(nested);
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    expect_same_text_parse(head + body);
    ParseOptions fail_fast;
    fail_fast.error_mode = core::ErrorMode::fail_fast;
    expect_same_text_parse(head + body, fail_fast);
  }
}

// The equality above is only worth something when chunks are kept: a division of paragraphs
// keeps every chunk, and a division split at every token keeps the chunks that start where the
// loop stands and parses the others again.
TEST(ProcedureParallelText, ChunksAreKeptWhereTheLoopMeetsThem) {
  struct DeferringHost : test_support::RecordingHost {
    bool accepts_deferred_reports() const override { return true; }
  };
  const auto chunks_of = [](const std::string& division, bool anywhere) {
    core::TokenStream stream(lexer::tokenize(division).tokens);
    DeferringHost host;
    parsers::divisions::ProcedureDivisionParser parser(&host);
    parser.parallel = {4, 1, anywhere};
    parser.parse_division(stream);
    EXPECT_TRUE(stream.is_empty());
    return parser.last_chunks;
  };
  std::string paragraphs;
  for (int p = 0; p < 20; ++p)
    paragraphs += "       P" + std::to_string(p) + ".\n           MOVE 1 TO X.\n";
  const auto by_header = chunks_of(paragraphs, false);
  EXPECT_EQ(by_header.kept, 20U);
  EXPECT_EQ(by_header.redone, 0U);

  // A . MOVE 1 TO X . B . EXIT . : the loop stands at A and at B.
  const auto anywhere =
      chunks_of("       A.\n           MOVE 1 TO X.\n       B.\n           EXIT.\n", true);
  EXPECT_EQ(anywhere.kept, 2U);
  EXPECT_EQ(anywhere.redone, 6U);
}

}  // namespace
}  // namespace ostrevan
