#include "ostrevan/core/interfaces.hpp"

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
  return "EXEC " + text::upper(value.substr(0, value.find(' ')));
}

}  // namespace

models::NodePtr IStatementParser::parse(ITokenStream& token_stream,
                                        std::shared_ptr<ParseContext> /*context*/) {
  const lexer::Token* verb = token_stream.peek();
  models::NodePtr node = do_parse(token_stream);
  if (verb != nullptr) {
    if (models::Statement* statement = node ? node->as_statement() : nullptr;
        statement != nullptr && !statement->statement_type) {
      statement->statement_type = statement_type_of(*verb);
    }
  }
  return node;
}

namespace {

const KnownNames& empty_names() {
  static const KnownNames names = std::make_shared<const std::unordered_set<std::string>>();
  return names;
}

}  // namespace

TokenStream::TokenStream(lexer::TokenList tokens, SourceFormat format)
    : tokens_(std::move(tokens)), format_(format) {
  view_tokens();
}

TokenStream::TokenStream(const TokenStream& other)
    : ITokenStream(other), tokens_(other.tokens_), format_(other.format_) {
  view_tokens();
}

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
  if (cursor >= tokens_.size() || offset >= tokens_.size() - cursor) return nullptr;
  return &tokens_[cursor + offset];
}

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
  if (diagnostic.severity == Severity::warning && !host->has_add_warning()) return;
  host->report(diagnostic);
}

ParseContext::ParseContext(IParserHost* host, std::shared_ptr<StatementParserRegistry> registry,
                           KnownNames known_data_names)
    : host(host),
      registry(std::move(registry)),
      known_data_names(known_data_names ? std::move(known_data_names) : empty_names()) {}

void ParseContext::error(const std::string& message,
                         std::optional<models::SourceLocation> location) {
  errors.push_back(Diagnostic::error(DiagnosticCode::statement_error, message, location));
  if (host == nullptr) return;
  host->report(errors.back());
  if (host->error_mode() == ErrorMode::fail_fast) throw exceptions::ParseError(message, location);
}

}  // namespace ostrevan::core
