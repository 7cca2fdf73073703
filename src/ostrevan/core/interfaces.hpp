#pragma once

// The parsing framework's interfaces: token streams, statement parsers, the parser host and the
// parse context handed to statement parsers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {
class CobolProgram;
}

namespace ostrevan::core {

class StatementParserRegistry;
class ParseContext;

// A cursor over a token sequence. Tokens handed out stay valid for the life of the stream.
class ITokenStream {
 public:
  virtual ~ITokenStream() = default;

  // The token `offset` places after the cursor (0: at the cursor); null past the end.
  const lexer::Token* peek(std::size_t offset = 0) const {
    if (window_.tokens == nullptr) return peek_at(offset);
    const std::size_t cursor = window_.cursor;
    if (cursor >= window_.end || offset >= window_.end - cursor) return nullptr;
    return window_.tokens + cursor + offset;
  }
  // Advances one token and returns it; null (and nothing moves) when the stream is empty.
  virtual const lexer::Token* consume() = 0;
  virtual bool is_empty() const = 0;

  // Index of the cursor: how many tokens have been consumed.
  virtual std::size_t position() const = 0;
  // The token just before the cursor, consumed or not by the current caller; null at the start.
  virtual const lexer::Token* previous() const = 0;
  // True when the tokens come from fixed-format source, where Area A is columns 8 to 11.
  virtual bool fixed_format() const { return false; }

  // True the first time it is asked for `position`: the paragraph-boundary warning for the
  // header at that position has not been sent yet and is now taken as sent.
  bool claim_boundary_warning(std::size_t position) {
    return warned_boundaries_.insert(position).second;
  }
  const std::unordered_set<std::size_t>& claimed_boundary_warnings() const {
    return warned_boundaries_;
  }

  // Set by the PROCEDURE DIVISION parser before each statement. `_registry` tells "never set"
  // (nullopt) from "set to no registry" (an engaged null pointer).
  std::optional<std::shared_ptr<StatementParserRegistry>> _registry;
  std::shared_ptr<ParseContext> context;
  std::shared_ptr<ParseContext> _context;

  // A stream over one array of tokens keeps its cursor and end here, so that peek reads the
  // array without a virtual call; with no array set, peek asks peek_at.
  struct Window {
    const lexer::Token* tokens = nullptr;
    std::size_t cursor = 0;
    std::size_t end = 0;
  };
  // The window of a stream whose every operation follows its window alone (TokenStream,
  // TokenSpanStream); null tokens for any other stream.
  Window plain_window() const;
  // Moves the cursor of such a stream to `position`, at most its end; other streams stay.
  void move_cursor(std::size_t position);

 protected:
  virtual const lexer::Token* peek_at(std::size_t offset) const = 0;

  Window window_;

 private:
  std::unordered_set<std::size_t> warned_boundaries_;
};

enum class SourceFormat { fixed, free };

// A stream over a vector of tokens, for instance the result of lexer::tokenize. The format
// must be the one the tokens were lexed with, since the paragraph-header test depends on it.
class TokenStream : public ITokenStream {
 public:
  explicit TokenStream(lexer::TokenList tokens, SourceFormat format = SourceFormat::fixed);
  TokenStream(const TokenStream& other);
  TokenStream(TokenStream&& other) noexcept;
  TokenStream& operator=(const TokenStream& other);
  TokenStream& operator=(TokenStream&& other) noexcept;
  ~TokenStream() override = default;

  const lexer::Token* consume() override;
  bool is_empty() const override { return window_.cursor >= tokens_.size(); }
  std::size_t position() const override { return window_.cursor; }
  const lexer::Token* previous() const override;
  bool fixed_format() const override { return format_ == SourceFormat::fixed; }

  const std::vector<lexer::Token>& tokens() const { return tokens_.vector(); }

 protected:
  const lexer::Token* peek_at(std::size_t offset) const override;

 private:
  // Points the window at this stream's own tokens.
  void view_tokens();

  lexer::TokenList tokens_;
  SourceFormat format_;
};

// A stream over an array of tokens owned elsewhere, whose end can be drawn in and let out again.
// Positions are indexes into the array.
class TokenSpanStream final : public ITokenStream {
 public:
  TokenSpanStream(const lexer::Token* tokens, std::size_t size, SourceFormat format,
                  std::size_t cursor = 0);

  const lexer::Token* consume() override {
    return is_empty() ? nullptr : &window_.tokens[window_.cursor++];
  }
  bool is_empty() const override { return window_.cursor >= window_.end; }
  std::size_t position() const override { return window_.cursor; }
  const lexer::Token* previous() const override {
    return window_.cursor == 0 ? nullptr : &window_.tokens[window_.cursor - 1];
  }
  bool fixed_format() const override { return fixed_; }

  void set_limit(std::size_t limit) { window_.end = limit < size_ ? limit : size_; }
  void lift_limit() { window_.end = size_; }

 protected:
  // The window views every array but an empty one: only that comes here.
  const lexer::Token* peek_at(std::size_t /*offset*/) const override { return nullptr; }

 private:
  std::size_t size_;
  bool fixed_;
};

// Parses one kind of statement. Implementations keep no state between calls.
class IStatementParser {
 public:
  virtual ~IStatementParser() = default;

  // True when this parser's statement begins at the cursor; consumes nothing.
  virtual bool matches(const ITokenStream& token_stream) const = 0;

  // Consumes one statement, at least its verb, and returns its node. `context` is accepted for
  // callers that pass one and is never read: parsers find the context on the stream. A
  // statement node whose parser left statement_type absent gets the verb upper-cased ("EXEC
  // SQL" for an EXEC block).
  models::NodePtr parse(ITokenStream& token_stream,
                        [[maybe_unused]] std::shared_ptr<ParseContext> context = nullptr);

  // The parser's class name, for trace lines ("CallStatementParser").
  virtual std::string_view class_name() const = 0;

 protected:
  virtual models::NodePtr do_parse(ITokenStream& token_stream) = 0;
};

// What a parse error does: raise at once, or be recorded while parsing goes on.
enum class ErrorMode { fail_fast, collect_all };

// The program parser as the division and statement parsers see it.
class IParserHost {
 public:
  virtual ~IParserHost() = default;

  // The program being built; null when there is none.
  virtual std::shared_ptr<models::CobolProgram> current_program() const { return nullptr; }

  // False when this host takes no warnings; send_host_warning then drops them.
  virtual bool has_add_warning() const { return true; }
  // The warning channel the statement and division parsers are specified to call.
  virtual void add_warning(const std::string& text) = 0;
  virtual void add_error(const std::string& message,
                         std::optional<models::SourceLocation> location) = 0;
  // A diagnostic with its code. By default a warning's message goes to add_warning and an
  // error's to add_error; the program parser keeps the diagnostic whole.
  virtual void report(const Diagnostic& diagnostic);
  virtual ErrorMode error_mode() const { return ErrorMode::collect_all; }
  // True when add_warning, add_error and report only keep what they get (raising nothing but
  // std::bad_alloc) and nothing else reads the host meanwhile, so that a parse may gather its
  // calls and make them later in the same order.
  virtual bool accepts_deferred_reports() const { return false; }
};

// Hands `text` to the host's add_warning when there is a host that takes warnings; drops it
// otherwise.
void send_host_warning(IParserHost* host, const std::string& text);
// Hands `diagnostic` to the host's report; a warning only when the host takes warnings.
void send_host_diagnostic(IParserHost* host, const Diagnostic& diagnostic);

// A set of names compared as upper-cased texts (core::text::upper): "ws-a" and "WS-A" are one
// name. ASCII words are looked up without being copied or upper-cased.
class NameSet {
 public:
  NameSet() = default;
  template <class Names>
  explicit NameSet(const Names& names) {
    for (const auto& name : names)
      insert(name);
  }

  // Adds `name` unless the set holds it already.
  void insert(std::string_view name);
  bool contains(std::string_view word) const;
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // Every name upper-cased, in the order first inserted.
  std::vector<std::string> upper_names() const;

 private:
  struct Entry {
    std::size_t offset;
    std::size_t length;
  };
  std::string_view text_of(const Entry& entry) const {
    return std::string_view(text_).substr(entry.offset, entry.length);
  }
  // The slot that holds `word` (a name as stored: ASCII, or upper-cased), or the empty slot
  // where it would go.
  std::size_t slot_of(std::string_view word, std::size_t hash) const;
  void grow();

  // The names one after another: ASCII names as written, the others upper-cased.
  std::string text_;
  std::vector<Entry> entries_;
  // Open addressing over entries_: entry index + 1, 0 for an empty slot.
  std::vector<std::uint32_t> slots_;
};

// The DATA DIVISION's names, shared by every context of one division.
using KnownNames = std::shared_ptr<const NameSet>;

// What a statement parser may consult while it parses one statement.
class ParseContext {
 public:
  // A null `known_data_names` stands for the empty set.
  ParseContext(IParserHost* host, std::shared_ptr<StatementParserRegistry> registry,
               KnownNames known_data_names = nullptr);
  virtual ~ParseContext() = default;

  // Records the error, hands it to the host, and raises ParseError when the host's error mode
  // is fail-fast.
  virtual void error(const std::string& message, std::optional<models::SourceLocation> location);

  // True when `word`, as written, names an item of the DATA DIVISION.
  bool is_known_data_name(std::string_view word) const { return known_data_names->contains(word); }

  IParserHost* host;
  std::shared_ptr<StatementParserRegistry> registry;
  KnownNames known_data_names;
  // Every error reported through this context, in order (code statement_error).
  std::vector<Diagnostic> errors;
};

}  // namespace ostrevan::core
