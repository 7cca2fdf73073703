/*
 * Feeds COBOL file statements to the parser and compares the resulting members, clause bodies and
 * leftover tokens with values written beside the source text. A StatementFixture using the real
 * statement registry parses one statement at its cursor, render_bodies flattens nested bodies into
 * a string, and parse_case bundles the checks that many of the cases share. Tables drive the READ,
 * WRITE, START and nesting tests. The last two tests go further: a whole program shows how the
 * FILE SECTION fills in names, and a very deep input shows that nesting stays bounded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrevan/models/statements.hpp"
#include "ostrevan/parser.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "support/body_render.hpp"
#include "support/statement_fixture.hpp"

namespace ostrevan {
namespace {

using test_support::render_bodies;
using test_support::StatementFixture;
using Text = std::optional<std::string>;
using Strings = std::vector<std::string>;
constexpr std::nullopt_t none = std::nullopt;

// Sets just the registry; the remaining fixture options keep their defaults. Expected strings such
// as COMPUTE{on_size_error:[MOVE]} depend on the verbs this registry knows.
test_support::StatementFixtureOptions real_registry() {
  return {.registry = parsers::divisions::create_statement_registry()};
}

// What every case checks besides its own members: the verb, the bodies, body statements being
// children, the token left at the cursor, and no diagnostics.
template <class Node>
std::shared_ptr<Node> parse_case(StatementFixture& f, const std::string& verb,
                                 const std::string& bodies, const std::string& rest) {
  auto stmt = f.parse<Node>();
  // The ASSERT macros return void and so can't be used in a function that returns a value. An
  // EXPECT followed by an early return does the same job, keeping the member checks below away
  // from a null pointer.
  EXPECT_NE(stmt, nullptr);
  if (!stmt) return nullptr;
  EXPECT_EQ(stmt->statement_type, verb);
  EXPECT_EQ(render_bodies(*stmt), bodies);
  EXPECT_TRUE(test_support::bodies_are_children(*stmt));
  EXPECT_EQ(f.rest(), rest);
  // The streamed message is evaluated only when the expectation fails, and then there is at least
  // one warning, so front() is not called on an empty list.
  EXPECT_TRUE(f.host.warnings.empty()) << f.host.warnings.front();
  EXPECT_TRUE(f.host.errors.empty());
  return stmt;
}

struct ReadCase {
  std::string source;
  // A member given as none must be absent from the parsed statement, not merely empty.
  Text file, into, access, lock, key;
  // Each clause is written as name:[VERBS] with its statements separated by semicolons, and a
  // statement with bodies of its own carries them in braces after its verb. A statement without
  // clauses renders as an empty string.
  std::string bodies;
  // Operands come in the order file, INTO target, key, with absent ones left out: a READ with a
  // key but no INTO gives {"f", "ws-key"}.
  Strings operands;
  std::string rest;
};

TEST(ReadStatement, Forms) {
  // Keywords are stored in upper case and names as written, so "previous" becomes PREVIOUS while
  // ws-key stays lower case. Optional words vary on purpose: END without AT still opens the at-end
  // body, and WITH LOCK may come before INTO. END-READ and a following period are both consumed,
  // which is why "end-read." leaves nothing at the cursor.
  const ReadCase cases[] = {
      {"READ ACCTFILE-FILE. NEXT-STMT",
       "ACCTFILE-FILE",
       none,
       none,
       none,
       none,
       "",
       {"ACCTFILE-FILE"},
       "NEXT-STMT"},
      {"READ F NEXT RECORD INTO WS-REC(1) AT END MOVE 'Y' TO WS-EOF END-READ",
       "F",
       "WS-REC(1)",
       "NEXT",
       none,
       none,
       "{at_end_clause:[MOVE]}",
       {"F", "WS-REC(1)"},
       ""},
      {"read f previous record with no lock key is ws-key invalid key display 'bad' "
       "not invalid key add 1 to n end-read.",
       "f",
       none,
       "PREVIOUS",
       "NO LOCK",
       "ws-key",
       "{invalid_key_clause:[DISPLAY];not_invalid_key_clause:[ADD]}",
       {"f", "ws-key"},
       ""},
      {"READ F AT END SET EOF TO TRUE NOT AT END ADD 1 TO N DISPLAY N. MOVE 1 TO X",
       "F",
       none,
       none,
       none,
       none,
       "{at_end_clause:[SET];not_at_end_clause:[ADD;DISPLAY]}",
       {"F"},
       "MOVE 1 TO X"},
      {"READ F END MOVE 1 TO X NOT END MOVE 2 TO X END-READ MOVE 3 TO Y",
       "F",
       none,
       none,
       none,
       none,
       "{at_end_clause:[MOVE];not_at_end_clause:[MOVE]}",
       {"F"},
       "MOVE 3 TO Y"},
      {"READ F WITH LOCK INTO A OF B", "F", "A OF B", none, "LOCK", none, "", {"F", "A OF B"}, ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.source);
    StatementFixture f(c.source, real_registry());
    auto stmt = parse_case<models::IOReadStatement>(f, "READ", c.bodies, c.rest);
    // Skips the member checks of this case but lets the rest of the table run.
    if (!stmt) continue;
    EXPECT_EQ(stmt->file_name, c.file);
    EXPECT_EQ(stmt->into_target, c.into);
    EXPECT_EQ(stmt->access_mode, c.access);
    EXPECT_EQ(stmt->lock_mode, c.lock);
    EXPECT_EQ(stmt->key, c.key);
    // A lone statement has no FILE SECTION to look the record up in, so the name stays absent
    // here; FileSectionFillsRecordAndFileNames covers the filled case.
    EXPECT_EQ(stmt->record_name, none);
    EXPECT_EQ(stmt->operands, c.operands);
  }
}

struct WriteCase {
  std::string source;
  // advancing holds the side, BEFORE or AFTER, and amount holds what follows it with its unit, so
  // "AFTER ADVANCING 2 LINES" splits into AFTER and "2 LINES". The word ADVANCING itself is
  // optional and not kept.
  Text record, from, advancing, amount;
  std::string bodies;
  std::string rest;
};

TEST(WriteStatement, Forms) {
  // PERFORM-X is a single hyphenated word and not the verb PERFORM, so its at_eop_clause is
  // present but empty, which differs from a clause that was never written. EOP and END-OF-PAGE
  // fill the same clause, and the AT before them may be left out.
  const WriteCase cases[] = {
      {"WRITE OUT-REC FROM WS-LINE AFTER ADVANCING 2 LINES.", "OUT-REC", "WS-LINE", "AFTER",
       "2 LINES", "", ""},
      {"WRITE RPT-REC BEFORE PAGE AT END-OF-PAGE PERFORM-X NOT AT EOP ADD 1 TO P END-WRITE",
       "RPT-REC", none, "BEFORE", "PAGE", "{at_eop_clause:[];not_at_eop_clause:[ADD]}", ""},
      {"WRITE R AFTER WS-N AT EOP ADD 1 TO P NOT END-OF-PAGE ADD 2 TO P.", "R", none, "AFTER",
       "WS-N", "{at_eop_clause:[ADD];not_at_eop_clause:[ADD]}", ""},
      {"WRITE FD-ACCT FROM ACCT-REC INVALID KEY DISPLAY 'DUP' NOT INVALID KEY MOVE 0 TO RC "
       "END-WRITE",
       "FD-ACCT", "ACCT-REC", none, none,
       "{invalid_key_clause:[DISPLAY];not_invalid_key_clause:[MOVE]}", ""},
      {"WRITE R AFTER ADVANCING C01", "R", none, "AFTER", "C01", "", ""},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.source);
    StatementFixture f(c.source, real_registry());
    auto stmt = f.parse<models::IOWriteStatement>();
    // Unlike the continue in the READ table, a failed ASSERT leaves the whole test, so later cases
    // don't run after a null statement.
    ASSERT_NE(stmt, nullptr);
    if (c.bodies.empty() || c.bodies[0] == '{') {
      EXPECT_EQ(render_bodies(*stmt), c.bodies);
    }
    EXPECT_EQ(stmt->record_name, c.record);
    EXPECT_EQ(stmt->from_clause, c.from);
    EXPECT_EQ(stmt->advancing, c.advancing);
    EXPECT_EQ(stmt->advancing_amount, c.amount);
    // The file of a written record is known only from the FILE SECTION, which these single
    // statements lack.
    EXPECT_EQ(stmt->file_name, none);
    EXPECT_TRUE(test_support::bodies_are_children(*stmt));
  }
}

// Each verb sits in its own block with its own fixture, so no cursor position or diagnostics carry
// over from one verb to the next.
TEST(FileStatements, RewriteDeleteStartCloseReturnRelease) {
  {
    // The trailing X shows that END-REWRITE closes the statement without a period and that the
    // parser doesn't read past it.
    StatementFixture f("REWRITE FD-REC FROM WS-REC INVALID KEY MOVE 'E' TO ST END-REWRITE X",
                       real_registry());
    auto stmt =
        parse_case<models::IORewriteStatement>(f, "REWRITE", "{invalid_key_clause:[MOVE]}", "X");
    EXPECT_EQ(stmt->record_name, "FD-REC");
    EXPECT_EQ(stmt->from_clause, "WS-REC");
  }
  {
    StatementFixture f(
        "DELETE ACCT-FILE RECORD INVALID KEY DISPLAY 'NF' NOT INVALID KEY "
        "DISPLAY 'OK' END-DELETE.",
        real_registry());
    auto stmt = parse_case<models::IODeleteStatement>(
        f, "DELETE", "{invalid_key_clause:[DISPLAY];not_invalid_key_clause:[DISPLAY]}", "");
    EXPECT_EQ(stmt->file_name, "ACCT-FILE");
  }
  // Spelled-out relations are reduced to symbols, and the optional words IS, THAN and TO
  // disappear: "GREATER THAN OR EQUAL TO K" becomes ">= K". A negated relation keeps its NOT, so
  // "NOT LESS THAN K" is "NOT < K" and is not turned into ">=". In the last case the KEY of
  // INVALID KEY must not be mistaken for a key condition.
  const std::pair<std::string, Text> starts[] = {
      {"START F KEY IS >= WS-KEY INVALID KEY MOVE 1 TO X.", ">= WS-KEY"},
      {"START F KEY NOT LESS THAN K INVALID KEY MOVE 1 TO X.", "NOT < K"},
      {"START F KEY IS GREATER THAN OR EQUAL TO K INVALID KEY MOVE 1 TO X.", ">= K"},
      {"START F KEY EQUAL TO K INVALID KEY MOVE 1 TO X.", "= K"},
      {"START F INVALID KEY MOVE 1 TO X.", none},
  };
  for (const auto& [source, key] : starts) {
    SCOPED_TRACE(source);
    StatementFixture f(source, real_registry());
    auto stmt = parse_case<models::IOStartStatement>(f, "START", "{invalid_key_clause:[MOVE]}", "");
    EXPECT_EQ(stmt->file_name, "F");
    EXPECT_EQ(stmt->key_condition, key);
  }
  {
    // Mixes the separators and options one CLOSE can hold: a comma after LOCK, plain spaces
    // elsewhere, and a last file whose option ends at the period.
    StatementFixture f("CLOSE A-FILE B-FILE WITH LOCK, C-FILE REEL FOR REMOVAL D NO REWIND. X",
                       real_registry());
    auto stmt = parse_case<models::IOCloseStatement>(f, "CLOSE", "", "X");
    EXPECT_EQ(stmt->file_names, (Strings{"A-FILE", "B-FILE", "C-FILE", "D"}));
    // The two lists run in parallel, so a file without an option needs a none entry to keep the
    // later ones aligned: B-FILE is at index 1, and so is its LOCK. The word WITH is dropped,
    // while FOR stays.
    EXPECT_EQ(stmt->file_options,
              (std::vector<Text>{none, "LOCK", "REEL FOR REMOVAL", "NO REWIND"}));
    EXPECT_TRUE(stmt->data_references.empty());
  }
  {
    // The WRITE inside the NOT AT END body has a FROM phrase but no handlers, so it renders as a
    // bare verb, and END-RETURN goes to the outer statement.
    StatementFixture f(
        "RETURN SORT-F RECORD INTO WS-R AT END SET DONE TO TRUE NOT AT END "
        "WRITE OUT-R FROM WS-R END-RETURN",
        real_registry());
    auto stmt = parse_case<models::ReturnStatement>(
        f, "RETURN", "{at_end_clause:[SET];not_at_end_clause:[WRITE]}", "");
    EXPECT_EQ(stmt->file_name, "SORT-F");
    EXPECT_EQ(stmt->into_target, "WS-R");
  }
  {
    // Without a period or terminator, the next verb ends the RELEASE and stays at the cursor.
    StatementFixture f("RELEASE SORT-R FROM WS-R MOVE 1 TO X", real_registry());
    auto stmt = parse_case<models::ReleaseStatement>(f, "RELEASE", "", "MOVE 1 TO X");
    EXPECT_EQ(stmt->record_name, "SORT-R");
    EXPECT_EQ(stmt->from_clause, "WS-R");
    EXPECT_EQ(stmt->data_references, (Strings{"SORT-R", "WS-R"}));
  }
}

// Bodies nest: the inner statement takes the phrases it allows, the rest go to the outer one.
TEST(FileStatements, NestedBodies) {
  // In the second case the inner READ allows NOT AT END, so it takes the first one. END-READ then
  // closes the inner READ alone, and the second NOT AT END reaches the outer READ. In the first
  // case WRITE has no AT END phrases, so NOT AT END ends it and moves up without any END-WRITE.
  const std::pair<std::string, std::string> cases[] = {
      {"READ F AT END WRITE R INVALID KEY DISPLAY 'X' NOT INVALID KEY ADD 1 TO N "
       "NOT AT END REWRITE R INVALID KEY MOVE 1 TO E. MOVE 2 TO Y",
       "{at_end_clause:[WRITE{invalid_key_clause:[DISPLAY];not_invalid_key_clause:[ADD]}];"
       "not_at_end_clause:[REWRITE{invalid_key_clause:[MOVE]}]}"},
      {"READ F AT END READ G AT END ADD 1 TO N NOT AT END ADD 2 TO N END-READ "
       "NOT AT END ADD 3 TO N END-READ",
       "{at_end_clause:[READ{at_end_clause:[ADD];not_at_end_clause:[ADD]}];"
       "not_at_end_clause:[ADD]}"},
      {"RETURN S AT END ADD A TO B ON SIZE ERROR DISPLAY 'OVF' END-ADD NOT AT END "
       "COMPUTE X = X + 1 SIZE ERROR MOVE 0 TO X. MOVE 2 TO Y",
       "{at_end_clause:[ADD{on_size_error:[DISPLAY]}];not_at_end_clause:[COMPUTE{on_size_error:["
       "MOVE]}]}"},
      {"READ F AT END IF X = 1 WRITE R INVALID KEY DISPLAY 'E' END-WRITE ELSE ADD 1 TO N END-IF "
       "NOT AT END MOVE 0 TO N. MOVE 2 TO Y",
       "{at_end_clause:[IF{then_statements:[WRITE{invalid_key_clause:[DISPLAY]}];"
       "else_statements:[ADD]}];not_at_end_clause:[MOVE]}"},
  };
  for (const auto& [source, bodies] : cases) {
    SCOPED_TRACE(source);
    StatementFixture f(source, real_registry());
    // The outer verb changes from case to case, so the statement is parsed as the base type.
    auto stmt = f.parse<models::Statement>();
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(render_bodies(*stmt), bodies);
    EXPECT_TRUE(test_support::bodies_are_children(*stmt));
    // The expected rest follows from the source: cases ending in a period are followed by MOVE 2
    // TO Y, which must stay unread, and the others are consumed to the end.
    EXPECT_EQ(f.rest(), source.find("MOVE 2 TO Y") != std::string::npos ? "MOVE 2 TO Y" : "");
  }
}

// A statement that runs into the next paragraph's header without a period ends before it, with
// a warning; the header still makes a paragraph.
TEST(FileStatements, MissingPeriodBeforeAParagraphHeader) {
  const std::string source =
      "READ IN-FILE INTO WS-REC\n"
      "    AT END MOVE 'Y' TO WS-EOF\n"
      "NEXT-PARA.\n";
  // Calls the fixture directly, since parse_case insists on having no warnings and this input has
  // to produce one.
  StatementFixture f(source, real_registry());
  auto stmt = f.parse<models::IOReadStatement>();
  ASSERT_NE(stmt, nullptr);
  EXPECT_EQ(render_bodies(*stmt), "{at_end_clause:[MOVE]}");
  // The leftover tokens are joined with spaces, so the header's period stands apart from its name.
  EXPECT_EQ(f.rest(), "NEXT-PARA .");
  // Stops the test on a wrong count, which keeps the index below within range.
  ASSERT_EQ(f.host.warnings.size(), 1u);
  EXPECT_NE(f.host.warnings[0].find("NEXT-PARA"), std::string::npos) << f.host.warnings[0];
}

// After the parse, the FILE SECTION names the file of a WRITE record and the record of a READ
// file; names compare without regard to case and qualification.
TEST(FileStatements, FileSectionFillsRecordAndFileNames) {
  // The text is in reference format, so its code starts at column 8 and the leading spaces matter.
  // IN-FILE has two records to show which one a READ gets, and WS-REC lies outside the FILE
  // SECTION so that its WRITE finds no file.
  const ParseResult result = parse_cobol(R"(       IDENTIFICATION DIVISION.
       PROGRAM-ID. FDS.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO INDD.
           SELECT OUT-FILE ASSIGN TO OUTDD.
       DATA DIVISION.
       FILE SECTION.
       FD  IN-FILE.
       01  IN-REC                PIC X(80).
       01  IN-REC-ALT            PIC X(80).
       FD  OUT-FILE.
       01  OUT-REC               PIC X(80).
       WORKING-STORAGE SECTION.
       01  WS-REC                PIC X(80).
       PROCEDURE DIVISION.
           READ in-file INTO WS-REC
               AT END WRITE out-rec FROM WS-REC
           END-READ
           REWRITE OUT-REC
           WRITE WS-REC
           GOBACK.
)",
                                         "fds.cbl");
  std::vector<std::string> seen;
  // The list includes statements nested in clause bodies, so the WRITE inside AT END shows up
  // right after its READ.
  for (const auto& node : result.program->get_all_statements()) {
    if (auto read = std::dynamic_pointer_cast<models::IOReadStatement>(node)) {
      // The name from the source comes first and the one filled in afterwards second, which is why
      // READ prints file then record and the other two print record then file. A dash marks an
      // absent name.
      seen.push_back("READ " + read->file_name.value_or("-") + " " +
                     read->record_name.value_or("-"));
    } else if (auto write = std::dynamic_pointer_cast<models::IOWriteStatement>(node)) {
      seen.push_back("WRITE " + write->record_name.value_or("-") + " " +
                     write->file_name.value_or("-"));
    } else if (auto rewrite = std::dynamic_pointer_cast<models::IORewriteStatement>(node)) {
      seen.push_back("REWRITE " + rewrite->record_name.value_or("-") + " " +
                     rewrite->file_name.value_or("-"));
    }
  }
  // IN-FILE yields IN-REC, the first of its two records. Names keep the spelling of the statement
  // that uses them, while filled-in names take that of the FILE SECTION.
  EXPECT_EQ(seen, (Strings{"READ in-file IN-REC", "WRITE out-rec OUT-FILE",
                           "REWRITE OUT-REC OUT-FILE", "WRITE WS-REC -"}));
}

// 20,000 READ ... AT END levels: the bodies nest as deep as the clause-body limit allows, the
// rest is read as following statements; nothing is lost and the stack holds.
TEST(FileStatements, DeepBodiesStayBounded) {
  constexpr int kDepth = 20000;
  std::string source;
  // One level is 14 characters, so 16 per level covers all 280,012 characters without growing the
  // string.
  source.reserve(kDepth * 16);
  for (int i = 0; i < kDepth; ++i)
    source += "READ F AT END ";
  source += "MOVE 1 TO X.";
  StatementFixture f(source, real_registry());
  std::size_t reads = 0;
  std::size_t moves = 0;
  // One parse returns one top-level statement with whatever nests inside it. The loop goes on
  // until the input runs out, adding up the pieces that the depth limit splits apart.
  while (auto stmt = f.parse<models::Statement>()) {
    // An explicit stack keeps this walk from recursing. The raw pointers stay valid because stmt
    // owns the tree for the whole iteration.
    std::vector<const models::Statement*> stack{stmt.get()};
    while (!stack.empty()) {
      const models::Statement* top = stack.back();
      stack.pop_back();
      if (top->statement_type == "READ") ++reads;
      if (dynamic_cast<const models::MoveStatement*>(top) != nullptr) ++moves;
      // The cast is unchecked and relies on the children of these READ and MOVE statements being
      // statements themselves.
      for (const auto& child : top->children)
        stack.push_back(static_cast<const models::Statement*>(child.get()));
    }
  }
  // Exact counts catch both a level dropped at the limit and one read twice when parsing resumes.
  EXPECT_EQ(reads, static_cast<std::size_t>(kDepth));
  EXPECT_EQ(moves, 1u);
  EXPECT_EQ(f.rest(), "");
  // Passing the limit must be reported as an error, not just handled quietly.
  EXPECT_FALSE(f.host.errors.empty());
}

}  // namespace
}  // namespace ostrevan
