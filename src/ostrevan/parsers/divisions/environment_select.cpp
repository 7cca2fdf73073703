/*
 * Reads one file-control entry, from SELECT to its period, into a SelectEntry and turns entries
 * into JSON. SelectClauseParser takes the file name and then calls read_clause repeatedly, each
 * call handling one clause or passing over one word. Both work through EntryReader, which wraps
 * the caller's stream and decides what counts as a name and where an entry ends. Clauses may come
 * in any sequence, and one that is repeated overwrites its earlier value, except for ASSIGN names
 * and alternate keys, which accumulate.
 */
#include "ostrevan/parsers/divisions/environment_select.hpp"

#include <string_view>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/lexer.hpp"

namespace ostrevan::parsers::divisions {

namespace {

using lexer::Token;
using lexer::TokenType;
using nlohmann::ordered_json;

std::string upper_value(const Token& token) {
  return token.value ? core::text::upper(*token.value) : std::string();
}

bool is_period(const Token& token) {
  return token.type == TokenType::PERIOD || (token.value && *token.value == ".");
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Matches a division header held in a single token, such as "DATA DIVISION": 4 characters for the
// word plus 9 for " DIVISION". The argument must already be upper-case.
bool is_division_token(std::string_view upper) {
  for (std::string_view word : {"DATA", "PROCEDURE", "IDENTIFICATION", "ENVIRONMENT"}) {
    if (upper.size() == word.size() + 9 && upper.starts_with(word) &&
        upper.substr(word.size()) == " DIVISION")
      return true;
  }
  return false;
}

// Words that begin a clause of the entry; they also end a list of names.
bool is_clause_word(std::string_view word) {
  for (std::string_view clause :
       {"ASSIGN", "ORGANIZATION", "ACCESS", "RECORD", "ALTERNATE", "RELATIVE", "FILE", "STATUS",
        "PADDING", "RESERVE", "SEQUENTIAL", "INDEXED", "LINE", "PASSWORD"}) {
    if (word == clause) return true;
  }
  return false;
}

// A thin view of the caller's stream with no position of its own: what it consumes is gone for the
// caller too, and the stream must outlive it.
class EntryReader {
 public:
  explicit EntryReader(core::ITokenStream& stream) : stream_(stream) {}

  const Token* peek(std::size_t offset = 0) const { return stream_.peek(offset); }
  std::string peek_upper(std::size_t offset = 0) const {
    const Token* token = peek(offset);
    return token ? upper_value(*token) : std::string();
  }
  void consume() { stream_.consume(); }
  // Consumes one optional noise word if it is there. Calls in a row follow the written order, as
  // in MODE then IS.
  void skip(std::string_view upper_word) {
    if (peek_upper() == upper_word) consume();
  }
  void skip_commas() {
    while (const Token* token = peek()) {
      if (token->type != TokenType::COMMA) break;
      consume();
    }
  }

  // The token ends the entry without belonging to it: the next SELECT, a paragraph header,
  // a section or division word.
  bool at_boundary() const {
    const Token* token = peek();
    if (token == nullptr || token->type == TokenType::EOF_) return true;
    const std::string word = upper_value(*token);
    if (word == "SELECT" || word == "FILE-CONTROL" || word == "I-O-CONTROL") return true;
    if (word == "CONFIGURATION" || word == "INPUT-OUTPUT" || word == "DATA" ||
        word == "PROCEDURE" || word == "IDENTIFICATION" || word == "ENVIRONMENT")
      return true;
    if (is_division_token(word)) return true;
    // Any other paragraph header ending in CONTROL.
    const Token* next = peek(1);
    // The period after the word is what marks a header, so a file called STOCK-CONTROL in SELECT
    // STOCK-CONTROL ASSIGN is still read as a name.
    return ends_with(word, "CONTROL") && next != nullptr && is_period(*next);
  }

  // Clause words and boundaries are refused, which is how a list of names stops without a closing
  // mark: in ASSIGN TO DISK1 DISK2 ACCESS, the list ends before ACCESS.
  bool at_name() const {
    const Token* token = peek();
    return token != nullptr && !is_period(*token) && token->type != TokenType::COMMA &&
           !at_boundary() && !is_clause_word(upper_value(*token));
  }

  // The name at the cursor as written, consumed; nothing when the cursor holds no name.
  std::optional<std::string> take_name() {
    // Leading commas are consumed even when no name follows them.
    skip_commas();
    if (!at_name()) return std::nullopt;
    // A token without a value still counts as a name and gives the empty string, so a result means
    // that one token was consumed.
    std::string name = peek()->value.value_or(std::string());
    consume();
    return name;
  }

  // SEQUENTIAL, INDEXED, RELATIVE or LINE SEQUENTIAL at the cursor, consumed.
  std::optional<std::string> take_organization() {
    const std::string word = peek_upper();
    if (word == "SEQUENTIAL" || word == "INDEXED" || word == "RELATIVE") {
      consume();
      return word;
    }
    // LINE counts only together with SEQUENTIAL. On its own it stays at the cursor, and
    // read_clause then passes over it.
    if (word == "LINE" && peek_upper(1) == "SEQUENTIAL") {
      consume();
      consume();
      return std::string("LINE SEQUENTIAL");
    }
    return std::nullopt;
  }

 private:
  core::ITokenStream& stream_;
};

// Reads the clause at the cursor. Each path consumes at least one token, which keeps the loop in
// parse_select_statement moving. A value that does not fit its clause is left in place and
// examined by the next call as if it began a clause.
void read_clause(EntryReader& in, SelectEntry& entry) {
  const std::string word = in.peek_upper();
  if (word == "ASSIGN") {
    in.consume();
    in.skip("TO");
    in.skip("USING");
    while (std::optional<std::string> name = in.take_name())
      entry.assign_to.push_back(std::move(*name));
  } else if (word == "ORGANIZATION") {
    in.consume();
    in.skip("IS");
    // Overwrites only when a known organization follows, so an unknown word leaves the field as it
    // was.
    if (auto organization = in.take_organization()) entry.organization = std::move(organization);
  } else if (word == "RELATIVE" && in.peek_upper(1) == "KEY") {
    in.consume();
    in.consume();
    in.skip("IS");
    if (auto name = in.take_name()) entry.relative_key = std::move(name);
  } else if (auto organization = in.take_organization()) {
    entry.organization = std::move(organization);
  } else if (word == "ACCESS") {
    in.consume();
    in.skip("MODE");
    in.skip("IS");
    const std::string mode = in.peek_upper();
    if (mode == "SEQUENTIAL" || mode == "RANDOM" || mode == "DYNAMIC") {
      in.consume();
      entry.access_mode = mode;
    }
  } else if (word == "RECORD" && in.peek_upper(1) == "DELIMITER") {
    in.consume();
    in.consume();
    in.skip("IS");
    in.take_name();
  } else if (word == "RECORD") {
    in.consume();
    in.skip("KEY");
    in.skip("IS");
    if (auto name = in.take_name()) entry.record_key = std::move(name);
  } else if (word == "ALTERNATE") {
    in.consume();
    in.skip("RECORD");
    in.skip("KEY");
    in.skip("IS");
    // DUPLICATES is looked for only after a key name has been read, so the flag belongs to that
    // one key.
    if (auto name = in.take_name()) {
      AlternateRecordKey key{std::move(*name)};
      in.skip("WITH");
      if (in.peek_upper() == "DUPLICATES") {
        in.consume();
        key.with_duplicates = true;
      }
      entry.alternate_record_keys.push_back(std::move(key));
    }
  } else if (word == "FILE" || word == "STATUS") {
    in.consume();
    if (word == "FILE") in.skip("STATUS");
    in.skip("IS");
    if (auto name = in.take_name()) {
      entry.file_status = std::move(name);
      // The second name is optional. In FILE STATUS IS FS1 FS2 it is FS2; in FILE STATUS IS FS1
      // ACCESS MODE the clause word ACCESS stops it and the field stays absent.
      if (auto second = in.take_name()) entry.vsam_return_code = std::move(second);
    }
  } else if (word == "PADDING") {
    in.consume();
    in.skip("CHARACTER");
    in.skip("IS");
    if (auto name = in.take_name()) entry.padding_character = std::move(name);
  } else if (word == "RESERVE") {
    in.consume();
    // The count is taken only from a numeric literal, and its text is copied before the token is
    // consumed.
    const Token* count = in.peek();
    if (count != nullptr && count->type == TokenType::NUMERIC_LITERAL) {
      entry.reserve_areas = count->value.value_or(std::string());
      in.consume();
      if (in.peek_upper() == "AREA" || in.peek_upper() == "AREAS") in.consume();
    }
  } else {
    // A word of no known clause (PASSWORD, a stray comma, ...).
    in.consume();
  }
}

// Both arms are made JSON values so that the conditional has one type; an absent text becomes
// null.
ordered_json optional_json(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

ordered_json AlternateRecordKey::to_dict() const {
  return ordered_json{{"name", name}, {"with_duplicates", with_duplicates}};
}

bool SelectEntry::empty() const {
  // Compares with a default entry through the defaulted operator==, so new members are covered
  // without a change here. The location counts as well: an entry that holds nothing else is not
  // empty.
  return *this == SelectEntry{};
}

ordered_json SelectEntry::to_dict() const {
  // Starting from an array makes an entry without alternate keys give [] and not null.
  ordered_json alternates = ordered_json::array();
  for (const AlternateRecordKey& key : alternate_record_keys)
    alternates.push_back(key.to_dict());
  return ordered_json{
      {"file_name", file_name},
      {"optional", optional},
      {"assign_to", assign_to},
      {"organization", optional_json(organization)},
      {"access_mode", optional_json(access_mode)},
      {"record_key", optional_json(record_key)},
      {"alternate_record_keys", std::move(alternates)},
      {"relative_key", optional_json(relative_key)},
      {"file_status", optional_json(file_status)},
      {"vsam_return_code", optional_json(vsam_return_code)},
      {"padding_character", optional_json(padding_character)},
      {"reserve_areas", optional_json(reserve_areas)},
      {"location", location ? location->to_dict() : ordered_json(nullptr)},
  };
}

// For SELECT CUST ASSIGN TO DISK1 ORGANIZATION IS INDEXED RECORD KEY IS CUST-ID and a period, the
// result has file_name CUST, assign_to DISK1, organization INDEXED and record_key CUST-ID, with
// the period consumed.
std::optional<SelectEntry> SelectClauseParser::parse_select_statement(
    core::ITokenStream& token_stream) const {
  EntryReader in(token_stream);
  const Token* start = in.peek();
  if (start == nullptr) return std::nullopt;
  if (upper_value(*start) != "SELECT") {
    in.consume();
    return std::nullopt;
  }
  SelectEntry entry;
  entry.location = start->location;
  in.consume();
  if (in.peek_upper() == "OPTIONAL") {
    in.consume();
    entry.optional = true;
  }
  std::optional<std::string> file_name = in.take_name();
  if (!file_name) return std::nullopt;
  entry.file_name = std::move(*file_name);

  while (const Token* token = in.peek()) {
    if (is_period(*token)) {
      in.consume();
      break;
    }
    // An entry without its period still ends here, and the word at the cursor, such as the next
    // SELECT, stays for the caller.
    if (in.at_boundary()) break;
    read_clause(in, entry);
  }
  return entry;
}

}  // namespace ostrevan::parsers::divisions
