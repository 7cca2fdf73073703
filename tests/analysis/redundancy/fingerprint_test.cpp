/*
 * Checks how a paragraph's statement tree is turned into a fingerprint that can be compared and
 * hashed to find clones. Text is first normalised: type 1 keeps it as written, type 2 replaces
 * identifiers with ID1, ID2 and so on through a map that lasts for one paragraph. The descent then
 * builds nested tuples and counts leaf statements on the way. The tests go from text to single
 * statements to whole paragraphs, and end with cycles, shared nodes and very deep trees. Shapes
 * are compared through debug_string(), where None marks an absent part and () an empty one.
 */
#include "ostrevan/analysis/redundancy/fingerprint.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/program_flow/flow_trees.hpp"
#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::flow_trees {
namespace {

namespace rd = analysis::redundancy::detail;
using rd::Fingerprinter;

// An absent verb is allowed and differs from an empty one; the shape then shows None in its place.
NodePtr leaf(std::optional<std::string> verb, Names operands) {
  auto s = std::make_shared<PlainStatement>(std::move(verb));
  s->operands = std::move(operands);
  return s;
}

NodePtr move(std::string from, std::string to) {
  return leaf("MOVE", {from, to});
}

// A node of the tree that is not a statement.
class Remark : public ASTNode {
 public:
  // Gives the descent a node with no statement type to read, so the class name has to serve as the
  // tag.
  std::string_view class_name() const override { return "Remark"; }
};

std::shared_ptr<SearchStatement> search(std::vector<SearchWhenClause> whens,
                                        std::optional<StatementList> at_end = std::nullopt) {
  auto s = std::make_shared<SearchStatement>(at());
  s->statement_type = "SEARCH";
  s->when_clauses = std::move(whens);
  s->at_end_clause = std::move(at_end);
  return s;
}

std::shared_ptr<PerformStatement> perform_until(std::string until, StatementList body) {
  auto s = perform(std::nullopt, std::move(body));
  s->perform_type = "UNTIL";
  // An empty text leaves the condition unset, which is a different input from a condition without
  // text.
  if (!until.empty()) s->until_condition = condition(std::move(until));
  return s;
}

// Fingerprints one statement without the paragraph's outer tuple. Each call uses a new
// fingerprinter, so numbering starts at ID1.
std::string shape(const NodePtr& stmt, bool type2 = false) {
  return Fingerprinter(type2)._fp(*stmt).debug_string();
}

std::string paragraph_shape(StatementList statements, bool type2) {
  return Fingerprinter(type2)
      .fingerprint_paragraph(*paragraph("P", std::move(statements)))
      .debug_string();
}

// The fingerprinter and the paragraph are temporaries that end with this expression, so the
// returned value has to stand without them.
rd::Fingerprint fingerprint_of(StatementList statements, bool type2) {
  return Fingerprinter(type2).fingerprint_paragraph(*paragraph("P", std::move(statements)));
}

TEST(NormalizeText, ReplacesIdentifierTokensOutsideQuotedRuns) {
  struct Case {
    std::string text;
    std::string type2;
  };
  // A quoted run is kept only when it is closed: in 'ABC the quote is an ordinary character and
  // ABC is replaced. A token may end in a hyphen, but an underscore or a non-ASCII byte splits it,
  // so WS_A gives two placeholders. Digits in front stay, as in 12ID1. Reserved words are
  // recognised in any case and keep their spelling, so Move survives. A name that is itself ID1 is
  // numbered like the others and becomes ID2 after X.
  const std::vector<Case> cases = {
      {"WS-A", "ID1"},
      {"'WS-A'", "'WS-A'"},
      {"\"WS-A\"", "\"WS-A\""},
      {"'IT''S'", "'IT''S'"},
      {"'ABC", "'ID1"},
      {"'A\"B' C \"D", "'A\"B' ID1 \"ID2"},
      {"\"A'B\" C", "\"A'B\" ID1"},
      {"100", "100"},
      {"3.5", "3.5"},
      {"12AB", "12ID1"},
      {"1.5E3", "1.5ID1"},
      {"WS_A", "ID1_ID2"},
      {"WS-A-", "ID1"},
      {"X ID1 X", "ID1 ID2 ID1"},
      {"Move ws-a TO Ws-B", "Move ID1 TO ID2"},
      {"WS-A > ZERO AND WS-B(I) = SPACES", "ID1 > ZERO AND ID2(ID3) = SPACES"},
      {"T\xc3\xa9TE", "ID1\xc3\xa9ID2"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rd::IdMap map;
    EXPECT_EQ(rd::_normalize_text(c.text, true, map), c.type2);
    // In type-1 mode the text must come back unchanged and the map must gain no entry, or a later
    // type-2 number would shift.
    rd::IdMap untouched;
    EXPECT_EQ(rd::_normalize_text(c.text, false, untouched), c.text);
    EXPECT_TRUE(untouched.empty());
  }
  rd::IdMap map;
  // Absent text stays absent instead of turning into an empty string, so the two remain
  // distinguishable in a fingerprint.
  EXPECT_EQ(rd::_normalize_text(std::nullopt, true, map), std::nullopt);
}

TEST(NormalizeText, NumbersPlaceholdersInFirstSeenOrderAcrossTexts) {
  rd::IdMap map;
  EXPECT_EQ(rd::_normalize_text("ws-a WS-B", true, map), "ID1 ID2");
  // WS-A and ws-b were met in the first text in another case and still get their old numbers; only
  // WS-C is new and takes ID3.
  EXPECT_EQ(rd::_normalize_text("WS-C WS-A ws-b", true, map), "ID3 ID1 ID2");
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at("WS-C"), "ID3");
  // Clearing has to reset the counter along with the entries, since WS-C held ID3 before and must
  // now get ID1.
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find("WS-A"), nullptr);
  EXPECT_EQ(rd::_normalize_text("WS-C", true, map), "ID1");
}

// A hundred names make the map grow well past a handful of entries, and the second round refills
// it after a clear.
TEST(NormalizeText, ManyNamesKeepTheirPlaceholdersAcrossAClear) {
  rd::IdMap map;
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= 100; ++i) {
      const std::string name = (round ? "B-" : "A-") + std::to_string(i);
      EXPECT_EQ(map.add(name), "ID" + std::to_string(i));
    }
    // Looking up in reverse after all the insertions shows that growth has not disturbed earlier
    // entries.
    for (int i = 100; i >= 1; --i)
      EXPECT_EQ(map.at((round ? "B-" : "A-") + std::to_string(i)), "ID" + std::to_string(i));
    // In the second round A-1 is a leftover of the first and must not be found after the clear.
    EXPECT_EQ(map.find(round ? "A-1" : "B-1"), nullptr);
    map.clear();
  }
}

TEST(SelectorText, BuildsTheCompactSelectorText) {
  struct Case {
    WhenSelector selector;
    std::string text;
  };
  // A missing bound or value is written as None, while a missing condition text stays empty after
  // COND:. Any shows that kinds other than Range and Condition use the value and not the text: its
  // text is set, yet the result is Any:None.
  const std::vector<Case> cases = {
      {{.type = "Range", .start = "1", .end = "10"}, "RANGE:1..10"},
      {{.type = "Range", .end = "10"}, "RANGE:None..10"},
      {{.type = "Condition"}, "COND:"},
      {{.type = "Condition", .text = "WS-AGE > 65"}, "COND:WS-AGE > 65"},
      {{.type = "Identifier"}, "Identifier:None"},
      {{.type = "Literal", .value = "'Y'", .text = "'Y'"}, "Literal:'Y'"},
      {{.type = "Any", .text = "ANY"}, "Any:None"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rd::_selector_text(c.selector), c.text);
  rd::IdMap map;
  // The whole selector text is normalised, its leading word included, so Identifier takes ID1 and
  // the real name gets ID2. The number used up this way shows again in the EVALUATE shapes.
  EXPECT_EQ(rd::_normalize_text(rd::_selector_text({.type = "Identifier", .value = "WS-CODE"}),
                                true, map),
            "ID1:ID2");
}

TEST(SubjectText, RendersExpressionsAndKeepsWords) {
  EXPECT_EQ(rd::_subject_text(expression("WS-A + 1")), "WS-A + 1");
  EXPECT_EQ(rd::_subject_text(std::string("TRUE")), "TRUE");
  // A null expression yields the word None, so the caller needs no check of its own.
  EXPECT_EQ(rd::_subject_text(ExpressionPtr()), "None");
}

TEST(Fingerprint, StatementShapes) {
  // The last argument is an OTHER branch that is present but empty. It must end in () where a
  // missing branch gives None.
  auto evaluate_other = evaluate(
      {expression("WS-A"), std::string("TRUE")},
      {when({literal("1"), {.type = "Condition", .text = "B > 2"}}, list({move("1", "X")}))},
      StatementList{});
  auto nameless = std::make_shared<PlainStatement>(std::nullopt);
  struct Case {
    const char* what;
    NodePtr stmt;
    std::string shape;
  };
  // A PERFORM without a body is treated as a leaf, so its UNTIL text does not appear. SEARCH gives
  // () for a missing AT END, unlike EVALUATE, which gives None for a missing OTHER. A one-element
  // tuple carries a trailing comma.
  const std::vector<Case> cases = {
      {"leaf", move("1", "WS-A"), R"(("MOVE", ("1", "WS-A")))"},
      {"leaf without operands", plain("EXIT"), R"(("EXIT", ()))"},
      {"statement_type absent", nameless, R"((None, ()))"},
      {"not a statement", std::make_shared<Remark>(), R"(("Remark", ()))"},
      {"IF", if_("WS-A > 1", list({move("1", "X")})),
       R"(("IF", "WS-A > 1", (("MOVE", ("1", "X")),), ()))"},
      {"IF without condition", if_("", {}, list({plain("EXIT")})),
       R"(("IF", "", (), (("EXIT", ()),)))"},
      {"EVALUATE without OTHER", evaluate({expression("WS-A")}, {}),
       R"(("EVALUATE", ("WS-A",), (), None))"},
      {"EVALUATE with an empty OTHER", evaluate_other,
       R"(("EVALUATE", ("WS-A", "TRUE"), ((("Literal:1", "COND:B > 2"), (("MOVE", ("1", "X")),)),), ()))"},
      {"SEARCH", search({{std::nullopt, {}}, {"T(I) = 1", list({plain("EXIT")})}}),
       R"(("SEARCH", ((None, ()), ("T(I) = 1", (("EXIT", ()),))), ()))"},
      {"SEARCH with AT END", search({}, list({plain("EXIT")})),
       R"(("SEARCH", (), (("EXIT", ()),)))"},
      {"inline PERFORM", perform_until("WS-A > 1", list({move("1", "X")})),
       R"(("PERFORM_INLINE", "UNTIL", "WS-A > 1", (("MOVE", ("1", "X")),)))"},
      {"inline PERFORM without UNTIL", perform(std::nullopt, list({plain("EXIT")})),
       R"(("PERFORM_INLINE", None, "", (("EXIT", ()),)))"},
      {"PERFORM of a procedure", perform("P2"), R"(("PERFORM", ()))"},
      {"inline PERFORM with an empty body", perform_until("WS-A > 1", {}), R"(("PERFORM", ()))"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shape(c.stmt), c.shape) << c.what;
}

TEST(Fingerprint, PlaceholdersFollowTheDescent) {
  // The condition is numbered first, then the THEN branch, then ELSE: WS-C is ID1, WS-A ID2 and
  // WS-B ID3.
  EXPECT_EQ(
      shape(if_("WS-C > 0", list({move("WS-A", "WS-B")}), list({move("WS-B", "WS-C")})), true),
      R"(("IF", "ID1 > 0", (("MOVE", ("ID2", "ID3")),), (("MOVE", ("ID3", "ID1")),)))");
  // An inline PERFORM numbers its body before the UNTIL condition, although the condition is
  // printed first. So WS-A is ID1, and WS-Z, met second in the MOVE, is ID2 in both places.
  // Changing that order would change type-2 fingerprints.
  EXPECT_EQ(shape(perform_until("WS-Z > 0", list({move("WS-A", "WS-Z")})), true),
            R"(("PERFORM_INLINE", "UNTIL", "ID2 > 0", (("MOVE", ("ID1", "ID2")),)))");
  // Subjects come first, then each WHEN with its selectors before its body, then OTHER. WS-S is
  // ID1, the word Identifier ID2, WS-V ID3, WS-T ID4 and WS-U ID5.
  EXPECT_EQ(
      shape(evaluate({expression("WS-S")},
                     {when({{.type = "Identifier", .value = "WS-V"}}, list({move("1", "WS-T")}))},
                     list({move("WS-U", "WS-S")})),
            true),
      R"(("EVALUATE", ("ID1",), ((("ID2:ID3",), (("MOVE", ("1", "ID4")),)),), )"
      R"((("MOVE", ("ID5", "ID1")),)))");
  // Each WHEN numbers its condition and then its body, and AT END comes last: WS-K is ID1, WS-M
  // ID2, WS-N ID3.
  EXPECT_EQ(
      shape(search({{"WS-K = 1", list({move("WS-M", "WS-K")})}}, list({move("WS-N", "WS-M")})),
            true),
      R"(("SEARCH", (("ID1 = 1", (("MOVE", ("ID2", "ID1")),)),), (("MOVE", ("ID3", "ID2")),)))");
  EXPECT_EQ(paragraph_shape(list({move("WS-A", "WS-B"), move("WS-B", "WS-X")}), true),
            R"((("MOVE", ("ID1", "ID2")), ("MOVE", ("ID2", "ID3"))))");
}

TEST(Fingerprint, CountsTheLeavesTheDescentReaches) {
  auto call_with_handler = call("'PROG'");
  call_with_handler->on_exception = list({plain("DISPLAY"), plain("DISPLAY")});
  struct Case {
    const char* what;
    StatementList statements;
    std::int64_t leaves;
  };
  std::vector<Case> cases;
  // Compounds do not count themselves, only the leaves below them. Of the four empty ones, just
  // the PERFORM adds 1, because without a body it is a leaf. The nested case has one MOVE, two in
  // the PERFORM and one in the ELSE branch, which makes 4.
  cases.push_back({"empty paragraph", {}, 0});
  cases.push_back({"compounds with empty bodies",
                   list({if_("A", {}), evaluate({}, {}), search({}), perform_until("A", {})}), 1});
  cases.push_back({"nested",
                   list({if_("A", list({plain(), perform_until("B", list({plain(), plain()}))}),
                             list({plain()}))}),
                   4});
  cases.push_back({"a handler of a leaf does not count", list({call_with_handler}), 1});
  for (Case& c : cases) {
    // The count is left on the fingerprinter as a by-product, so it is read after the call and
    // each case gets its own object.
    Fingerprinter fingerprinter(false);
    fingerprinter.fingerprint_paragraph(*paragraph("P", std::move(c.statements)));
    EXPECT_EQ(fingerprinter.leaf_count, c.leaves) << c.what;
  }
}

TEST(Fingerprint, EqualityByMode) {
  struct Case {
    const char* what;
    StatementList a;
    StatementList b;
    bool type1_equal;
    bool type2_equal;
  };
  std::vector<Case> cases;
  cases.push_back({"verbatim", list({move("1", "WS-A")}), list({move("1", "WS-A")}), true, true});
  // Both sides become (ID1, ID2), (ID2, ID1). The inconsistent case below gives (ID1, ID1) against
  // (ID1, ID2), so its two sides stay apart.
  cases.push_back({"renamed consistently", list({move("WS-A", "WS-B"), move("WS-B", "WS-A")}),
                   list({move("X-1", "X-2"), move("X-2", "X-1")}), false, true});
  cases.push_back({"renamed inconsistently", list({move("WS-A", "WS-A")}),
                   list({move("X-1", "X-2")}), false, false});
  // Identifier case disappears only through renumbering. A reserved word keeps its spelling in
  // both modes, so ZERO and zero differ even in type 2.
  cases.push_back({"identifier case only", list({move("ws-a", "WS-B")}),
                   list({move("WS-A", "ws-b")}), false, true});
  cases.push_back({"reserved word case", list({move("ZERO", "WS-A")}), list({move("zero", "WS-A")}),
                   false, false});
  cases.push_back(
      {"changed literal", list({move("'A'", "WS-A")}), list({move("'B'", "WS-A")}), false, false});
  cases.push_back({"different verbs", list({leaf("ADD", {"1", "X"})}),
                   list({leaf("SUBTRACT", {"1", "X"})}), false, false});
  // Both have the tag IF, but a leaf holds one tuple of operands where an IF holds a condition and
  // two bodies.
  cases.push_back({"leaf tagged IF against an IF", list({leaf("IF", {"A"})}), list({if_("A", {})}),
                   false, false});
  cases.push_back({"absent against empty OTHER", list({evaluate({}, {})}),
                   list({evaluate({}, {}, StatementList{})}), false, false});
  cases.push_back({"absent tag against the class name", list({plain(std::nullopt)}),
                   list({plain("PlainStatement")}), false, false});
  // Only one side has a repeat count, and both compare equal, so times takes no part in the
  // fingerprint.
  cases.push_back({"the repeat count and the location do not matter", list({[] {
                     auto p = perform_until("X > 1", list({plain()}));
                     p->times = "3";
                     return p;
                   }()}),
                   list({perform_until("X > 1", list({plain()}))}), true, true});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fingerprint_of(c.a, false) == fingerprint_of(c.b, false), c.type1_equal);
    EXPECT_EQ(fingerprint_of(c.a, true) == fingerprint_of(c.b, true), c.type2_equal);
    if (c.type1_equal) {
      // Equal fingerprints must have equal hashes, or grouping by hash would miss clones.
      EXPECT_EQ(fingerprint_of(c.a, false).hash(), fingerprint_of(c.b, false).hash());
    }
  }
}

// Operands are kept apart by structure, not by printed punctuation, so one operand holding quotes
// and brackets cannot pass for two.
TEST(Fingerprint, TextsThatLookLikeTheEncodingStayApart) {
  EXPECT_NE(fingerprint_of(list({leaf("A", {"B", "C"})}), false),
            fingerprint_of(list({leaf("A", {"B\"), (\"C"})}), false));
  EXPECT_NE(fingerprint_of(list({leaf("T1:A", {})}), false),
            fingerprint_of(list({leaf("T", {})}), false));
  // The printed form escapes quotes and backslashes, so a verb containing them stays readable as
  // one text.
  EXPECT_EQ(shape(leaf("Q\"\\", {})), R"(("Q\"\\", ()))");
}

TEST(Fingerprint, AStatementInsideItsOwnBodyIsAnError) {
  auto loop = if_("A", {});
  loop->location = SourceLocation(42, 12);
  // The IF holds a second IF that holds the first again, so the cycle is found two levels down,
  // not in a node's direct child.
  loop->then_statements.push_back(if_("B", list({loop})));
  try {
    shape(loop);
    // Reached only when no error was thrown; without it a descent that returned normally would
    // pass.
    ADD_FAILURE() << "no error";
  } catch (const core::exceptions::ValueError& error) {
    // The message names the statement that repeats, by its line and class, not the inner IF that
    // leads back to it.
    EXPECT_STREQ(error.what(),
                 "cyclic statement tree at line 42: the IfStatement holds itself in its own body");
  }
  loop->then_statements.clear();  // breaks the ownership cycle
}

// Meeting a node twice side by side is no cycle, so only a node still being descended may count as
// one. The leaf is counted each time it is reached, once in each IF and once on its own, which
// makes 3. The second visit reuses the numbers of the first.
TEST(Fingerprint, ASharedChildIsFingerprintedAtEachOccurrence) {
  NodePtr shared_leaf = move("WS-A", "WS-B");
  NodePtr shared_if = if_("WS-C", list({shared_leaf}));
  Fingerprinter fingerprinter(true);
  const std::string text =
      fingerprinter
          .fingerprint_paragraph(*paragraph("P", list({shared_if, shared_if, shared_leaf})))
          .debug_string();
  EXPECT_EQ(
      text,
      R"((("IF", "ID1", (("MOVE", ("ID2", "ID3")),), ()), ("IF", "ID1", (("MOVE", ("ID2", "ID3")),), ()), )"
      R"(("MOVE", ("ID2", "ID3"))))");
  EXPECT_EQ(fingerprinter.leaf_count, 3);
}

// A paragraph whose one statement nests `depth` levels: IF, inline PERFORM, EVALUATE and SEARCH
// in turn, with one leaf at the bottom.
ParagraphPtr deep_paragraph(int depth, const std::string& name) {
  NodePtr inner = move("WS-A", name);
  // The tree grows from the inside out, so the last level is the outermost. With a depth of 100000
  // that is level 99999, whose remainder 3 makes it a SEARCH, with an EVALUATE directly inside.
  for (int level = 0; level < depth; ++level) {
    switch (level % 4) {
      case 0:
        inner = if_(name + " > 1", list({inner}));
        break;
      case 1:
        inner = perform_until(name + " > 2", list({inner}));
        break;
      case 2:
        inner = evaluate({expression(name)}, {when({literal("1")}, list({inner}))});
        break;
      default:
        inner = search({{name + " = 3", list({inner})}});
        break;
    }
  }
  return paragraph(name, list({inner}));
}

TEST(Fingerprint, HundredThousandLevelsOnASmallStack) {
  bool done = false;
  ASSERT_TRUE(run_on_small_stack([&] {
    // The trees differ only in WS-X against WS-Y, so they match in type 2. They are built and
    // freed in the callback too, on the same small stack.
    ParagraphPtr first = deep_paragraph(100'000, "WS-X");
    ParagraphPtr second = deep_paragraph(100'000, "WS-Y");
    Fingerprinter a(true);
    Fingerprinter b(true);
    const rd::Fingerprint fa = a.fingerprint_paragraph(*first);
    const rd::Fingerprint fb = b.fingerprint_paragraph(*second);
    EXPECT_EQ(a.leaf_count, 1);
    // Comparison, hashing and printing each have to cope with the full depth, not only the descent
    // that builds the fingerprint.
    EXPECT_TRUE(fa == fb);
    EXPECT_EQ(fa.hash(), fb.hash());
    const std::string text = fa.debug_string();
    EXPECT_EQ(text.substr(0, 40), R"((("SEARCH", (("ID1 = 3", (("EVALUATE", ()");
    // Set last, so the check after the run shows that the callback got to its end.
    done = true;
  }));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace ostrevan::flow_trees
