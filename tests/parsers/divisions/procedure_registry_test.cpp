/*
 * Checks which statement parser a registry picks from the opening words of a COBOL statement. Each
 * case lexes a short source, asks the registry through parser_for and compares the class name of
 * the parser it offers; no statement is parsed. The later tests compare two registries built one
 * after the other, then check that the default factory and a division parser offer the same
 * parsers. The last one changes the static SHARED_REGISTRY and puts it back at its end.
 */
#include "ostrevan/parsers/divisions/procedure_registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"
#include "support/token_streams.hpp"

namespace {

using namespace ostrevan;

// The parser that `registry` offers for the statement that begins `source`, or "none".
std::string parser_for(const core::StatementParserRegistry& registry, std::string_view source) {
  // Free format lets the sources begin in the first column, which fixed-format COBOL keeps for
  // sequence numbers.
  auto stream = test_support::lex_stream(source, core::SourceFormat::free);
  core::IStatementParser* parser = registry.find_parser(*stream);
  // The parser that is found consumes the verb itself, so the search may look ahead but must leave
  // the cursor at 0.
  EXPECT_EQ(stream->position(), 0u) << "find_parser consumed tokens";
  return parser == nullptr ? "none" : std::string(parser->class_name());
}

TEST(StatementRegistry, OffersEveryStatementParser) {
  const auto registry = parsers::divisions::create_statement_registry();
  struct Case {
    const char* source;
    const char* parser;
  };
  // The lower-case free and json entries show that matching ignores case. XML followed by a
  // literal gives no parser, so the word XML alone does not select XmlStatementParser.
  const Case cases[] = {
      {"CALL 'PGM' USING A.", "CallStatementParser"},
      {"SORT SD-FILE ON ASCENDING KEY K USING IN-FILE GIVING OUT-FILE.", "SortStatementParser"},
      {"MERGE SD-FILE ON ASCENDING KEY K USING A B GIVING C.", "MergeStatementParser"},
      {"OPEN INPUT IN-FILE.", "OpenStatementParser"},
      {"UNLOCK IN-FILE RECORD.", "UnlockStatementParser"},
      {"ALLOCATE WS-AREA RETURNING PTR.", "AllocateStatementParser"},
      {"free ptr.", "FreeStatementParser"},
      {"MOVE A TO B.", "MoveStatementParser"},
      {"INITIALIZE WS-REC.", "InitializeStatementParser"},
      {"INSPECT WS-TEXT TALLYING N FOR ALL 'A'.", "InspectStatementParser"},
      {"STRING A DELIMITED BY SIZE INTO B.", "StringStatementParser"},
      {"UNSTRING A DELIMITED BY ',' INTO B C.", "UnstringStatementParser"},
      {"ACCEPT WS-DATE FROM DATE.", "AcceptStatementParser"},
      {"READ IN-FILE AT END SET EOF TO TRUE.", "ReadStatementParser"},
      {"WRITE OUT-REC FROM WS-LINE.", "WriteStatementParser"},
      {"REWRITE OUT-REC.", "RewriteStatementParser"},
      {"DELETE IN-FILE RECORD.", "DeleteStatementParser"},
      {"START IN-FILE KEY >= K.", "StartStatementParser"},
      {"CLOSE IN-FILE.", "CloseStatementParser"},
      {"RETURN SD-FILE AT END SET EOF TO TRUE.", "ReturnStatementParser"},
      {"RELEASE SD-REC.", "ReleaseStatementParser"},
      {"DISPLAY 'TEXT'.", "DisplayStatementParser"},
      {"ADD 1 TO N.", "AddStatementParser"},
      {"SUBTRACT 1 FROM N.", "SubtractStatementParser"},
      {"MULTIPLY 2 BY N.", "MultiplyStatementParser"},
      {"DIVIDE 2 INTO N.", "DivideStatementParser"},
      {"COMPUTE N = N + 1.", "ComputeStatementParser"},
      {"SET IDX TO 1.", "SetStatementParser"},
      {"INVOKE OBJ 'M'.", "InvokeStatementParser"},
      {"XML GENERATE D FROM R.", "XmlStatementParser"},
      {"json parse d into r.", "JsonStatementParser"},
      {"INITIATE RPT.", "InitiateStatementParser"},
      {"GENERATE DTL.", "GenerateStatementParser"},
      {"TERMINATE RPT.", "TerminateStatementParser"},
      {"XML 'NO VERB'.", "none"},
      {"PARA-1.", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(parser_for(*registry, c.source), c.parser);
  }
}

TEST(StatementRegistry, EachCallBuildsANewRegistry) {
  const auto first = parsers::divisions::create_statement_registry();
  const auto second = parsers::divisions::create_statement_registry();
  // Both pointers are alive here, so unequal addresses prove two separate registries; the sizes
  // show that the second call registered as many parsers as the first.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->parsers().size(), second->parsers().size());
}

TEST(StatementRegistry, IsTheProcessWideFactory) {
  // Installed when the library loaded; installing again changes nothing.
  EXPECT_EQ(parser_for(*core::make_registry(nullptr), "CALL 'PGM'."), "CallStatementParser");
  parsers::divisions::install_statement_registry_factory();
  EXPECT_EQ(parser_for(*core::make_registry(nullptr), "CALL 'PGM'."), "CallStatementParser");

  // A division parser built with no factory of its own gets these parsers.
  const auto saved = parsers::divisions::ProcedureDivisionParser::SHARED_REGISTRY;
  // With SHARED_REGISTRY null the constructor has to ask the installed factory. A registry left
  // there earlier would be reused, and the lookup below would say nothing about the factory.
  parsers::divisions::ProcedureDivisionParser::SHARED_REGISTRY = nullptr;
  parsers::divisions::ProcedureDivisionParser parser;
  EXPECT_EQ(parser_for(*parser._statement_registry, "FREE PTR."), "FreeStatementParser");
  parsers::divisions::ProcedureDivisionParser::SHARED_REGISTRY = saved;
}

}  // namespace
