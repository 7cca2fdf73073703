/*
 * Reads the tokens of a PROCEDURE division into section, paragraph and implicit-statement events,
 * files the events into a DivisionContent and builds the division's node tree from that content.
 * parse_division gathers the known data names first, because the context attached to the stream
 * for every statement carries them. Unless parse_in_chunks has dealt with the stream,
 * run_division_loop produces the events, and DivisionFiling remembers which section later
 * paragraphs belong to. The division loop and the paragraph loop both look up a parser in the
 * shared registry, run it through run_statement_parser and drop one token when nothing was
 * consumed. Building the nodes is a separate step on the finished content, through
 * _create_ast_node.
 */
#include "ostrevan/parsers/divisions/procedure.hpp"

#include <iterator>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "ostrevan/core/logging.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/parsers/divisions/procedure_boundaries.hpp"
#include "ostrevan/parsers/divisions/procedure_parallel.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::divisions {

using core::ITokenStream;
using core::exceptions::ParseError;
using lexer::Token;
using lexer::TokenType;
using models::SourceLocation;

// Null until the first parser is constructed, then shared by later ones. The constructor reads and
// fills it under its mutex.
std::shared_ptr<core::StatementParserRegistry> ProcedureDivisionParser::SHARED_REGISTRY;

// The logger is looked up once, on the first call; later calls reuse the same reference.
core::logging::Logger& procedure_log() {
  static core::logging::Logger& logger =
      core::logging::get_logger("ostrevan.parsers.divisions.procedure");
  return logger;
}

namespace {

using UpperWord = statements::_utils::UpperWord;
using statements::_utils::value_upper_is;

// The value as the trace lines show it: the text, or "None" when absent.
std::string_view str_or_none(const std::optional<std::string>& value) {
  // The view points into `value`, so a temporary argument serves only within the same full
  // expression, as in the dispatch trace of run_division_loop.
  return value ? std::string_view(*value) : std::string_view("None");
}

// The comparison is exact, without case folding; a null token or an absent value gives false.
bool value_is(const Token* token, std::string_view text) {
  return token != nullptr && token->value && *token->value == text;
}

// Accepts the bare word or the word joined to " DIVISION" in one token. The 9 is the length of "
// DIVISION": "DATA DIVISION" has 4 + 9 = 13 characters and matches, while "DATA DIVISIONS" has 14
// and does not. The word must already be in upper case.
bool is_division_word(std::string_view word) {
  for (std::string_view division : {"IDENTIFICATION", "ENVIRONMENT", "DATA"}) {
    if (word == division) return true;
    if (word.size() == division.size() + 9 && word.substr(0, division.size()) == division &&
        word.substr(division.size()) == " DIVISION") {
      return true;
    }
  }
  return false;
}

// At division level no IF, EVALUATE or PERFORM is open for these words to close or continue, so
// the division loop warns and drops them.
bool is_stray_terminator(std::string_view word) {
  return word == "ELSE" || word == "WHEN" || word == "END-IF" || word == "END-PERFORM" ||
         word == "END-EVALUATE";
}

// Words that never name a paragraph at division level.
bool is_reserved_header_word(std::string_view word) {
  // The division loop drops such a word by itself instead of opening a paragraph with that name.
  return word == "SECTION" || word == "IDENTIFICATION" || word == "ENVIRONMENT" || word == "DATA" ||
         word == "END" || word == "PROGRAM" || word == "DIVISION";
}

// Words that end a paragraph body.
bool ends_paragraph_body(std::string_view word) {
  // END stops the body whatever follows it; the division loop then looks at the next word to
  // decide whether the division ends too.
  return word == "END" || word == "IDENTIFICATION" || word == "ENVIRONMENT" || word == "DATA";
}

// An unsigned integer such as the segment number of "X SECTION 50.".
bool is_segment_number(const Token* token) {
  if (token == nullptr || !token->value || token->value->empty()) return false;
  // Both types are accepted, so a number such as 50 counts whichever of the two the lexer gave it.
  // The digit test below still rejects signs and decimal points.
  if (token->type != TokenType::NUMERIC_LITERAL && token->type != TokenType::LEVEL_NUMBER)
    return false;
  for (char c : *token->value) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One shared empty set rather than a new one per call: _attach_context compares name sets by
// pointer, and a fresh set each time would make every context look outdated.
const core::KnownNames& no_names() {
  static const core::KnownNames names = std::make_shared<const core::NameSet>();
  return names;
}

// The entry gets no name. The flag, not the missing name, is what the merging in file() and
// clean_implicit go by.
ParagraphEntry implicit_paragraph(const Token& first) {
  ParagraphEntry paragraph;
  paragraph.location = first.location;
  paragraph._is_implicit_paragraph = true;
  return paragraph;
}

// Drops the empty implicit paragraphs at the end of the list.
void clean_implicit(std::vector<ParagraphEntry>& paragraphs) {
  // Stops at the first paragraph that is named or has statements, so an empty implicit paragraph
  // further up stays. One becomes empty when none of its statements yielded a node, for example
  // after parse errors.
  while (!paragraphs.empty() && paragraphs.back()._is_implicit_paragraph &&
         paragraphs.back().statements.empty()) {
    paragraphs.pop_back();
  }
}

// `fallback_location` stands in for a missing location entry. A non-const entry gives its
// statements to the paragraph and its records are released.
template <class Entry>
models::ParagraphPtr build_paragraph(Entry& entry,
                                     const std::optional<SourceLocation>& fallback_location) {
  auto paragraph = models::make_node<models::CobolParagraph>(
      entry.name, entry.location ? *entry.location : fallback_location);
  paragraph->statements.reserve(entry.statements.size());
  paragraph->children.reserve(entry.statements.size());
  for (auto& record : entry.statements) {
    if (!record.statement) continue;
    // A const entry keeps its records, so the content can be used again after the tree is built; a
    // non-const one hands each node over.
    if constexpr (std::is_const_v<Entry>) {
      paragraph->add_statement(record.statement);
    } else {
      paragraph->add_statement(std::move(record.statement));
    }
  }
  // Swapping with an empty vector gives the memory back at once, which clear() would not do.
  if constexpr (!std::is_const_v<Entry>) std::vector<StatementRecord>().swap(entry.statements);
  return paragraph;
}

// The PROCEDURE division node of `content` (see _create_ast_node); a non-const content gives
// its statements away.
template <class Content>
models::DivisionPtr assemble_division(Content& content, SourceLocation start_location) {
  // The counts are taken before any node is built, because build_paragraph empties the statement
  // lists of a non-const content and a later count would give 0. Two paragraphs outside sections
  // and three inside one give a paragraph_count of 5; implicit paragraphs count as well.
  std::size_t paragraph_count = content.paragraphs.size();
  std::size_t statement_count = 0;
  for (const ParagraphEntry& paragraph : content.paragraphs)
    statement_count += paragraph.statements.size();
  for (const auto& [name, section] : content.sections) {
    paragraph_count += section.paragraphs.size();
    for (const ParagraphEntry& paragraph : section.paragraphs)
      statement_count += paragraph.statements.size();
  }

  auto division = models::make_node<models::CobolDivision>("PROCEDURE", start_location);
  division->paragraphs.reserve(content.paragraphs.size());
  division->children.reserve(content.paragraphs.size() + content.sections.size());
  for (auto& entry : content.paragraphs)
    division->add_paragraph(build_paragraph(entry, start_location));

  // A name without an entry still yields a section node, empty and placed at the division's start.
  // A paragraph without a location takes its section's, which in turn falls back to the
  // division's.
  auto build_section = [&](const std::string& name) {
    auto* entry = content.sections.find(name);
    std::optional<SourceLocation> location = start_location;
    if (entry != nullptr && entry->location) location = *entry->location;
    auto section = models::make_node<models::CobolSection>(name, location);
    if (entry != nullptr) {
      section->paragraphs.reserve(entry->paragraphs.size());
      section->children.reserve(entry->paragraphs.size());
      for (auto& paragraph : entry->paragraphs)
        section->add_paragraph(build_paragraph(paragraph, location));
    }
    division->add_section(std::move(section));
  };
  // section_order holds each name once, in order of first appearance. Content that was filled
  // without it falls back to the order of the dictionary itself.
  if (!content.section_order.empty()) {
    for (const std::string& name : content.section_order)
      build_section(name);
  } else {
    for (const auto& [name, entry] : content.sections)
      build_section(name);
  }

  division->metadata["paragraph_count"] = paragraph_count;
  division->metadata["section_count"] = content.sections.size();
  division->metadata["statement_count"] = statement_count;
  return division;
}

}  // namespace

// --- SectionDictionary ---------------------------------------------------------------------

SectionEntry& SectionDictionary::insert_or_assign(std::string name, SectionEntry entry) {
  // Assigning to a known name replaces the entry in its old slot, so the section keeps its place
  // in the order and the positions held in the index stay right.
  auto found = index_.find(name);
  if (found != index_.end()) {
    SectionEntry& slot = entries_[found->second].second;
    slot = std::move(entry);
    return slot;
  }
  // The size before the append is the position of the new entry, and `name` is moved away on the
  // next line, so the index has to be updated first.
  index_.emplace(name, entries_.size());
  entries_.emplace_back(std::move(name), std::move(entry));
  return entries_.back().second;
}

// Returns null for an unknown name and never adds an entry; DivisionFiling relies on this to tell
// a new section from a continued one.
SectionEntry* SectionDictionary::find(const std::string& name) {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

const SectionEntry* SectionDictionary::find(const std::string& name) const {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

// --- Construction and host -----------------------------------------------------------------

ProcedureDivisionParser::ProcedureDivisionParser(core::IParserHost* host) : host(host) {
  {
    // Parsers may be built on several threads; the registry is still built only once.
    static std::mutex registry_mutex;
    std::lock_guard lock(registry_mutex);
    if (!SHARED_REGISTRY) SHARED_REGISTRY = _create_statement_registry();
    // Copied while the lock is held, since another thread could otherwise be assigning the shared
    // pointer during the read.
    _statement_registry = SHARED_REGISTRY;
  }
  _recovery = std::make_unique<StatementRecoveryHandler>(*this);
}

void ProcedureDivisionParser::set_host(core::IParserHost* new_host) {
  // No context needs resetting here: _attach_context compares the host and builds a new context
  // once it differs.
  host = new_host;
}

// The context holds the name set too, and the stream refers to that context through two fields, so
// all three references must go before the set can be freed. Afterwards context_names() answers
// with the empty set.
void ProcedureDivisionParser::release_known_data_names(ITokenStream& token_stream) {
  _known_data_names = nullptr;
  token_stream.context.reset();
  token_stream._context.reset();
}

std::shared_ptr<core::StatementParserRegistry> ProcedureDivisionParser::_create_statement_registry()
    const {
  return core::make_registry(&create_statement_registry);
}

core::KnownNames ProcedureDivisionParser::_collect_known_data_names() const {
  // Without a host, a program or a data division the result is the shared empty set, not null. The
  // local `program` keeps the tree alive while raw node pointers are on the stack below.
  std::shared_ptr<models::CobolProgram> program = host ? host->current_program() : nullptr;
  if (!program || !program->data_division) return no_names();
  // Every data item below the division, walked without copying node pointers.
  auto names = std::make_shared<core::NameSet>();
  // An explicit stack replaces recursion, so deep nesting does not use up the call stack. Children
  // are pushed in reverse: for A and B, B goes in first, A comes out first, and everything below A
  // is visited before B.
  std::vector<const models::ASTNode*> pending;
  for (auto it = program->data_division->children.rbegin();
       it != program->data_division->children.rend(); ++it)
    pending.push_back(it->get());
  while (!pending.empty()) {
    const models::ASTNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      pending.push_back(it->get());
    // The children are already on the stack, so skipping a node that is no data item, or an item
    // without a name, does not hide the named items beneath it.
    if (node->class_name() != "CobolDataItem") continue;
    const auto* item = dynamic_cast<const models::CobolDataItem*>(node);
    if (item == nullptr || !item->name || item->name->empty()) continue;
    names->insert(*item->name);
  }
  return names;
}

const core::KnownNames& ProcedureDivisionParser::context_names() const {
  // Never null, so contexts can be built and compared even before parse_division has run or after
  // the names were released.
  return _known_data_names ? _known_data_names : no_names();
}

void ProcedureDivisionParser::_attach_context(ITokenStream& token_stream) const {
  // A registry already set on the stream is left alone; only a missing one is filled in.
  if (!token_stream._registry.has_value()) token_stream._registry = _statement_registry;
  const core::KnownNames& names = context_names();
  // A context that only the stream holds, that recorded no error and that carries what a new
  // one would is indistinguishable from a new one, so it stays.
  const std::shared_ptr<core::ParseContext>& attached = token_stream.context;
  // The expected use count of 2 stands for the stream's two fields; `attached` is a reference and
  // adds none. A third owner could still be reading the context, so it is not reused then. The
  // exact typeid match rules out derived contexts, whose extra state is not compared here.
  if (const core::ParseContext* context = attached.get();
      context != nullptr && attached == token_stream._context && attached.use_count() == 2 &&
      typeid(*context) == typeid(core::ParseContext) && context->errors.empty() &&
      context->host == host && context->registry == _statement_registry &&
      context->known_data_names == names)
    return;
  auto context = std::make_shared<core::ParseContext>(host, _statement_registry, names);
  token_stream.context = context;
  // Both fields must share one object, or the reuse test above would fail for every statement.
  token_stream._context = std::move(context);
}

// --- Delegation to the boundary tests and the recovery handler ------------------------------

void ProcedureDivisionParser::_warn_unsupported_statement(const Token* token) {
  _recovery->warn_unsupported_statement(token);
}

bool ProcedureDivisionParser::_is_paragraph_or_section_start(ITokenStream& token_stream) const {
  return is_paragraph_or_section_start(token_stream);
}

bool ProcedureDivisionParser::_is_section_marker(ITokenStream& token_stream) const {
  return is_section_marker(token_stream);
}

bool ProcedureDivisionParser::_is_statement_keyword(std::string_view word) {
  return is_statement_keyword(word);
}

ParseError ProcedureDivisionParser::_wrap_unexpected(const std::exception& exc,
                                                     const Token* token) {
  return _recovery->wrap_unexpected(exc, token);
}

void ProcedureDivisionParser::_handle_statement_error(const ParseError& error, const Token* token,
                                                      ITokenStream& token_stream) {
  _recovery->handle_statement_error(error, token, token_stream);
}

void ProcedureDivisionParser::_skip_to_next_statement(ITokenStream& token_stream) {
  _recovery->skip_to_next_statement(token_stream);
}

// --- Statement dispatch ----------------------------------------------------------------------

void ProcedureDivisionParser::run_statement_parser(core::IStatementParser& parser,
                                                   const Token& token, ITokenStream& token_stream,
                                                   std::vector<StatementRecord>& records) {
  // Done before each statement, because the previous one may have recorded errors in the context
  // or left another context on the stream.
  _attach_context(token_stream);
  try {
    models::NodePtr node = parser.parse(token_stream);
    // A parser that returns no node leaves no record, so no null statement reaches the tree.
    if (node) {
      // Read before the move in the next line, which leaves `node` empty.
      const std::string_view node_type = node->class_name();
      records.push_back({"statement", node_type, std::move(node)});
    }
  } catch (const ParseError& error) {
    _handle_statement_error(error, &token, token_stream);
  } catch (const std::exception& exc) {
    // Other standard exceptions become a ParseError first, so both kinds take the same recovery
    // path and the calling loop can go on with the next statement. Anything not derived from
    // std::exception passes through.
    _handle_statement_error(_wrap_unexpected(exc, &token), &token, token_stream);
  }
}

void ProcedureDivisionParser::skip_unparsed_statement(const Token& token,
                                                      ITokenStream& token_stream) {
  core::logging::Logger& log = procedure_log();
  // The guard avoids building the quoted token text when debug output is off.
  if (log.is_debug_enabled()) {
    log.debug("No statement parser matched {}={}; skipping", lexer::name(token.type),
              core::text::py_repr(token.value.to_optional()));
  }
  _warn_unsupported_statement(&token);
  _skip_to_next_statement(token_stream);
}

std::vector<StatementRecord> ProcedureDivisionParser::_parse_paragraph_statements(
    ITokenStream& token_stream) {
  core::logging::Logger& log = procedure_log();
  // The records gather in a buffer kept from one paragraph to the next and leave in a list of
  // their exact number. A nested call finds the buffer taken and starts its own.
  std::vector<StatementRecord> records = std::move(_record_buffer);
  records.clear();
  while (!token_stream.is_empty()) {
    statements::_utils::skip_whitespace(token_stream);
    if (token_stream.is_empty()) break;
    const Token* token = token_stream.peek(0);
    if (token == nullptr) break;
    // Tested before the parser lookup, so a header ends the paragraph even if some parser would
    // accept its first word. The token stays at the cursor for the division loop.
    if (_is_paragraph_or_section_start(token_stream)) break;
    if (ends_paragraph_body(UpperWord(*token).view())) break;

    if (log.is_debug_enabled()) {
      log.debug("Looking for parser for token {}={}", lexer::name(token->type),
                core::text::py_repr(token->value.to_optional()));
    }
    // Kept to detect a round that consumes nothing, whether the parser failed at once or recovery
    // stopped where it began.
    const std::size_t start = token_stream.position();
    core::IStatementParser* parser = _statement_registry->find_parser(token_stream);
    if (parser != nullptr) {
      if (log.is_debug_enabled()) {
        log.debug("Dispatch {} -> {}", core::text::py_repr(token->value.to_optional()),
                  parser->class_name());
      }
      run_statement_parser(*parser, *token, token_stream, records);
    } else if (value_is(token, ".")) {
      // A period that no parser claims only separates statements, so it goes without a warning.
      token_stream.consume();
    } else {
      skip_unparsed_statement(*token, token_stream);
    }
    // Without this forced step, a token that nobody consumes would be looked up again forever.
    if (token_stream.position() == start) token_stream.consume();
  }
  // Building from the iterator range allocates for the actual number: 3 records give a list for 3,
  // while the buffer keeps its larger capacity for the next paragraph.
  std::vector<StatementRecord> taken(std::make_move_iterator(records.begin()),
                                     std::make_move_iterator(records.end()));
  records.clear();
  // Overwrites whatever buffer a nested call stored in the meantime; that one was already emptied.
  _record_buffer = std::move(records);
  return taken;
}

// --- Division loop ---------------------------------------------------------------------------

std::vector<ParagraphEntry>& ProcedureDivisionParser::DivisionFiling::active() {
  // Paragraphs met before the first section belong to the division itself.
  return current_section_ ? current_section_->paragraphs : content_.paragraphs;
}

void ProcedureDivisionParser::DivisionFiling::file(std::vector<LoopEvent>& events) {
  // The current section outlives the call, so a division may be filed as several event lists,
  // provided they come in source order.
  for (LoopEvent& event : events) {
    ParagraphEntry& entry = event.entry;
    switch (event.kind) {
      case LoopEvent::Kind::section:
        // A name seen before continues its first section, so nothing filed there is lost.
        current_section_ = content_.sections.find(entry.name);
        // Only a new name enters section_order. Headers A, B, A give the order A, B, and
        // paragraphs after the third header join those already in A, which keeps the location of
        // its first header. The pointer is set again at every section event, so it does not go
        // stale when an insertion moves entries.
        if (current_section_ == nullptr) {
          content_.section_order.push_back(entry.name);
          current_section_ = &content_.sections.insert_or_assign(
              entry.name, SectionEntry{"section", entry.name, entry.location, {}});
        }
        break;
      case LoopEvent::Kind::paragraph:
        active().push_back(std::move(entry));
        break;
      case LoopEvent::Kind::implicit_statements: {
        std::vector<ParagraphEntry>& paragraphs = active();
        // The division loop already gathers neighbouring statements of one list, so this joins
        // runs split over two lists. An implicit paragraph with 2 statements followed by an event
        // with 3 becomes one paragraph with 5, at the location of the first.
        if (paragraphs.empty() || !paragraphs.back()._is_implicit_paragraph) {
          paragraphs.push_back(std::move(entry));
        } else {
          std::vector<StatementRecord>& statements = paragraphs.back().statements;
          for (StatementRecord& record : entry.statements)
            statements.push_back(std::move(record));
        }
        break;
      }
    }
  }
  events.clear();
}

DivisionContent ProcedureDivisionParser::DivisionFiling::take() {
  // Empty implicit paragraphs are dropped only now, because until the last event is filed a
  // trailing one may still receive statements.
  clean_implicit(content_.paragraphs);
  for (auto& [name, section] : content_.sections)
    clean_implicit(section.paragraphs);
  // The pointer leads into content_, which is moved out next.
  current_section_ = nullptr;
  return std::move(content_);
}

DivisionContent ProcedureDivisionParser::parse_division(ITokenStream& token_stream) {
  DivisionFiling filing;
  last_chunks = {};
  _known_data_names = _collect_known_data_names();
  statements::_utils::skip_whitespace(token_stream);
  // On false the ordinary loop starts from the stream and the filing as they stand, so
  // parse_in_chunks must leave both untouched when it declines.
  if (!parse_in_chunks(token_stream, filing)) {
    std::vector<LoopEvent> events;
    run_division_loop(token_stream, events, kNoStop);
    filing.file(events);
  }
  return filing.take();
}

bool ProcedureDivisionParser::run_division_loop(ITokenStream& token_stream,
                                                std::vector<LoopEvent>& events, std::size_t stop) {
  core::logging::Logger& log = procedure_log();
  while (!token_stream.is_empty()) {
    // Checked only between items: a paragraph or statement begun before `stop` is read to its end,
    // so the cursor may lie beyond `stop` on return. True means that the division may go on; false
    // means that it ended or the tokens ran out.
    if (token_stream.position() >= stop) return true;
    statements::_utils::skip_whitespace(token_stream);
    const Token* token = token_stream.peek(0);
    if (token == nullptr || token->type == TokenType::EOF_) break;
    const UpperWord upper(*token);
    const std::string_view word = upper.view();
    // The word stays at the cursor for whoever reads the next division.
    if (is_division_word(word)) break;
    if (word == "END") {
      // END alone does not close the division; only END PROGRAM or END DIVISION does, and both
      // words are left unread.
      const Token* next = token_stream.peek(1);
      if (next != nullptr &&
          (value_upper_is(*next, "PROGRAM") || value_upper_is(*next, "DIVISION")))
        break;
    }

    if (is_stray_terminator(word)) {
      _recovery->warn_stray_terminator(token);
      token_stream.consume();
      continue;
    }

    // Must precede the paragraph case, which would otherwise take the section's name for a
    // paragraph header. The reference into `events` stays valid because nothing is added to the
    // list before the next round.
    if (_is_section_marker(token_stream)) {
      LoopEvent& section = events.emplace_back();
      section.kind = LoopEvent::Kind::section;
      section.entry.location = token->location;
      token_stream.consume();
      const Token* keyword = token_stream.peek(0);
      // Passes over anything between the name and SECTION, and also stops at a token without text.
      // For "MAIN SECTION 50." it stops at once; then SECTION, 50 and the period are consumed in
      // turn.
      while (!token_stream.is_empty() && keyword != nullptr && keyword->value &&
             !keyword->value->empty() && !value_upper_is(*keyword, "SECTION")) {
        token_stream.consume();
        keyword = token_stream.peek(0);
      }
      const Token* consumed = token_stream.is_empty() ? nullptr : token_stream.consume();
      // The segment number of "X SECTION 50." belongs to the header.
      if (consumed != nullptr && value_upper_is(*consumed, "SECTION") &&
          is_segment_number(token_stream.peek(0))) {
        token_stream.consume();
      }
      if (!token_stream.is_empty() && value_is(token_stream.peek(0), ".")) token_stream.consume();
      section.entry.name = upper.str();
      continue;
    }

    // An EXEC block's value is its embedded text, not a verb: its token type marks the statement.
    // NEXT SENTENCE and USE begin statements without a verb of the keyword list.
    if (_is_statement_keyword(word) || token->type == TokenType::EXEC_BLOCK ||
        (!_is_paragraph_or_section_start(token_stream) &&
         _statement_registry->find_parser(token_stream) != nullptr)) {
      // Consecutive statements share one event, which takes the location of the first; a section
      // or paragraph event in between starts a new one.
      if (events.empty() || events.back().kind != LoopEvent::Kind::implicit_statements)
        events.push_back({LoopEvent::Kind::implicit_statements, implicit_paragraph(*token)});
      const std::size_t start = token_stream.position();
      // Looked up here again because the condition above skips the lookup for keywords and EXEC
      // blocks. The result may be null for those, and the statement is then skipped with a
      // warning.
      core::IStatementParser* parser = _statement_registry->find_parser(token_stream);
      if (parser != nullptr) {
        if (log.is_debug_enabled()) {
          log.debug("Dispatch {} -> {}", str_or_none(token->value.to_optional()),
                    parser->class_name());
        }
        run_statement_parser(*parser, *token, token_stream, events.back().entry.statements);
      } else {
        skip_unparsed_statement(*token, token_stream);
      }
      // The same forced progress as in _parse_paragraph_statements.
      if (token_stream.position() == start) token_stream.consume();
      continue;
    }

    // Whatever is left by now is taken as a paragraph name, even when no period follows it. The
    // body then runs to the next header or ending word, which comes back to this loop.
    if (!is_reserved_header_word(word)) {
      LoopEvent& paragraph = events.emplace_back();
      paragraph.kind = LoopEvent::Kind::paragraph;
      paragraph.entry.name = upper.str();
      paragraph.entry.location = token->location;
      token_stream.consume();
      if (!token_stream.is_empty() && value_is(token_stream.peek(0), ".")) token_stream.consume();
      paragraph.entry.statements = _parse_paragraph_statements(token_stream);
      continue;
    }

    // A reserved word that ended nothing, such as a lone END, is dropped without a warning.
    token_stream.consume();
  }
  return false;
}

// --- Node assembly ---------------------------------------------------------------------------

models::DivisionPtr ProcedureDivisionParser::_create_ast_node(
    const Token* /*division_token*/, const DivisionContent& division_content,
    SourceLocation start_location) const {
  // Deduces a const content, so the node pointers are copied and the caller's content stays
  // complete.
  return assemble_division(division_content, start_location);
}

models::DivisionPtr ProcedureDivisionParser::_create_ast_node(const Token* /*division_token*/,
                                                              DivisionContent&& division_content,
                                                              SourceLocation start_location) const {
  // A named rvalue reference is an lvalue, so the template deduces a non-const content and moves
  // the statements out. The caller's entries keep their names and locations but have no statements
  // left.
  return assemble_division(division_content, start_location);
}

}  // namespace ostrevan::parsers::divisions
