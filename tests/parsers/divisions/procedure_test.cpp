/*
 * Tests how the division parser turns tokens into paragraph and section entries, and those entries
 * into an AST. Stub statement parsers stand in for the real ones, so the results depend on the
 * division loop and not on COBOL statement syntax. Source text goes through division_stream to
 * parse_division, whose content is compared as a one-line outline or handed to _create_ast_node.
 * Parsers take their registry from the static SHARED_REGISTRY or, when that is null, from the
 * current factory, so the fixture saves the static before each test and restores it afterwards.
 */
#include "ostrevan/parsers/divisions/procedure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/core/logging.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/statement_base.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"
#include "support/recording_host.hpp"
#include "support/token_streams.hpp"

namespace {

using namespace ostrevan;
namespace _utils = parsers::statements::_utils;
using core::ITokenStream;
using core::StatementParserRegistry;
using models::SourceLocation;
using ostrevan::test_support::cursor_value;
using ostrevan::test_support::RecordingHost;
using parsers::divisions::DivisionContent;
using parsers::divisions::LocationEntry;
using parsers::divisions::ParagraphEntry;
using parsers::divisions::ProcedureDivisionParser;
using parsers::divisions::SectionEntry;
using parsers::divisions::StatementRecord;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Used both to open the log capture and to filter its records, so it has to equal the name the
// division parser logs under.
constexpr std::string_view kLogger = "ostrevan.parsers.divisions.procedure";

// Parses VERB and its operands through the period, stopping early before another statement or
// a paragraph header, as real statement parsers do. The node's statement_type is the verb.
class SentenceParser : public core::IStatementParser {
 public:
  explicit SentenceParser(std::string verb) : verb_(std::move(verb)) {}
  bool matches(const ITokenStream& token_stream) const override {
    // Only peeks: a parser that is asked and declines must leave the stream as it was.
    const lexer::Token* token = token_stream.peek();
    return token != nullptr && _utils::token_value_upper(*token) == verb_;
  }
  std::string_view class_name() const override { return "SentenceParser"; }

 protected:
  models::NodePtr do_parse(ITokenStream& token_stream) override {
    // The cursor has to stand on the verb that matches accepted, which is why the token is used
    // without a null check.
    const lexer::Token* verb = token_stream.consume();
    auto node = std::make_shared<models::Statement>(_utils::token_location(*verb));
    node->statement_type = verb_;
    while (const lexer::Token* token = token_stream.peek()) {
      // The period belongs to the statement and is consumed with it. Left behind at division
      // level, it would be taken for a paragraph named ".".
      if (token->type == lexer::TokenType::PERIOD) {
        token_stream.consume();
        break;
      }
      // A boundary token is left for the division loop, which needs it to start the next statement
      // or paragraph. The paragraph check takes the whole stream because it depends on the
      // following tokens and on the data names in the stream's context.
      if (_utils::is_statement_boundary(*token) ||
          _utils::looks_like_paragraph_boundary(token_stream))
        break;
      token_stream.consume();
    }
    return node;
  }

 private:
  std::string verb_;
};

// parse_error and other_error throw after the verb is consumed, no_node consumes the sentence but
// returns null, and consumes_nothing returns a node with the cursor unmoved.
enum class Fault { parse_error, other_error, no_node, consumes_nothing };

// A parser for VERB that misbehaves in one way.
class FaultyParser : public core::IStatementParser {
 public:
  FaultyParser(std::string verb, Fault fault) : verb_(std::move(verb)), fault_(fault) {}
  bool matches(const ITokenStream& token_stream) const override {
    const lexer::Token* token = token_stream.peek();
    return token != nullptr && _utils::token_value_upper(*token) == verb_;
  }
  std::string_view class_name() const override { return "FaultyParser"; }

 protected:
  models::NodePtr do_parse(ITokenStream& token_stream) override {
    // Has to come before the consume below: this fault is a node returned without any progress,
    // which would make a loop that trusts its parsers spin forever.
    if (fault_ == Fault::consumes_nothing) {
      auto node = std::make_shared<models::Statement>();
      node->statement_type = verb_;
      return node;
    }
    token_stream.consume();
    // Thrown without a location, so a location found on the reported error was added by the
    // division parser.
    if (fault_ == Fault::parse_error) throw core::exceptions::ParseError("bad " + verb_);
    if (fault_ == Fault::other_error) throw std::runtime_error("boom");
    // Reads through the period, so the caller sees a statement that was consumed normally and
    // differs only in its missing node.
    while (const lexer::Token* token = token_stream.consume()) {
      if (token->type == lexer::TokenType::PERIOD) break;
    }
    return nullptr;
  }

 private:
  std::string verb_;
  Fault fault_;
};

// DISPLAY, MOVE and ADD parse normally; the faulty verbs misbehave as given.
std::shared_ptr<StatementParserRegistry> stub_registry(
    const std::vector<std::pair<std::string, Fault>>& faulty = {}) {
  auto registry = std::make_shared<StatementParserRegistry>();
  for (const auto& [verb, fault] : faulty)
    registry->register_parser(std::make_shared<FaultyParser>(verb, fault));
  for (const char* verb : {"DISPLAY", "MOVE", "ADD"})
    registry->register_parser(std::make_shared<SentenceParser>(verb));
  return registry;
}

// "PROCEDURE DIVISION." followed by `body`, free format, with the cursor after the header.
std::unique_ptr<core::TokenStream> division_stream(std::string_view body) {
  auto stream = ostrevan::test_support::lex_stream("PROCEDURE DIVISION.\n" + std::string(body),
                                                   core::SourceFormat::free);
  // Consumes PROCEDURE, DIVISION and the period, since parse_division expects to start after the
  // header.
  while (const lexer::Token* token = stream->consume()) {
    if (token->type == lexer::TokenType::PERIOD) break;
  }
  return stream;
}

std::string paragraph_outline(const ParagraphEntry& paragraph) {
  // An implicit paragraph has an empty name too, so the flag decides. A paragraph without a name
  // that is not flagged prints as "" and cannot pass for an implicit one.
  std::string out = paragraph._is_implicit_paragraph ? "*" : paragraph.name;
  if (!paragraph._is_implicit_paragraph && paragraph.name.empty()) out = "\"\"";
  out += "{";
  for (std::size_t i = 0; i < paragraph.statements.size(); ++i) {
    // The cast gives null for a null record as well as for a node of another class; both print as
    // "null". A Statement without a statement_type prints as "?".
    const auto* statement =
        dynamic_cast<const models::Statement*>(paragraph.statements[i].statement.get());
    if (i > 0) out += ",";
    out += statement != nullptr ? statement->statement_type.value_or("?") : "null";
  }
  return out + "}";
}

// The content in one line: paragraphs as NAME{VERB,...} ("*" names an implicit paragraph),
// sections as NAME:[paragraphs], in section order.
std::string outline(const DivisionContent& content) {
  std::vector<std::string> parts;
  for (const ParagraphEntry& paragraph : content.paragraphs)
    parts.push_back(paragraph_outline(paragraph));
  // The order list and the section store are separate members. Equal sizes, together with the
  // lookup of each ordered name below, catch a section that is in one but not in the other.
  EXPECT_EQ(content.section_order.size(), content.sections.size());
  for (const std::string& name : content.section_order) {
    const SectionEntry* section = content.sections.find(name);
    if (section == nullptr) {
      ADD_FAILURE() << "section " << name << " is in the order but not stored";
      continue;
    }
    std::string text = name + ":[";
    for (std::size_t i = 0; i < section->paragraphs.size(); ++i) {
      if (i > 0) text += " ";
      text += paragraph_outline(section->paragraphs[i]);
    }
    parts.push_back(text + "]");
  }
  std::string out;
  for (const std::string& part : parts)
    out += (out.empty() ? "" : " ") + part;
  return out;
}

// Each test builds its parsers with its own registry and leaves the class registry as it was.
class ProcedureDivisionParserTest : public ::testing::Test {
 protected:
  // Saved per test because make_parser and several tests overwrite the static; without the restore
  // a stub registry would leak into tests that run later in the same process.
  void SetUp() override { saved_ = ProcedureDivisionParser::SHARED_REGISTRY; }
  void TearDown() override { ProcedureDivisionParser::SHARED_REGISTRY = saved_; }

  static std::unique_ptr<ProcedureDivisionParser> make_parser(
      std::shared_ptr<StatementParserRegistry> registry, core::IParserHost* host = nullptr) {
    // The factory is in force only until this function returns, which is long enough because the
    // constructor fetches the registry. The lambda holds its own reference to it.
    core::ScopedRegistryFactory factory([registry] { return registry; });
    // Must be null before the constructor runs; otherwise the parser would take the registry left
    // by an earlier make_parser call and ignore the one passed in.
    ProcedureDivisionParser::SHARED_REGISTRY = nullptr;
    return std::make_unique<ProcedureDivisionParser>(host);
  }

 private:
  std::shared_ptr<StatementParserRegistry> saved_;
};

// --- Division structure ------------------------------------------------------------------------

TEST_F(ProcedureDivisionParserTest, DivisionStructure) {
  struct Case {
    const char* label;
    const char* body;
    const char* outline;
    const char* cursor;  // value of the token left at the cursor
  };
  // The stubs know DISPLAY, MOVE and ADD, so GOBACK stands for a statement without a parser. It
  // opens an implicit paragraph but adds no statement: before P1 that gives "*{}", while at the
  // end of S1 the empty paragraph is dropped and S1 prints as "S1:[]".
  const Case cases[] = {
      {"empty division", "", "", "<end>"},
      {"statements before the first header share an implicit paragraph",
       "DISPLAY 'A'.\nMOVE 1 TO X.\nMAIN-PARA.\n    ADD 1 TO X.\n",
       "*{DISPLAY,MOVE} MAIN-PARA{ADD}", "<end>"},
      {"sections with and without paragraphs",
       "S1 SECTION.\nP1.\n    DISPLAY 1.\nP2.\n    MOVE 1 TO X.\nS2 SECTION.\n",
       "S1:[P1{DISPLAY} P2{MOVE}] S2:[]", "<end>"},
      {"statements after a section header go into its implicit paragraph",
       "P0.\n    DISPLAY 0.\nS1 SECTION.\n    DISPLAY 1.\nP1.\n    MOVE 1 TO X.\n",
       "P0{DISPLAY} S1:[*{DISPLAY} P1{MOVE}]", "<end>"},
      {"stray scope terminators are dropped",
       "END-IF\nELSE\nP1.\n    DISPLAY 1.\nWHEN\nEND-PERFORM\nEND-EVALUATE\nP2.\n    ADD 1 TO X.\n",
       "P1{DISPLAY} P2{ADD}", "<end>"},
      {"lower-case names are stored upper-cased", "main-logic section.\npara-1.\n    display 1.\n",
       "MAIN-LOGIC:[PARA-1{DISPLAY}]", "<end>"},
      {"a header without its period", "P1\n    DISPLAY 1.\n", "P1{DISPLAY}", "<end>"},
      {"an unparsed statement keeps its implicit paragraph when a header follows",
       "GOBACK.\nP1.\n    DISPLAY 1.\n", "*{} P1{DISPLAY}", "<end>"},
      {"a trailing implicit paragraph left empty is dropped",
       "P1.\n    DISPLAY 1.\nS1 SECTION.\n    GOBACK.\n", "P1{DISPLAY} S1:[]", "<end>"},
      {"the stream ends inside a section", "S1 SECTION.\nP1.\n    DISPLAY 1", "S1:[P1{DISPLAY}]",
       "<end>"},
      {"END PROGRAM ends the division", "P1.\n    DISPLAY 1.\nEND PROGRAM X.\n", "P1{DISPLAY}",
       "END"},
      {"END DIVISION ends the division", "P1.\n    DISPLAY 1.\nEND DIVISION.\n", "P1{DISPLAY}",
       "END"},
      {"a division header ends the division",
       "P1.\n    DISPLAY 1.\nIDENTIFICATION DIVISION.\nPROGRAM-ID. NEXT.\n", "P1{DISPLAY}",
       "IDENTIFICATION"},
      {"DATA in any case ends the division at once", "data division.\n", "", "data"},
      {"a period reaching the division loop becomes a paragraph", ".\nDISPLAY 1.\n", ".{DISPLAY}",
       "<end>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new parser for each case, so that no data names or host carry over from the case before.
    auto parser = make_parser(stub_registry());
    auto stream = division_stream(c.body);
    const DivisionContent content = parser->parse_division(*stream);
    EXPECT_EQ(outline(content), c.outline);
    // The cursor shows who owns the ending token: END and IDENTIFICATION stay unconsumed for the
    // caller. The value keeps its source spelling, hence "data" in lower case.
    EXPECT_EQ(cursor_value(*stream), c.cursor);
  }
}

TEST_F(ProcedureDivisionParserTest, EntriesCarryTypesNamesAndLocations) {
  auto parser = make_parser(stub_registry());
  auto stream = division_stream("    DISPLAY 0.\nS1 SECTION.\nP1.\n    DISPLAY 1.\n");
  const DivisionContent content = parser->parse_division(*stream);

  ASSERT_EQ(content.paragraphs.size(), 1u);
  const ParagraphEntry& implicit = content.paragraphs[0];
  EXPECT_EQ(implicit.type, "paragraph");
  EXPECT_EQ(implicit.name, "");
  EXPECT_TRUE(implicit._is_implicit_paragraph);
  EXPECT_EQ(implicit.location, LocationEntry(SourceLocation(2, 5)));

  const SectionEntry* section = content.sections.find("S1");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->type, "section");
  EXPECT_EQ(section->name, "S1");
  EXPECT_EQ(section->location, LocationEntry(SourceLocation(3, 1)));
  ASSERT_EQ(section->paragraphs.size(), 1u);
  EXPECT_EQ(section->paragraphs[0].location, LocationEntry(SourceLocation(4, 1)));
  EXPECT_FALSE(section->paragraphs[0]._is_implicit_paragraph);

  const StatementRecord& record = section->paragraphs[0].statements.at(0);
  EXPECT_EQ(record.type, "statement");
  EXPECT_EQ(record.node_type, "Statement");
  EXPECT_EQ(record.statement->location, std::optional(SourceLocation(5, 5)));
}

// --- Mended faults -------------------------------------------------------------------------------

TEST_F(ProcedureDivisionParserTest, SegmentNumberBelongsToTheSectionHeader) {
  auto parser = make_parser(stub_registry());
  auto stream =
      division_stream("S1 SECTION 50.\nP1.\n    DISPLAY 1.\nS2 SECTION 5.\n    ADD 1 TO X.\n");
  // The numbers 50 and 5 must be consumed along with their headers. A paragraph made from a number
  // or its period would show up as an extra entry in this outline.
  EXPECT_EQ(outline(parser->parse_division(*stream)), "S1:[P1{DISPLAY}] S2:[*{ADD}]");
}

TEST_F(ProcedureDivisionParserTest, RepeatedSectionNameContinuesTheFirstSection) {
  auto parser = make_parser(stub_registry());
  auto stream = division_stream(
      "A SECTION.\nP1.\n    DISPLAY 1.\nB SECTION.\nP2.\n    DISPLAY 2.\n"
      "A SECTION.\nP3.\n    MOVE 3 TO X.\n");
  const DivisionContent content = parser->parse_division(*stream);
  // P3 joins the first A although B came between them, so paragraphs are grouped by section name
  // and not kept in pure source order.
  EXPECT_EQ(outline(content), "A:[P1{DISPLAY} P3{MOVE}] B:[P2{DISPLAY}]");
  EXPECT_THAT(content.section_order, ElementsAre("A", "B"));
  EXPECT_EQ(content.sections.find("A")->location, LocationEntry(SourceLocation(2, 1)));

  const auto division = parser->_create_ast_node(nullptr, content, SourceLocation(1, 1));
  // The merged section loses nothing in the counts: P1, P2 and P3 each hold one statement.
  EXPECT_EQ(division->metadata["statement_count"], 3);
  EXPECT_EQ(division->metadata["paragraph_count"], 3);
}

TEST_F(ProcedureDivisionParserTest, ParserThatReturnsNoNodeAddsNothing) {
  auto parser = make_parser(stub_registry({{"CONTINUE", Fault::no_node}}));
  auto stream = division_stream("CONTINUE.\nP1.\n    CONTINUE.\n    DISPLAY 1.\n");
  const DivisionContent content = parser->parse_division(*stream);
  // The first CONTINUE still opens the implicit paragraph, which stays although it is empty
  // because a header follows. In P1 the null result is left out and DISPLAY is recorded as usual.
  EXPECT_EQ(outline(content), "*{} P1{DISPLAY}");

  const auto division = parser->_create_ast_node(nullptr, content, SourceLocation(1, 1));
  // Only DISPLAY counts. A record holding a null statement would have been counted too, as
  // NodeFromHandBuiltContent shows, so the null has to be dropped while parsing.
  EXPECT_EQ(division->metadata["statement_count"], 1);
  for (const auto& paragraph : division->paragraphs) {
    for (const auto& child : paragraph->children)
      EXPECT_NE(child, nullptr);
  }
}

TEST_F(ProcedureDivisionParserTest, DispatchThatConsumesNothingStillAdvances) {
  // The stuck parser's node is kept; the loop then steps over the verb itself.
  struct Case {
    const char* body;
    const char* outline;
  };
  // The first body tests the division loop and the second the loop inside a paragraph. EXIT has no
  // period in the first, because at division level the period would become a paragraph of its own;
  // inside P1 it is simply passed over.
  const Case cases[] = {
      {"EXIT\nP1.\n    DISPLAY 1.\n", "*{EXIT} P1{DISPLAY}"},
      {"P1.\n    EXIT.\n    DISPLAY 1.\n", "P1{EXIT,DISPLAY}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto parser = make_parser(stub_registry({{"EXIT", Fault::consumes_nothing}}));
    auto stream = division_stream(c.body);
    EXPECT_EQ(outline(parser->parse_division(*stream)), c.outline);
    // Reaching this line at all shows that the loop ended, and an empty stream shows that it ended
    // by reading everything.
    EXPECT_TRUE(stream->is_empty());
  }
}

// --- Recovery ------------------------------------------------------------------------------------

TEST_F(ProcedureDivisionParserTest, StatementWithoutParserIsWarnedAndSkipped) {
  RecordingHost host;
  auto parser = make_parser(stub_registry(), &host);
  auto stream = division_stream("GOBACK.\nP1.\n    STOP RUN.\n    DISPLAY 1.\n");
  EXPECT_EQ(outline(parser->parse_division(*stream)), "*{} P1{DISPLAY}");
  // One warning for each skipped statement, not for each token: RUN goes with STOP and causes no
  // third warning.
  ASSERT_EQ(host.warnings.size(), 2u);
  EXPECT_THAT(host.warnings[0], HasSubstr("'GOBACK'"));
  EXPECT_THAT(host.warnings[1], HasSubstr("'STOP'"));
  // A verb without a parser is a warning and not an error, so nothing reaches the error list.
  EXPECT_THAT(host.errors, IsEmpty());
}

TEST_F(ProcedureDivisionParserTest, ExecBlockBeforeTheFirstParagraphIsAStatement) {
  RecordingHost host;
  auto parser = make_parser(stub_registry(), &host);
  auto stream = division_stream(
      "EXEC SQL WHENEVER SQLERROR GO TO P9 END-EXEC.\nP1.\n    DISPLAY 1.\nP9.\n"
      "    DISPLAY 9.\n");
  // The block contains GO TO and P9, which could pass for a statement and a paragraph name. It has
  // to be skipped as a whole through its period, so that P9 appears once, from its real header.
  EXPECT_EQ(outline(parser->parse_division(*stream)), "*{} P1{DISPLAY} P9{DISPLAY}");
  // A single warning, placed at the line of EXEC, confirms that the words inside the block were
  // not tried as statements.
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_THAT(host.warnings[0], HasSubstr("line 2"));
}

TEST_F(ProcedureDivisionParserTest, FailedStatementGoesToTheRecoveryHandler) {
  struct Case {
    Fault fault;
    const char* error;
  };
  const Case cases[] = {
      {Fault::parse_error, "bad CALL"},
      {Fault::other_error, "Unexpected error while parsing statement 'CALL' at line 3: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RecordingHost host;
    auto parser = make_parser(stub_registry({{"CALL", c.fault}}), &host);
    auto stream = division_stream("P1.\n    CALL X USING Y.\n    DISPLAY 1.\n    CALL Z.\n");
    // The stub throws right after the verb, so the operands X USING Y are still unread. Recovery
    // has to skip them and stop before DISPLAY, which is kept.
    EXPECT_EQ(outline(parser->parse_division(*stream)), "P1{DISPLAY}");
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].message, c.error);
    // Column 5 is the start of CALL. The cursor has moved past the verb by the time of the throw,
    // so the location must come from where the statement began.
    EXPECT_EQ(host.errors[0].location, std::optional(SourceLocation(3, 5)));
  }
}

TEST_F(ProcedureDivisionParserTest, FailFastHostEndsTheDivisionParse) {
  RecordingHost host;
  host.mode = core::ErrorMode::fail_fast;
  auto parser = make_parser(stub_registry({{"CALL", Fault::parse_error}}), &host);
  auto stream = division_stream("CALL X.\nP1.\n    DISPLAY 1.\n");
  // The failing CALL stands before the first paragraph. With a fail_fast host the error leaves
  // parse_division and no partial content is returned; the other recovery tests carry on to the
  // next statement.
  EXPECT_THROW(parser->parse_division(*stream), core::exceptions::ParseError);
}

// --- Debug lines ---------------------------------------------------------------------------------

TEST_F(ProcedureDivisionParserTest, DebugLines) {
  auto parser = make_parser(stub_registry());
  // DISPLAY and GOBACK come before the first header, the rest inside P1, because the two places
  // log in different words. STOP RUN takes its own period, so the lone period on the last line
  // reaches the paragraph loop as a token by itself.
  auto stream =
      division_stream("DISPLAY 'A'.\nGOBACK.\nP1.\n    DISPLAY 'B'.\n    STOP RUN.\n    .\n");
  // Opened after the parser is built and the stream is lexed, so that records from that setup stay
  // out of the list.
  core::logging::LogCapture capture(kLogger);
  parser->parse_division(*stream);
  std::vector<std::string> lines;
  // Other loggers and levels are filtered out, so the exact list below depends on the debug lines
  // of this one logger.
  for (const auto& record : capture.records()) {
    if (record.name == kLogger && record.level == core::logging::Level::debug)
      lines.push_back(record.message);
  }
  // Before P1 there is a single line for each statement. Inside P1 a "Looking for" line comes
  // first, then the dispatch or the skip; the period gets the first line but neither of the
  // others, as it is not treated as a statement.
  EXPECT_THAT(lines, ElementsAre("Dispatch DISPLAY -> SentenceParser",
                                 "No statement parser matched GOBACK='GOBACK'; skipping",
                                 "Looking for parser for token DISPLAY='DISPLAY'",
                                 "Dispatch 'DISPLAY' -> SentenceParser",
                                 "Looking for parser for token STOP='STOP'",
                                 "No statement parser matched STOP='STOP'; skipping",
                                 "Looking for parser for token PERIOD='.'"));
}

TEST_F(ProcedureDivisionParserTest, NoDebugLinesWhenDebugIsOff) {
  auto parser = make_parser(stub_registry());
  auto stream = division_stream("DISPLAY 'A'.\nP1.\n    GOBACK.\n");
  // Opened without a logger name, unlike the capture in DebugLines. The body still covers a
  // dispatch and a skip, the two events that would log.
  core::logging::LogCapture capture;
  parser->parse_division(*stream);
  for (const auto& record : capture.records())
    EXPECT_NE(record.name, kLogger) << record.message;
}

// --- Registry, host and context -----------------------------------------------------------------

TEST_F(ProcedureDivisionParserTest, RegistryFactoryRunsOncePerProcess) {
  // Counted by reference from the lambda: the first constructor calls the factory and stores the
  // result in SHARED_REGISTRY, and the second finds it there, so the count stays at 1.
  int calls = 0;
  auto registry = stub_registry();
  core::ScopedRegistryFactory factory([&] {
    ++calls;
    return registry;
  });
  ProcedureDivisionParser::SHARED_REGISTRY = nullptr;
  RecordingHost host;
  ProcedureDivisionParser with_host(&host);
  ProcedureDivisionParser without_host;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(with_host._statement_registry, registry);
  EXPECT_EQ(without_host._statement_registry, registry);
  EXPECT_EQ(ProcedureDivisionParser::SHARED_REGISTRY, registry);
}

TEST_F(ProcedureDivisionParserTest, FailingFactoryLeavesTheRegistryUnbuilt) {
  ProcedureDivisionParser::SHARED_REGISTRY = nullptr;
  {
    core::ScopedRegistryFactory factory([]() -> std::shared_ptr<StatementParserRegistry> {
      throw std::runtime_error("no parsers");
    });
    EXPECT_THROW(ProcedureDivisionParser{}, std::runtime_error);
    // The static has to stay null after the throw. If the failure were remembered, the parser
    // built below could not get its registry from the second factory.
    EXPECT_EQ(ProcedureDivisionParser::SHARED_REGISTRY, nullptr);
  }
  auto registry = stub_registry();
  // The throwing factory went out of scope with the inner block, so this one is in force when the
  // constructor asks again.
  core::ScopedRegistryFactory factory([registry] { return registry; });
  ProcedureDivisionParser parser;
  EXPECT_EQ(parser._statement_registry, registry);
}

TEST_F(ProcedureDivisionParserTest, AttachContext) {
  auto registry = stub_registry();
  RecordingHost host;
  auto parser = make_parser(registry, &host);

  // Before any division: the stream gets the registry, the context has no names.
  auto fresh = division_stream("DISPLAY 1.");
  // Called directly, without parse_division, to show what a stream receives before the parser has
  // collected names from a program.
  parser->_attach_context(*fresh);
  ASSERT_TRUE(fresh->_registry.has_value());
  EXPECT_EQ(*fresh->_registry, registry);
  ASSERT_NE(fresh->context, nullptr);
  EXPECT_EQ(fresh->context, fresh->_context);
  EXPECT_EQ(fresh->context->host, &host);
  EXPECT_EQ(fresh->context->registry, registry);
  EXPECT_TRUE(fresh->context->known_data_names->empty());

  // A stream that carries a registry member keeps it, even a null one.
  auto other = division_stream("DISPLAY 1.");
  // Assigning nullptr gives the optional a value, namely a null pointer, which differs from
  // leaving it unset. The parser fills in an unset member, but a set one is kept even if null; its
  // own registry still goes into the context.
  other->_registry = nullptr;
  parser->_attach_context(*other);
  EXPECT_EQ(*other->_registry, nullptr);
  EXPECT_EQ(other->context->registry, registry);
  // Holding the old context keeps its memory in use, so the new one cannot get the same address
  // and the comparison below is reliable.
  const auto first_context = other->context;
  parser->_attach_context(*other);
  EXPECT_NE(other->context, first_context);
}

std::shared_ptr<models::CobolProgram> program_with_items(
    const std::vector<std::optional<std::string>>& names) {
  // Builds a data tree two levels deep: a group ws-group with one item for each given name. The
  // group's own name is therefore among the collected names in each test that uses this helper.
  auto program = std::make_shared<models::CobolProgram>("P");
  auto data = std::make_shared<models::ASTNode>();
  auto group = std::make_shared<models::CobolDataItem>("ws-group");
  for (const auto& name : names)
    group->add_child(std::make_shared<models::CobolDataItem>(name, 5));
  data->add_child(group);
  program->data_division = data;
  return program;
}

TEST_F(ProcedureDivisionParserTest, KnownDataNames) {
  RecordingHost host;
  auto parser = make_parser(stub_registry());
  EXPECT_TRUE(parser->_collect_known_data_names()->empty());  // no host
  // The same parser goes through all the steps below, so each collection has to read the host and
  // its program afresh.
  parser->set_host(&host);
  EXPECT_TRUE(parser->_collect_known_data_names()->empty());  // no program
  host.program = std::make_shared<models::CobolProgram>("P");
  EXPECT_TRUE(parser->_collect_known_data_names()->empty());  // no DATA DIVISION

  // Covers what collecting does to names: they are upper-cased, the empty and the missing one are
  // skipped, and FILLER in two spellings is stored once. The group comes before its items, in tree
  // order.
  host.program = program_with_items({"ws-count", "", std::nullopt, "FILLER", "filler"});
  EXPECT_THAT(parser->_collect_known_data_names()->upper_names(),
              ::testing::ElementsAre("WS-GROUP", "WS-COUNT", "FILLER"));
}

TEST_F(ProcedureDivisionParserTest, KnownDataNamesTellDataNamesFromParagraphHeaders) {
  // "WS-X." at the start of a line ends DISPLAY as a header, unless WS-X is a data name.
  const char* body = "P1.\n    DISPLAY A\nWS-X.\n    DISPLAY 1.\n";
  RecordingHost host;
  auto parser = make_parser(stub_registry(), &host);
  auto stream = division_stream(body);
  // The host has no program yet, so no data names are known: DISPLAY stops before WS-X, which then
  // opens a paragraph.
  EXPECT_EQ(outline(parser->parse_division(*stream)), "P1{DISPLAY} WS-X{DISPLAY}");

  host.program = program_with_items({"ws-x"});
  stream = division_stream(body);
  // With WS-X known, the first DISPLAY reads on through "WS-X." and takes its period, so the
  // second DISPLAY lands in P1. The same parser is used again, which shows that the names are
  // collected anew for each division.
  EXPECT_EQ(outline(parser->parse_division(*stream)), "P1{DISPLAY,DISPLAY}");
}

TEST_F(ProcedureDivisionParserTest, ReleasedDataNamesAreFreedAndTheNextContextIsNew) {
  RecordingHost host;
  host.program = program_with_items({"ws-a"});
  auto parser = make_parser(stub_registry(), &host);
  auto stream = division_stream("DISPLAY 1.\n");
  parser->parse_division(*stream);
  ASSERT_TRUE(stream->context);
  // Weak pointers let the test watch the objects without owning them; a shared_ptr kept here would
  // stop them from ever expiring.
  const std::weak_ptr<const core::NameSet> names = stream->context->known_data_names;
  const std::weak_ptr<core::ParseContext> context = stream->context;
  ASSERT_TRUE(names.lock()->contains("WS-A"));

  parser->release_known_data_names(*stream);
  // Expiry means that the parser gave up its own reference too, not just the one in the stream's
  // context.
  EXPECT_TRUE(names.expired());
  EXPECT_TRUE(context.expired());
  EXPECT_EQ(stream->context, nullptr);
  parser->_attach_context(*stream);
  ASSERT_TRUE(stream->context);
  EXPECT_EQ(stream->context->host, &host);
  // The host's program still holds ws-a, yet the set is empty: attaching a context uses the names
  // the parser holds and does not collect them again.
  EXPECT_TRUE(stream->context->known_data_names->empty());
}

TEST_F(ProcedureDivisionParserTest, SetHostReachesTheNextContextAndTheNextDivision) {
  RecordingHost first;
  RecordingHost second;
  first.program = program_with_items({"a"});
  second.program = program_with_items({"b"});
  auto parser = make_parser(stub_registry(), &first);
  auto stream = division_stream("DISPLAY 1.\n");
  parser->parse_division(*stream);

  parser->set_host(&second);
  parser->_attach_context(*stream);
  EXPECT_EQ(stream->context->host, &second);
  // The host is replaced at once, but the names still come from the first program until the next
  // parse_division collects those of the second.
  EXPECT_TRUE(stream->context->known_data_names->contains("A"));  // names change per division

  stream = division_stream("DISPLAY 1.\n");
  parser->parse_division(*stream);
  EXPECT_TRUE(stream->context->known_data_names->contains("B"));
  EXPECT_EQ(parser->division_name(), "PROCEDURE");
  EXPECT_THAT(parser->division_keywords(), IsEmpty());
}

// --- Node assembly -------------------------------------------------------------------------------

ParagraphEntry paragraph_entry(std::string name, std::size_t statements,
                               LocationEntry location = std::nullopt) {
  ParagraphEntry entry;
  entry.name = std::move(name);
  // The default leaves the outer optional empty, meaning no location was recorded. A LocationEntry
  // that holds an empty SourceLocation optional is a different case, used in
  // NodeFromHandBuiltContent.
  entry.location = location;
  for (std::size_t i = 0; i < statements; ++i)
    entry.statements.push_back({"statement", "Statement", std::make_shared<models::Statement>()});
  return entry;
}

// The prefix tells paragraphs from sections, so one list checks both the kind and the order of the
// children. A child of another class is left out.
std::vector<std::string> child_names(const models::ASTNode& node) {
  std::vector<std::string> names;
  for (const auto& child : node.children) {
    if (const auto* paragraph = dynamic_cast<const models::CobolParagraph*>(child.get()))
      names.push_back("P:" + paragraph->paragraph_name);
    else if (const auto* section = dynamic_cast<const models::CobolSection*>(child.get()))
      names.push_back("S:" + section->section_name);
  }
  return names;
}

TEST_F(ProcedureDivisionParserTest, NodeFromParsedDivision) {
  auto parser = make_parser(stub_registry());
  auto stream = division_stream(
      "P1.\n    DISPLAY 1.\nP2.\n    DISPLAY 2.\n    MOVE 2 TO X.\n"
      "S1 SECTION.\n    ADD 1 TO X.\nQ1.\n    DISPLAY 3.\nQ2.\n");
  const DivisionContent content = parser->parse_division(*stream);
  // The location (7, 8) matches nothing in the source, so finding it on the node proves that it
  // came from the argument.
  const auto division = parser->_create_ast_node(nullptr, content, SourceLocation(7, 8));

  EXPECT_EQ(division->name, "PROCEDURE");
  EXPECT_EQ(division->location, std::optional(SourceLocation(7, 8)));
  EXPECT_THAT(child_names(*division), ElementsAre("P:P1", "P:P2", "S:S1"));
  ASSERT_EQ(division->sections().size(), 1u);
  // The implicit paragraph with ADD has an empty name, hence "P:". Q2 stays although it has no
  // statements, because it has a header of its own; only implicit paragraphs are dropped when
  // empty at the end.
  EXPECT_THAT(child_names(*division->sections()[0]), ElementsAre("P:", "P:Q1", "P:Q2"));
  EXPECT_EQ(division->paragraphs[1]->statements.size(), 2u);
  EXPECT_EQ(division->paragraphs[1]->location, std::optional(SourceLocation(4, 1)));
  // Five paragraphs are P1, P2, the implicit one, Q1 and Q2. Their statements are 1, 2, 1, 1 and
  // 0, which also makes five.
  EXPECT_EQ(core::json::dumps_compact(division->metadata),
            R"({"paragraph_count":5,"section_count":1,"statement_count":5})");
}

TEST_F(ProcedureDivisionParserTest, NodeFromTakenContentIsTheSameTreeAndReleasesTheRecords) {
  auto parser = make_parser(stub_registry());
  auto stream = division_stream(
      "DISPLAY 0.\nP1.\n    DISPLAY 1.\n    MOVE 1 TO X.\nS1 SECTION.\nQ1.\n    ADD 1 TO X.\n"
      "S2 SECTION.\n    DISPLAY 2.\n");
  DivisionContent content = parser->parse_division(*stream);
  // Has to be copied before the move below. The entries are duplicated, but both sets of records
  // point to the same statement nodes.
  const DivisionContent copy = content;
  const auto kept = parser->_create_ast_node(nullptr, copy, SourceLocation(1, 8));
  // The rvalue lets the parser take the records out of content, while the call before it has to
  // leave copy intact.
  const auto taken = parser->_create_ast_node(nullptr, std::move(content), SourceLocation(1, 8));

  EXPECT_EQ(core::json::dumps_compact(taken->metadata), core::json::dumps_compact(kept->metadata));
  EXPECT_THAT(child_names(*taken), ElementsAreArray(child_names(*kept)));
  std::vector<const models::CobolParagraph*> kept_paragraphs;
  std::vector<const models::CobolParagraph*> taken_paragraphs;
  // Flattens each tree into one list, top-level paragraphs first and then those of each section,
  // so that the two can be compared index by index.
  for (const auto* division : {kept.get(), taken.get()}) {
    auto& into = division == kept.get() ? kept_paragraphs : taken_paragraphs;
    for (const auto& paragraph : division->paragraphs)
      into.push_back(paragraph.get());
    for (const auto& section : division->sections()) {
      for (const auto& paragraph : section->paragraphs)
        into.push_back(paragraph.get());
    }
  }
  ASSERT_EQ(taken_paragraphs.size(), kept_paragraphs.size());
  for (std::size_t i = 0; i < taken_paragraphs.size(); ++i) {
    EXPECT_EQ(taken_paragraphs[i]->paragraph_name, kept_paragraphs[i]->paragraph_name);
    EXPECT_EQ(taken_paragraphs[i]->location, kept_paragraphs[i]->location);
    // The elements are shared pointers, so this compares identity: both trees must hold the very
    // same statement nodes and not just equal ones.
    EXPECT_THAT(taken_paragraphs[i]->statements, ElementsAreArray(kept_paragraphs[i]->statements));
    EXPECT_THAT(taken_paragraphs[i]->children, ElementsAreArray(kept_paragraphs[i]->children));
  }
  // Each statement is held by the copy's record and by both trees' statements and children:
  // the taken content keeps no reference.
  const auto& first = kept->paragraphs[0]->statements[0];
  // The name is a reference and adds nothing to the count. One record plus two places in each of
  // two trees makes 5; a record still held by content would make it 6.
  EXPECT_EQ(first.use_count(), 5);
  // Reads content after the move on purpose. The loop accepts either outcome, a paragraph list
  // that was emptied or paragraphs whose statement lists were.
  for (const auto& paragraph : content.paragraphs)
    EXPECT_THAT(paragraph.statements, IsEmpty());
}

TEST_F(ProcedureDivisionParserTest, NodeFromHandBuiltContent) {
  auto parser = make_parser(stub_registry());
  const SourceLocation start(9, 8);

  // Empty content.
  auto empty = parser->_create_ast_node(nullptr, DivisionContent{}, start);
  EXPECT_EQ(empty->name, "PROCEDURE");
  EXPECT_THAT(empty->children, IsEmpty());
  EXPECT_EQ(core::json::dumps_compact(empty->metadata),
            R"({"paragraph_count":0,"section_count":0,"statement_count":0})");

  DivisionContent content;
  // A missing location falls back to the start at top level; an absent one stays absent.
  content.paragraphs.push_back(paragraph_entry("TOP", 1));
  // This entry holds an empty optional: a location was recorded and it is absent. No fallback
  // applies, so the node has none, whereas TOP gets the start (9, 8).
  content.paragraphs.push_back(paragraph_entry("NOWHERE", 0, std::optional<SourceLocation>()));
  // A record without a statement is counted but adds no node.
  content.paragraphs[0].statements.push_back({"statement", "", nullptr});

  // Its paragraph has no location of its own, so it shows which fallback wins inside a section:
  // the section's (20, 8) and not the division's start.
  SectionEntry located;
  located.location = SourceLocation(20, 8);
  located.paragraphs.push_back(paragraph_entry("IN-LOCATED", 2));
  content.sections.insert_or_assign("LOCATED", located);
  SectionEntry unlocated;
  unlocated.paragraphs.push_back(paragraph_entry("IN-UNLOCATED", 0));
  content.sections.insert_or_assign("UNLOCATED", unlocated);
  // Left out of the order below, so it gets no node, but its one paragraph and four statements
  // still go into the counts.
  SectionEntry omitted;
  omitted.paragraphs.push_back(paragraph_entry("IN-OMITTED", 4));
  content.sections.insert_or_assign("OMITTED", omitted);
  // OMITTED is stored but not in the order; MISSING is in the order but not stored.
  content.section_order = {"UNLOCATED", "MISSING", "LOCATED"};

  const auto division = parser->_create_ast_node(nullptr, content, start);
  EXPECT_THAT(child_names(*division),
              ElementsAre("P:TOP", "P:NOWHERE", "S:UNLOCATED", "S:MISSING", "S:LOCATED"));
  EXPECT_EQ(division->paragraphs[0]->location, std::optional(start));
  EXPECT_EQ(division->paragraphs[0]->statements.size(), 1u);
  EXPECT_EQ(division->paragraphs[1]->location, std::nullopt);

  const auto sections = division->sections();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0]->location, std::optional(start));
  EXPECT_EQ(sections[0]->paragraphs[0]->location, std::optional(start));
  // A name that is in the order but not stored still gives a section node, with the start as its
  // location and no children.
  EXPECT_EQ(sections[1]->location, std::optional(start));
  EXPECT_THAT(sections[1]->children, IsEmpty());
  EXPECT_EQ(sections[2]->paragraphs[0]->location, std::optional(SourceLocation(20, 8)));
  // The counts follow the stored entries, not the nodes. Statements are 2 for TOP, including the
  // null record, 2 for IN-LOCATED and 4 for IN-OMITTED, which makes 8; paragraphs are two at top
  // level and one in each stored section, which makes 5.
  EXPECT_EQ(core::json::dumps_compact(division->metadata),
            R"({"paragraph_count":5,"section_count":3,"statement_count":8})");

  // With no order, the stored order is used.
  content.section_order.clear();
  EXPECT_THAT(child_names(*parser->_create_ast_node(nullptr, content, start)),
              ElementsAre("P:TOP", "P:NOWHERE", "S:LOCATED", "S:UNLOCATED", "S:OMITTED"));
}

}  // namespace
