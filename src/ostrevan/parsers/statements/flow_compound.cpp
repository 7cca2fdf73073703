// IF, EVALUATE, PERFORM and SEARCH: one loop with a stack of open statements reads a compound
// statement with every compound statement nested in its bodies.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/core/registry.hpp"
#include "ostrevan/parsers/statements/flow_internal.hpp"
#include "ostrevan/parsers/statements/flow_parsers.hpp"

namespace ostrevan::parsers::statements {

namespace {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;
using models::StatementList;
using namespace flow_detail;

// Builds the node of a compound statement together with all the statements in its bodies. do_parse
// hands the stream to a BodyReader, which opens the root with open_statement and then repeats
// step() until its stack of frames is empty. A step tests for the end of input, a period and a
// paragraph or division boundary, then for words of the innermost frame, and only then for an
// outer statement's words or a new statement. That order gives ELSE, WHEN and terminators to the
// nearest statement that can take them. New statements go to the body that the top frame points
// to.
enum class Kind { if_statement, evaluate, perform, search };

std::string_view verb_of(Kind kind) {
  switch (kind) {
    case Kind::if_statement:
      return "IF";
    case Kind::evaluate:
      return "EVALUATE";
    case Kind::perform:
      return "PERFORM";
    case Kind::search:
      return "SEARCH";
  }
  return "";
}

// The spellings must stay upper case with the END- prefix, because handle_frame_word and
// handle_terminator compare them with the upper-cased word at the cursor.
std::string_view terminator_of(Kind kind) {
  switch (kind) {
    case Kind::if_statement:
      return "END-IF";
    case Kind::evaluate:
      return "END-EVALUATE";
    case Kind::perform:
      return "END-PERFORM";
    case Kind::search:
      return "END-SEARCH";
  }
  return "";
}

// One open statement: the node and the body its next statements go to.
struct Frame {
  Kind kind;
  // The same node has already been given to the enclosing body when a nested frame is pushed, so
  // later statements are added to it in place and closing a frame needs no linking step.
  std::shared_ptr<models::Statement> node;
  // Borrowed from the stream and kept for the line and location in warnings, so the tokens must
  // outlive the frame.
  const Token* verb;
  // Null while no body is open (EVALUATE before its first WHEN, SEARCH before AT END or WHEN).
  StatementList* body = nullptr;
  // Set by the first ELSE of an IF. A second ELSE is then refused and goes to an enclosing IF.
  bool in_else = false;
  // Verbs skipped without a parser in this frame's bodies, whose END-verb is theirs.
  std::vector<std::string> skipped_verbs = {};
};

std::string at_line(const Token* token) {
  return _utils::detail::line_suffix(token);
}

// Opens the statement at the cursor. Returns the node; `frame` is set when the statement holds
// a body (an out-of-line PERFORM holds none and is complete).
std::shared_ptr<models::Statement> open_statement(ITokenStream& token_stream,
                                                  std::optional<Frame>& frame) {
  // The cursor must be on one of the four verbs: the token is dereferenced unchecked, and any word
  // other than IF, EVALUATE or SEARCH is read as PERFORM.
  const Token* verb = token_stream.peek();
  const _utils::UpperWord word(*verb);
  if (word == "IF") {
    auto node = start_statement<models::IfStatement>(token_stream, "IF");
    _conditions::ConditionText condition = _conditions::read_condition(token_stream);
    // A missing condition is reported but the frame is still opened, so the branches and END-IF
    // are read as part of this IF.
    if (condition.empty()) {
      report_error(token_stream, "IF statement requires a condition", verb->location);
    } else {
      add_references(*node, condition);
      node->condition = condition.to_condition();
    }
    take_word(token_stream, "THEN");
    frame = Frame{Kind::if_statement, node, verb, &node->then_statements};
    return node;
  }
  if (word == "EVALUATE") {
    auto node = start_statement<models::EvaluateStatement>(token_stream, "EVALUATE");
    read_evaluate_subjects(token_stream, *node);
    if (!word_at(token_stream, "WHEN"))
      report_error(token_stream, "EVALUATE requires WHEN" + at_line(verb), verb->location);
    // The body stays null until open_when sets it. Without a WHEN, dispatch skips what follows
    // word by word with a warning, until a WHEN or something that closes the frame.
    frame = Frame{Kind::evaluate, node, verb};
    return node;
  }
  if (word == "SEARCH") {
    auto node = start_statement<models::SearchStatement>(token_stream, "SEARCH");
    read_search_head(token_stream, *node);
    frame = Frame{Kind::search, node, verb};
    return node;
  }
  auto node = start_statement<models::PerformStatement>(token_stream, "PERFORM");
  read_perform_head(token_stream, *node);
  if (node->is_inline) {
    frame = Frame{Kind::perform, node, verb, &node->inline_statements};
  } else {
    // The period of an out-of-line PERFORM is taken here, so dispatch has to look back at the
    // previous token to learn that the sentence has ended.
    take_period(token_stream);
  }
  return node;
}

// Any class derived from CompoundStatementParser counts, so a new one also needs its own branch in
// open_statement, or its statement would be read as a PERFORM. A null parser gives false.
bool is_compound_parser(const core::IStatementParser* parser) {
  return dynamic_cast<const CompoundStatementParser*>(parser) != nullptr;
}

// The parse of one compound statement and of everything nested in it.
class BodyReader {
 public:
  // A stream without a registry leaves registry_ null. dispatch then finds no parser for any word
  // and passes them all to skip_unparsed.
  explicit BodyReader(ITokenStream& token_stream)
      : stream_(token_stream), registry_(token_stream._registry.value_or(nullptr)) {}

  // The root is held apart from the stack, because closing its frame drops that frame's reference
  // to the node. An out-of-line PERFORM opens no frame and is returned at once.
  models::NodePtr read() {
    std::optional<Frame> first;
    std::shared_ptr<models::Statement> root = open_statement(stream_, first);
    if (!first) return root;
    frames_.push_back(std::move(*first));
    while (!frames_.empty())
      step();
    return root;
  }

 private:
  // Handles one token or one whole statement. A branch that consumes nothing closes at least one
  // frame instead, which is what makes the loop in read() end.
  void step() {
    const Token* token = stream_.peek();
    if (token == nullptr) {
      close_all("the end of the source");
      return;
    }
    if (token->type == TokenType::PERIOD) {
      stream_.consume();
      close_all_at_period(token);
      return;
    }
    // The boundary is not consumed, because it belongs to whoever reads the next paragraph or
    // division. The test comes before the frame words so that a paragraph name is not taken into
    // an open body.
    if (_utils::detail::at_program_or_division_end(stream_) ||
        (token->type == TokenType::IDENTIFIER && _utils::looks_like_paragraph_boundary(stream_))) {
      _utils::warn_paragraph_boundary_swallowed(stream_);
      close_all("the next paragraph or division");
      return;
    }
    const _utils::UpperWord word(*token);
    if (handle_frame_word(*token, word.view())) return;
    if (token->type == TokenType::ELSE || token->type == TokenType::WHEN || word == "ELSE" ||
        word == "WHEN") {
      // Belongs to an enclosing statement: this one ends without its terminator.
      const Frame& top = frames_.back();
      if (top.kind == Kind::perform)
        warn(stream_,
             "PERFORM" + at_line(top.verb) + " has no END-PERFORM: ended by " + word.str() +
                 at_line(token),
             top.verb);
      close_top();
      // The word stays at the cursor, so the next step offers it to the frame below. In IF A IF B
      // ... ELSE ... ELSE ..., the second ELSE closes the inner IF here and then opens the else
      // body of the outer one.
      return;
    }
    if (_utils::is_scope_terminator(word.view())) {
      handle_terminator(*token, word.view());
      return;
    }
    dispatch(*token, word);
  }

  // ELSE, WHEN, AT END and the frame's own terminator. True when it handled the token.
  bool handle_frame_word(const Token& token, std::string_view word) {
    Frame& top = frames_.back();
    if (word == terminator_of(top.kind)) {
      stream_.consume();
      close_top();
      // Only the root's terminator takes a following period. After a nested terminator the period
      // is left for the next step, which must see it to close the enclosing statements.
      if (frames_.empty()) take_period(stream_);
      return true;
    }
    switch (top.kind) {
      case Kind::if_statement:
        if ((token.type == TokenType::ELSE || word == "ELSE") && !top.in_else) {
          stream_.consume();
          top.in_else = true;
          top.body = &static_cast<models::IfStatement&>(*top.node).else_statements;
          return true;
        }
        return false;
      case Kind::evaluate:
        if (token.type == TokenType::WHEN || word == "WHEN") {
          open_when(top);
          return true;
        }
        return false;
      case Kind::search:
        return handle_search_word(top, token, word);
      case Kind::perform:
        return false;
    }
    return false;
  }

  void open_when(Frame& top) {
    auto& evaluate = static_cast<models::EvaluateStatement&>(*top.node);
    const Token* when = stream_.consume();
    if (word_at(stream_, "OTHER")) {
      stream_.consume();
      // A repeated WHEN OTHER keeps the first one's clause and location, and its statements are
      // appended to the same body after the error.
      if (evaluate.default_when) {
        report_error(stream_, "EVALUATE has a second WHEN OTHER" + at_line(when), when->location);
      } else {
        evaluate.default_when.emplace();
        evaluate.default_when->location = when->location;
      }
      top.body = &evaluate.default_when->statements;
      return;
    }
    // WHEN phrases with no statement between them share one body.
    const bool shares_body = !evaluate.when_clauses.empty() && top.body != nullptr &&
                             top.body == &evaluate.when_clauses.back().statements &&
                             top.body->empty();
    if (!shares_body) {
      evaluate.when_clauses.emplace_back();
      evaluate.when_clauses.back().location = when->location;
    }
    models::WhenClause& clause = evaluate.when_clauses.back();
    read_when_selectors(stream_, evaluate, clause);
    // Set again after each WHEN, since adding a clause may move the earlier ones and leave the old
    // pointer invalid.
    top.body = &clause.statements;
  }

  bool handle_search_word(Frame& top, const Token& token, std::string_view word) {
    auto& search = static_cast<models::SearchStatement&>(*top.node);
    if (token.type == TokenType::WHEN || word == "WHEN") {
      const Token* when = stream_.consume();
      search.when_clauses.emplace_back();
      models::SearchWhenClause& clause = search.when_clauses.back();
      _conditions::ConditionText condition = _conditions::read_condition(stream_);
      if (condition.empty()) {
        report_error(stream_, "SEARCH WHEN requires a condition", when->location);
      } else {
        add_references(search, condition);
        clause.condition = std::move(condition.text);
      }
      top.body = &clause.statements;
      return true;
    }
    // AT END is accepted once and only before the first WHEN. This also keeps emplace below from
    // replacing a list that already holds statements.
    if (!search.when_clauses.empty() || search.at_end_clause) return false;
    const bool at_end = (token.type == TokenType::AT || word == "AT") && word_at(stream_, "END", 1);
    // A bare END is accepted as well as AT END. END-SEARCH is a different word and was handled
    // before this method is called.
    if (!at_end && word != "END") return false;
    if (at_end) stream_.consume();
    stream_.consume();
    search.at_end_clause.emplace();
    top.body = &*search.at_end_clause;
    return true;
  }

  // A scope terminator that is not the top frame's own.
  void handle_terminator(const Token& token, std::string_view word) {
    Frame& top = frames_.back();
    std::vector<std::string>& skipped = top.skipped_verbs;
    // The newest skipped verb is tried first, and substr(4) drops the END- prefix: END-READ looks
    // for a skipped READ. A match is consumed and forgotten, so it closes no frame.
    for (auto it = skipped.rbegin(); it != skipped.rend(); ++it) {
      if (word.substr(4) == *it) {
        // A reverse iterator's base() lies one element further on, so stepping once before the
        // conversion yields the forward iterator to the matched verb itself.
        skipped.erase(std::next(it).base());
        stream_.consume();
        return;
      }
    }
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      if (terminator_of(it->kind) == word) {
        // An enclosing statement's terminator: the statements inside it end here.
        warn(stream_,
             std::string(verb_of(top.kind)) + at_line(top.verb) + " has no " +
                 std::string(terminator_of(top.kind)) + ": ended by " + std::string(word) +
                 at_line(&token),
             top.verb);
        // Only the top frame is closed and the terminator is not consumed. For IF ... EVALUATE ...
        // SEARCH ... END-IF, two steps warn about and close SEARCH and EVALUATE, and a third
        // matches END-IF to the IF.
        close_top();
        return;
      }
    }
    // Not ours: the statement that holds this one (a clause body, a paragraph) takes it.
    close_all(nullptr);
  }

  void dispatch(const Token& token, const _utils::UpperWord& word) {
    Frame& top = frames_.back();
    if (top.body == nullptr) {
      warn(stream_,
           "Unexpected '" + word.str() + "'" + at_line(&token) + " in " +
               std::string(verb_of(top.kind)) + at_line(top.verb) +
               " before its first WHEN; skipped",
           &token);
      stream_.consume();
      return;
    }
    core::IStatementParser* parser = registry_ ? registry_->find_parser(stream_) : nullptr;
    if (parser == nullptr) {
      skip_unparsed(token, word);
      return;
    }
    if (is_compound_parser(parser)) {
      std::optional<Frame> frame;
      std::shared_ptr<models::Statement> node = open_statement(stream_, frame);
      // The node is attached before its frame is pushed, because push_back may reallocate frames_
      // and invalidate top.
      top.node->append_to_body(*top.body, node);
      if (frame) {
        frames_.push_back(std::move(*frame));
      } else if (const Token* last = _utils::previous_meaningful_token(stream_);
                 last->type == TokenType::PERIOD) {
        close_all_at_period(last);
      }
      return;
    }
    const std::size_t before = stream_.position();
    models::NodePtr node = parser->parse(stream_);
    if (node) top.node->append_to_body(*top.body, std::move(node));
    // A parser that did not move the cursor would be called again on the same token without end,
    // so one token is dropped to guarantee progress.
    if (stream_.position() == before) {
      stream_.consume();
      return;
    }
    // The statement's own parser may have consumed the period that ends the sentence. That period
    // also ends the enclosing statements, so they are closed here as if step() had seen it.
    if (const Token* last = _utils::previous_meaningful_token(stream_);
        last != nullptr && last->type == TokenType::PERIOD) {
      close_all_at_period(last);
    }
  }

  // A token no parser takes: a verb is skipped with its operands and reported as unsupported;
  // any other word is reported and dropped.
  void skip_unparsed(const Token& token, const _utils::UpperWord& word) {
    if (!_utils::is_statement_boundary(token)) {
      // The clauses of a skipped statement (NOT AT END, INVALID KEY, ...) go with it.
      if (frames_.back().skipped_verbs.empty()) {
        warn(stream_,
             "Unexpected '" + word.str() + "'" + at_line(&token) +
                 " skipped: it does not begin a statement",
             &token);
      }
      stream_.consume();
      return;
    }
    if (const auto context = _utils::get_parse_context(stream_)) {
      core::send_host_diagnostic(
          context->host, _utils::unsupported_statement(
                             word.view(),
                             "Unsupported statement '" + word.str() + "'" + at_line(&token) +
                                 " skipped inside a statement body: no parser is "
                                 "registered for this verb",
                             &token));
    }
    // Remembered so that a later END- word for this verb is matched in handle_terminator and not
    // taken as the end of an enclosing statement.
    frames_.back().skipped_verbs.push_back(word.str());
    stream_.consume();
    while (const Token* next = stream_.peek()) {
      // The period is left in place, because step() must see it to close the open frames.
      if (next->type == TokenType::PERIOD || _utils::detail::ends_skipped_statement(stream_)) break;
      stream_.consume();
    }
  }

  void close_top() { frames_.pop_back(); }

  // Only PERFORM frames are reported, since the other statements may end without a terminator. A
  // null reason closes everything silently, and the cursor does not move in either case.
  void close_all(const char* reason) {
    if (reason != nullptr) {
      for (const Frame& frame : frames_) {
        if (frame.kind != Kind::perform) continue;
        warn(stream_, "PERFORM" + at_line(frame.verb) + " has no END-PERFORM: ended by " + reason,
             frame.verb);
      }
    }
    frames_.clear();
  }

  // The period must already be consumed, as it is used only for its line in the warnings. These
  // come out from the outermost PERFORM inwards.
  void close_all_at_period(const Token* period) {
    for (const Frame& frame : frames_) {
      if (frame.kind != Kind::perform) continue;
      warn(stream_,
           "PERFORM" + at_line(frame.verb) + " has no END-PERFORM: ended by the period" +
               at_line(period),
           frame.verb);
    }
    frames_.clear();
  }

  ITokenStream& stream_;
  std::shared_ptr<core::StatementParserRegistry> registry_;
  // The outermost statement is at the front and the innermost at the back. An empty stack means
  // that the root is complete.
  std::vector<Frame> frames_;
};

}  // namespace

// Called for the outermost statement. Compound statements directly in its bodies are opened by
// dispatch on the same reader's stack.
models::NodePtr CompoundStatementParser::do_parse(ITokenStream& token_stream) {
  return BodyReader(token_stream).read();
}

bool IfStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::IF, "IF");
}

bool EvaluateStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::EVALUATE, "EVALUATE");
}

bool PerformStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::PERFORM, "PERFORM");
}

bool SearchStatementParser::matches(const ITokenStream& token_stream) const {
  return _utils::matches_keyword(token_stream, TokenType::SEARCH, "SEARCH");
}

}  // namespace ostrevan::parsers::statements
