/*
 * Supplies the token streams, the shared part of statement parsing, the error routes and the name
 * set that statement parsers work with. A stream is read through a window of array, cursor and
 * end, which TokenStream aims again whenever its own tokens are copied, moved or replaced. An
 * error goes through ParseContext, which records it, reports it to the host and then may throw.
 * Data names are looked up in a hash table that ignores case and is shared read-only between
 * contexts.
 */
#include "ostrevan/core/interfaces.hpp"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::core {

namespace {

// The verb a statement begins with, upper-cased; an EXEC block's language after "EXEC ".
std::string statement_type_of(const lexer::Token& verb) {
  const std::string_view value = verb.value ? std::string_view(*verb.value) : "";
  if (verb.type != lexer::TokenType::EXEC_BLOCK) return text::upper(value);
  // Without a space find gives npos and substr keeps the whole value. A block whose value is "sql
  // SELECT ..." gives "EXEC SQL".
  return "EXEC " + text::upper(value.substr(0, value.find(' ')));
}

}  // namespace

models::NodePtr IStatementParser::parse(ITokenStream& token_stream,
                                        std::shared_ptr<ParseContext> /*context*/) {
  // The verb must be taken before do_parse moves the cursor; the token stays valid because the
  // stream keeps its tokens alive.
  const lexer::Token* verb = token_stream.peek();
  models::NodePtr node = do_parse(token_stream);
  if (verb != nullptr) {
    // A null node, a node that is no statement, or a type the parser already set is left as it is.
    if (models::Statement* statement = node ? node->as_statement() : nullptr;
        statement != nullptr && !statement->statement_type) {
      statement->statement_type = statement_type_of(*verb);
    }
  }
  return node;
}

namespace {

const KnownNames& empty_names() {
  // One shared empty set, so contexts without names need no allocation of their own and no null
  // check at lookup.
  static const KnownNames names = std::make_shared<const NameSet>();
  return names;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// FNV-1a over the bytes with ASCII letters upper-cased.
std::size_t upper_hash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(text::ascii_upper_char(c));
    hash *= 1099511628211ULL;
  }
  // Folds the high half into the low bits, since slot_of uses just the low bits of the hash.
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

bool equal_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (text::ascii_upper_char(a[i]) != text::ascii_upper_char(b[i])) return false;
  }
  return true;
}

}  // namespace

namespace {

bool follows_window_alone(const ITokenStream& stream) {
  // Compares the exact dynamic type: a class derived from TokenStream may override consume or
  // position, and then its window alone would not describe it.
  const std::type_info& type = typeid(stream);
  return type == typeid(TokenStream) || type == typeid(TokenSpanStream);
}

}  // namespace

ITokenStream::Window ITokenStream::plain_window() const {
  return follows_window_alone(*this) ? window_ : Window{};
}

void ITokenStream::move_cursor(std::size_t position) {
  if (follows_window_alone(*this)) window_.cursor = std::min(position, window_.end);
}

TokenSpanStream::TokenSpanStream(const lexer::Token* tokens, std::size_t size, SourceFormat format,
                                 std::size_t cursor)
    : size_(size), fixed_(format == SourceFormat::fixed) {
  // A cursor beyond the array is pulled back to its end, so the stream starts out empty.
  window_ = {tokens, cursor < size ? cursor : size, size};
}

TokenStream::TokenStream(lexer::TokenList tokens, SourceFormat format)
    : tokens_(std::move(tokens)), format_(format) {
  view_tokens();
}

TokenStream::TokenStream(const TokenStream& other)
    : ITokenStream(other), tokens_(other.tokens_), format_(other.format_) {
  view_tokens();
}

// Both windows are aimed again after the tokens move. Otherwise the source's window would still
// view the array that this stream now owns.
TokenStream::TokenStream(TokenStream&& other) noexcept
    : ITokenStream(std::move(other)), tokens_(std::move(other.tokens_)), format_(other.format_) {
  view_tokens();
  other.view_tokens();
}

TokenStream& TokenStream::operator=(const TokenStream& other) {
  if (this == &other) return *this;
  ITokenStream::operator=(other);
  tokens_ = other.tokens_;
  format_ = other.format_;
  view_tokens();
  return *this;
}

TokenStream& TokenStream::operator=(TokenStream&& other) noexcept {
  if (this == &other) return *this;
  ITokenStream::operator=(std::move(other));
  tokens_ = std::move(other.tokens_);
  format_ = other.format_;
  view_tokens();
  other.view_tokens();
  return *this;
}

// Sets array and end but leaves the cursor, so a copied stream continues at the same token.
void TokenStream::view_tokens() {
  window_.tokens = tokens_.data();
  window_.end = tokens_.size();
}

const lexer::Token* TokenStream::consume() {
  if (is_empty()) return nullptr;
  return &tokens_[window_.cursor++];
}

const lexer::Token* TokenStream::previous() const {
  const std::size_t cursor = window_.cursor;
  return cursor == 0 || cursor > tokens_.size() ? nullptr : &tokens_[cursor - 1];
}

const lexer::Token* TokenStream::peek_at(std::size_t offset) const {
  const std::size_t cursor = window_.cursor;
  // Comparing the offset with the tokens left, not cursor + offset with the size, keeps a huge
  // offset from wrapping round.
  if (cursor >= tokens_.size() || offset >= tokens_.size() - cursor) return nullptr;
  return &tokens_[cursor + offset];
}

// The default route passes on the message, and for an error its location; code, file and arguments
// reach only hosts that override this.
void IParserHost::report(const Diagnostic& diagnostic) {
  if (diagnostic.severity == Severity::error) {
    add_error(diagnostic.message, diagnostic.location);
  } else {
    add_warning(diagnostic.message);
  }
}

void send_host_warning(IParserHost* host, const std::string& text) {
  if (host != nullptr && host->has_add_warning()) host->add_warning(text);
}

void send_host_diagnostic(IParserHost* host, const Diagnostic& diagnostic) {
  if (host == nullptr) return;
  // Errors pass even when the host takes no warnings.
  if (diagnostic.severity == Severity::warning && !host->has_add_warning()) return;
  host->report(diagnostic);
}

// An ASCII name and an ASCII word are equal upper-cased exactly when they are equal with their
// ASCII letters upper-cased; a text with other bytes is kept and looked up upper-cased, which
// leaves no ASCII lower-case letter in it, so the same comparison serves every pair.
void NameSet::insert(std::string_view name) {
  std::string upper_name;
  if (!is_ascii(name)) {
    upper_name = text::upper(name);
    name = upper_name;
  }
  // Keeps the table at most half full, so probing stays short and finds an empty slot. With 16
  // slots the ninth name triggers growth: (8 + 1) * 2 = 18 > 16.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t slot = slot_of(name, upper_hash(name));
  if (slots_[slot] != 0) return;
  entries_.push_back({text_.size(), name.size()});
  text_ += name;
  // The size after push_back is the new entry's index plus 1, which leaves 0 free to mean an empty
  // slot.
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
}

bool NameSet::contains(std::string_view word) const {
  // Needed before slot_of: a new set has no slots, and the mask 0 - 1 would index outside the
  // table.
  if (entries_.empty()) return false;
  std::string upper_word;
  if (!is_ascii(word)) {
    upper_word = text::upper(word);
    word = upper_word;
  }
  return slots_[slot_of(word, upper_hash(word))] != 0;
}

std::vector<std::string> NameSet::upper_names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const Entry& entry : entries_)
    names.push_back(text::ascii_upper(text_of(entry)));
  return names;
}

// Linear probing. The mask works because the slot count is a power of two, and the loop ends
// because an empty slot is left.
std::size_t NameSet::slot_of(std::string_view word, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t index = slots_[slot];
    if (index == 0 || equal_upper(text_of(entries_[index - 1]), word)) return slot;
  }
}

// Slots depend on the mask, so each entry is placed anew. The entries are already distinct, so the
// first empty slot will do without comparing names.
void NameSet::grow() {
  slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    std::size_t slot = upper_hash(text_of(entries_[index])) & mask;
    while (slots_[slot] != 0)
      slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(index + 1);
  }
}

ParseContext::ParseContext(IParserHost* host, std::shared_ptr<StatementParserRegistry> registry,
                           KnownNames known_data_names)
    : host(host),
      registry(std::move(registry)),
      known_data_names(known_data_names ? std::move(known_data_names) : empty_names()) {}

void ParseContext::error(const std::string& message,
                         std::optional<models::SourceLocation> location) {
  // Recorded before the host is told and before any throw, so the error is kept in the context
  // even when parsing stops here. Without a host it is only recorded.
  errors.push_back(Diagnostic::error(DiagnosticCode::statement_error, message, location));
  if (host == nullptr) return;
  host->report(errors.back());
  if (host->error_mode() == ErrorMode::fail_fast) throw exceptions::ParseError(message, location);
}

}  // namespace ostrevan::core
