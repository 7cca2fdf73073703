/*
 * Reads a DATA DIVISION token by token into a tree of sections, file descriptions and entries.
 * run() loops over parse_division_item(), which picks a reader by the token at the cursor; the
 * readers share the open section, the open levels and the current file description, so a new
 * section or file description must reset what the previous one left. Where a period is missing,
 * reading stops at a token that can only begin something new, and a warning is recorded instead of
 * an error being thrown.
 */
#include "ostrevan/parsers/divisions/data.hpp"

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/parsers/divisions/data_parser.hpp"
#include "ostrevan/parsers/embedded/exec_block.hpp"

namespace ostrevan::parsers::divisions {

namespace data_detail {

// Without a given location the division node takes that of the first token, or none when the
// stream is empty.
void Parser::run(std::optional<SourceLocation> location) {
  if (!location) {
    if (const Token* first = peek(); first != nullptr && first->location) {
      location = first->location;
    }
  }
  result_.division = models::make_node<models::CobolDataDivision>(location);
  while (!stream_.is_empty() && !at_division_end()) {
    const std::size_t before = consumed_;
    parse_division_item();
    // Guarantees progress: an item reader that consumed nothing would otherwise be called on the
    // same token forever.
    if (consumed_ == before) advance();
  }
}

bool Parser::at_division_end() {
  const Token* token = peek();
  return at_division_end(cached_keyword(token));
}

// The keyword must be that of the token at the cursor, because peek(1) looks at the word after the
// cursor. A division name or END alone does not end the division; it takes DIVISION or PROGRAM
// right behind it, while PROGRAM-ID is enough by itself.
bool Parser::at_division_end(Kw keyword) {
  switch (keyword) {
    case Kw::kDivisionName:
      return word_is(peek(1), "DIVISION");
    case Kw::kEnd:
      return word_is(peek(1), "PROGRAM");
    case Kw::kProgramId:
      return true;
    default:
      return false;
  }
}

// The token has to be the one at the cursor, as the SECTION test looks one token past the cursor.
bool Parser::at_section_header(const Token* token) {
  return token != nullptr && token->type == TokenType::IDENTIFIER && word_is(peek(1), "SECTION");
}

// Catches a level number that the lexer left as a plain numeric literal. It must stand on a line
// after last_line_, have the shape and value of a level, and be followed by an identifier; a
// number further along the same line stays an operand of its clause.
bool Parser::at_unmarked_entry_start(const Token* token) {
  if (token == nullptr || token->type != TokenType::NUMERIC_LITERAL) return false;
  if (!has_level_shape(token) || line_of(token) <= last_line_) return false;
  const auto level = small_integer(*token->value);
  if (!level || !is_valid_level(*level)) return false;
  const Token* next = peek(1);
  if (next == nullptr || next->type != TokenType::IDENTIFIER) return false;
  // These words mark the number as part of a clause that wrapped onto a new line: in BLOCK
  // CONTAINS followed by 10 RECORDS on the next line, 10 is a count and not a level.
  for (const auto word : {"THRU", "THROUGH", "CHARACTERS", "RECORDS", "TIMES", "LINES"}) {
    if (word_is(next, word)) return false;
  }
  return true;
}

bool Parser::at_entry_start(const Token* token) {
  return (token != nullptr && token->type == TokenType::LEVEL_NUMBER) ||
         at_unmarked_entry_start(token);
}

// Tells whether an entry still waiting for its period must be taken as finished. An empty stream
// counts too, so after a false result the caller can rely on a token at the cursor.
bool Parser::at_unterminated_end(const Token* token) {
  if (stream_.is_empty()) return true;
  if (at_entry_start(token) || (token != nullptr && token->type == TokenType::EXEC_BLOCK)) {
    return true;
  }
  const Kw keyword = cached_keyword(token);
  if (at_division_end(keyword) || at_section_header(token)) return true;
  return keyword == Kw::kFileDescriptor || keyword == Kw::kCopy || keyword == Kw::kReplace;
}

// A period is consumed, but a token that begins something new is left for the caller's loop.
// Nothing is consumed when the cursor already stands on such a token, which is why callers advance
// past the offending word first.
void Parser::skip_to_resume_point() {
  while (!stream_.is_empty()) {
    if (at(TokenType::PERIOD)) {
      advance();
      return;
    }
    if (at_unterminated_end()) return;
    advance();
  }
}

// Entries ahead of any header still need a parent, so a WORKING-STORAGE section is opened for them
// without a location. The warning comes once, since section_ is set from then on.
models::DataSectionPtr Parser::current_section(const std::optional<SourceLocation>& location) {
  if (!section_) {
    warn(location,
         fmt::format(
             "Entry at line {} stands before any section header; kept in the WORKING-STORAGE "
             "SECTION",
             location ? location->line : 0));
    open_section("WORKING-STORAGE", std::nullopt);
    // Remembered so that a real WORKING-STORAGE header met later can adopt this section and not be
    // reported as a repeat.
    implicit_section_ = section_;
  }
  return section_;
}

// Makes the named section current, creating it or going back to one already in the division. Open
// levels and the file description are dropped first, in every case, so that no entry of the new
// section lands under an item of the previous one.
void Parser::open_section(const std::string& name, std::optional<SourceLocation> location) {
  auto& division = *result_.division;
  levels_.clear();
  reported_orphans_ = false;
  file_description_.reset();
  // The adopted implicit section is forgotten after its first header, so a second WORKING-STORAGE
  // header goes on to the merge warning. The adoption also works when another section's header
  // came in between, because implicit_section_ is kept until then.
  if (auto existing = division.section(name)) {
    if (existing == implicit_section_) {
      // The header of the section that took the entries before it.
      existing->location = location;
      implicit_section_.reset();
      section_ = std::move(existing);
      return;
    }
    warn(location, fmt::format("{} SECTION at line {} is written twice; its entries are merged",
                               name, location ? location->line : 0));
    section_ = std::move(existing);
    return;
  }
  section_ = models::make_node<models::CobolDataSection>(name, location);
  division.add_child(section_);
  // The division keeps a direct pointer to each of these four besides the child list. A section of
  // another name is only a child, yet it is current all the same and receives the entries that
  // follow.
  if (name == "FILE") {
    division.file_section = section_;
  } else if (name == "WORKING-STORAGE") {
    division.working_storage_section = section_;
  } else if (name == "LOCAL-STORAGE") {
    division.local_storage_section = section_;
  } else if (name == "LINKAGE") {
    division.linkage_section = section_;
  } else {
    warn(
        location,
        fmt::format(
            "{} SECTION at line {} is not a DATA DIVISION section of this dialect; its entries are "
            "read as data description entries",
            name, location ? location->line : 0));
  }
}

// Requires a token at the cursor, which run() has checked. Headers and entries are tested before
// the keyword switch, so a word followed by SECTION is taken as a header whatever keyword it is.
void Parser::parse_division_item() {
  if (at_section_header()) {
    parse_section_header();
    return;
  }
  if (at_entry_start()) {
    parse_entry();
    return;
  }
  const Token* token = peek();
  switch (token->type) {
    case TokenType::EXEC_BLOCK:
      parse_exec_block();
      return;
    // A stray period is passed over without a warning.
    case TokenType::PERIOD:
      advance();
      return;
    default:
      break;
  }
  switch (cached_keyword(token)) {
    case Kw::kFileDescriptor:
      parse_file_description();
      return;
    case Kw::kCopy:
      skip_copy_statement();
      return;
    case Kw::kReplace:
      // Only the statement itself is passed over, up to its period or the next entry; the text
      // after it is read as written.
      warn(token->location,
           fmt::format("REPLACE at line {} is not applied here; passed over", line_of(token)));
      advance();
      skip_to_resume_point();
      return;
    // Listing words and TITLE may stand without a period, so only what belongs to them is
    // consumed. Skipping to a resume point here could swallow the words after them.
    case Kw::kListingControl:
      advance();
      if (at(TokenType::PERIOD)) advance();
      return;
    case Kw::kTitle:
      advance();
      if (at(TokenType::STRING_LITERAL)) advance();
      if (at(TokenType::PERIOD)) advance();
      return;
    default:
      break;
  }
  warn(token->location,
       fmt::format("Unexpected '{}' at line {} in the DATA DIVISION; skipped to the next entry",
                   describe(token), line_of(token)));
  // Stepping over the unexpected word and then to a resume point gives one warning for the whole
  // run of words, not one for each.
  advance();
  skip_to_resume_point();
}

// Called only with a name and SECTION at the cursor, as at_section_header() has checked; hence the
// two advances without a test.
void Parser::parse_section_header() {
  const Token* token = peek();
  const std::string name = core::text::ascii_upper(*token->value);
  const auto location = token->location;
  advance();  // name
  advance();  // SECTION
  if (at(TokenType::PERIOD)) {
    advance();
  } else {
    warn(location, fmt::format("Missing period after {} SECTION at line {}", name,
                               location ? location->line : 0));
    sentence_ended_ = true;
  }
  open_section(name, location);
}

// Reads the descriptor, the file name and the clauses, then hangs the node into the current
// section. A missing name is only a warning: the entry is kept with an empty name so that its
// records still have a parent.
void Parser::parse_file_description() {
  const Token* token = peek();
  const std::string descriptor = core::text::ascii_upper(*token->value);
  const auto location = token->location;
  const int line = line_of(token);
  advance();
  std::string file_name;
  // An identifier is not taken as the file name when it is a keyword or begins a division or
  // section. After an FD without a name, LINKAGE SECTION must stay at the cursor for the main
  // loop.
  if (const Token* name = peek(); name != nullptr && name->type == TokenType::IDENTIFIER &&
                                  cached_keyword(name) == Kw::kNone && !at_division_end() &&
                                  !at_section_header()) {
    file_name = *name->value;
    advance();
  } else {
    warn(location, fmt::format("{} entry at line {} names no file", descriptor, line));
  }
  auto entry = models::make_node<models::CobolFileDescription>(descriptor, file_name, location);
  parse_file_description_clauses(*entry, line);
  // With no section open this yields the implicit WORKING-STORAGE section, so such an entry draws
  // the warning below in addition to the one about the missing header.
  auto section = current_section(location);
  if (section->section_name != "FILE") {
    warn(location, fmt::format("{} entry {} at line {} stands outside the FILE SECTION", descriptor,
                               file_name, line));
  }
  // The next record must start a fresh level hierarchy under this description; levels left open
  // would attach it to an item of the file before.
  levels_.clear();
  reported_orphans_ = false;
  section->add_child(entry);
  file_description_ = std::move(entry);
}

// Collects each clause as its keyword plus its words joined by single blanks, up to the period or
// to the point where the entry must have ended. Clause words alone divide the text: BLOCK CONTAINS
// 10 RECORDS RECORD CONTAINS 80 gives two clauses, the second starting at RECORD, since RECORDS is
// not in the list.
void Parser::parse_file_description_clauses(models::CobolFileDescription& entry, int line) {
  static constexpr std::array kClauseWords = {
      std::string_view{"BLOCK"},     std::string_view{"RECORD"},   std::string_view{"LABEL"},
      std::string_view{"VALUE"},     std::string_view{"DATA"},     std::string_view{"LINAGE"},
      std::string_view{"RECORDING"}, std::string_view{"CODE-SET"}, std::string_view{"EXTERNAL"},
      std::string_view{"GLOBAL"},
  };
  // Points to the newest clause and is taken again after each push_back. Once set it never goes
  // back to null, so words count as junk only ahead of the first clause.
  models::FileDescriptionClause* clause = nullptr;
  std::size_t clause_words = 0;
  bool reported_junk = false;
  while (true) {
    if (at(TokenType::PERIOD)) {
      advance();
      break;
    }
    // Must come before the peek below: it is also true for an empty stream, where there would be
    // no token to read.
    if (at_unterminated_end()) {
      warn(entry.location, fmt::format("Missing period after {} entry {} at line {}",
                                       entry.descriptor, entry.file_name, line));
      sentence_ended_ = true;
      break;
    }
    const Token* token = peek();
    if (token->type == TokenType::COMMA) {
      advance();
      continue;
    }
    const std::string_view word = keyword_spelling(token);
    bool starts_clause = false;
    for (const auto clause_word : kClauseWords) {
      if (word == clause_word) starts_clause = true;
    }
    // DATA RECORD IS ..., LABEL RECORDS ARE ...
    if (starts_clause && word == "RECORD" && clause != nullptr && clause_words == 1 &&
        (clause->keyword == "DATA" || clause->keyword == "LABEL")) {
      starts_clause = false;
    }
    // This IS belongs to the EXTERNAL or GLOBAL after it, so it is dropped and not added to the
    // text of the clause before.
    if (word == "IS" && (word_is(peek(1), "EXTERNAL") || word_is(peek(1), "GLOBAL"))) {
      advance();
      continue;
    }
    if (starts_clause) {
      entry.clauses.push_back({std::string(word), written(*token)});
      clause = &entry.clauses.back();
      clause_words = 1;
      if (word == "EXTERNAL") entry.is_external = true;
      if (word == "GLOBAL") entry.is_global = true;
      advance();
      continue;
    }
    if (clause == nullptr) {
      // One warning covers all the words ahead of the first clause.
      if (!reported_junk) {
        warn(token->location,
             fmt::format("Unexpected '{}' at line {} in {} entry {}; skipped", describe(token),
                         line_of(token), entry.descriptor, entry.file_name));
        reported_junk = true;
      }
      advance();
      continue;
    }
    // RECORDING MODE IS F passes over MODE and IS and stores F in upper case, while the clause
    // text keeps all four words.
    if (clause->keyword == "RECORDING" && word != "MODE" && word != "IS") {
      entry.recording_mode = core::text::ascii_upper(written(*token));
    }
    clause->text += ' ';
    clause->text += written(*token);
    ++clause_words;
    advance();
  }
}

// The text is a view into the token's value, so the cursor moves on only after the block has been
// parsed or reported.
void Parser::parse_exec_block() {
  const Token* token = peek();
  const std::string_view text = token->value ? std::string_view(*token->value) : "";
  const int line = line_of(token);
  if (embedded::exec_language(text) == "SQL") {
    // The node goes directly under the section, even while a file description is current, and
    // leaves the open levels as they are.
    current_section(token->location)->add_child(embedded::parse_exec_block(text, token->location));
  } else {
    warn(token->location, fmt::format("EXEC {} block at line {} in the DATA DIVISION skipped",
                                      embedded::exec_language(text), line));
  }
  advance();
  // The period after END-EXEC is optional here, and its absence is not reported.
  if (at(TokenType::PERIOD)) advance();
}

// The member name is gathered only for the warning: COPY CUST OF LIB is reported as "CUST OF LIB".
// Whatever follows, such as a REPLACING phrase, is left to the skip at the end.
void Parser::skip_copy_statement() {
  const auto location = peek()->location;
  const int line = line_of(peek());
  advance();
  std::string member;
  if (const Token* name = peek();
      name != nullptr && (name->type == TokenType::STRING_LITERAL || is_word_token(name))) {
    member = *name->value;
    advance();
    // The word after OF or IN is checked for a value before the cursor moves, because its text is
    // read without a further test.
    if ((word_is(peek(), "OF") || word_is(peek(), "IN")) && peek(1) != nullptr && peek(1)->value) {
      advance();
      member += " OF " + std::string(*peek()->value);
      advance();
    }
  }
  warn(location, fmt::format("COPY {} at line {} is not expanded; passed over",
                             member.empty() ? std::string("without a member name") : member, line));
  skip_to_resume_point();
}

}  // namespace data_detail

DataDivisionResult DataDivisionParser::parse_division(
    core::ITokenStream& token_stream, std::optional<models::SourceLocation> location) const {
  DataDivisionResult result;
  // A new Parser for each call keeps all reading state out of this object, which is why the method
  // can be const. It writes into result by reference, so the division and its messages are
  // complete when run() returns.
  data_detail::Parser parser(token_stream, host_, result, currency_declared_);
  parser.run(location);
  return result;
}

}  // namespace ostrevan::parsers::divisions
