#include "ostrevan/parsers/divisions/procedure_parallel.hpp"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/logging.hpp"
#include "ostrevan/core/parallel.hpp"
#include "ostrevan/core/registry.hpp"
#include "ostrevan/models/node_arena.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers::divisions {

using core::ITokenStream;
using lexer::Token;
using lexer::TokenType;

namespace {

// Divisions of fewer tokens take one thread: starting threads would cost more than they save.
constexpr std::size_t kMinParallelTokens = 10'000;
// Chunks per thread, so that a slow chunk leaves the others work; and their least size.
constexpr std::size_t kChunksPerThread = 4;
constexpr std::size_t kMinChunkTokens = 2'000;

// A paragraph or section header seems to begin at `index`: a word after a period, first on its
// line, before a period or SECTION. Only where chunks start depends on it, never the result.
bool may_begin_header(const Token* tokens, std::size_t index, std::size_t end) {
  if (index == 0 || index + 1 >= end) return false;
  const Token& before = tokens[index - 1];
  const Token& token = tokens[index];
  const Token& next = tokens[index + 1];
  if (before.type != TokenType::PERIOD || token.type != TokenType::IDENTIFIER) return false;
  if (next.type != TokenType::PERIOD && !statements::_utils::value_upper_is(next, "SECTION"))
    return false;
  return !before.location || !token.location || before.location->line < token.location->line;
}

// The first chunk starts at the cursor; each next one at the first token that may begin a header
// (any token with `anywhere`) at least `size` tokens after the one before.
std::vector<std::size_t> chunk_starts(const ITokenStream::Window& window, std::size_t size,
                                      bool anywhere) {
  std::vector<std::size_t> starts{window.cursor};
  for (std::size_t index = window.cursor + size; index < window.end; index += size) {
    while (!anywhere && index < window.end && !may_begin_header(window.tokens, index, window.end))
      ++index;
    if (index >= window.end) break;
    starts.push_back(index);
  }
  return starts;
}

// Points a context that a chunk's parse made at the real host.
void retarget(const std::shared_ptr<core::ParseContext>& context, const core::IParserHost& from,
              core::IParserHost* to) {
  if (context != nullptr && context->host == &from) context->host = to;
}

}  // namespace

// --- DeferredReports ---------------------------------------------------------------------------

DeferredReports::DeferredReports(core::IParserHost& host)
    : host_(host), takes_warnings_(host.has_add_warning()), error_mode_(host.error_mode()) {}

std::shared_ptr<models::CobolProgram> DeferredReports::current_program() const {
  return host_.current_program();
}

void DeferredReports::add_warning(const std::string& text) {
  calls_.push_back(
      {Channel::warning, core::Diagnostic::warning(core::DiagnosticCode::parser_warning, text)});
}

void DeferredReports::add_error(const std::string& message,
                                std::optional<models::SourceLocation> location) {
  calls_.push_back({Channel::error, core::Diagnostic::error(core::DiagnosticCode::statement_error,
                                                            message, location)});
}

void DeferredReports::report(const core::Diagnostic& diagnostic) {
  calls_.push_back({Channel::report, diagnostic});
}

void DeferredReports::replay() const {
  for (const Call& call : calls_) {
    switch (call.channel) {
      case Channel::warning:
        host_.add_warning(call.diagnostic.message);
        break;
      case Channel::error:
        host_.add_error(call.diagnostic.message, call.diagnostic.location);
        break;
      case Channel::report:
        host_.report(call.diagnostic);
        break;
    }
  }
}

// --- Chunked parse -----------------------------------------------------------------------------

bool ProcedureDivisionParser::parse_in_chunks(ITokenStream& token_stream, DivisionFiling& filing) {
  const unsigned threads = core::worker_count(parallel.threads);
  const ITokenStream::Window window = token_stream.plain_window();
  if (threads < 2 || window.tokens == nullptr || window.cursor >= window.end) return false;
  const std::size_t tokens = window.end - window.cursor;
  if (parallel.chunk_tokens == 0 && tokens < kMinParallelTokens) return false;
  // Chunks parse in any order on any thread: their parsers and node factory must not mind, their
  // diagnostics must be able to wait, and nothing may be logged or raised along the way.
  if (host == nullptr || !host->accepts_deferred_reports() ||
      host->error_mode() == core::ErrorMode::fail_fast || !_statement_registry ||
      !_statement_registry->thread_safe() || !core::default_factory_in_use() ||
      typeid(*this) != typeid(ProcedureDivisionParser) || procedure_log().is_debug_enabled())
    return false;

  const std::size_t size = parallel.chunk_tokens > 0
                               ? parallel.chunk_tokens
                               : std::max(kMinChunkTokens, tokens / (threads * kChunksPerThread));
  const std::vector<std::size_t> starts = chunk_starts(window, size, parallel.split_anywhere);
  if (starts.size() < 2) return false;

  // Reserved first: the chunks' contexts point at their reports.
  std::vector<Chunk> chunks;
  chunks.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i)
    chunks.emplace_back(*host, starts[i], i + 1 < starts.size() ? starts[i + 1] : kNoStop);
  const bool in_arena = models::current_node_arena() != nullptr;
  core::run_parallel(chunks.size(), threads,
                     [&](std::size_t i) { parse_chunk(token_stream, chunks[i], in_arena); });

  // A chunk stands for the one-thread loop when that loop reaches the chunk's start in the state
  // the chunk began with; any other chunk is parsed again here, from where the loop is.
  std::size_t position = window.cursor;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    Chunk& chunk = chunks[i];
    bool ended = false;
    if (chunk_holds(token_stream, chunk, position)) {
      chunk.reports.replay();
      filing.file(chunk.events);
      for (const std::size_t claimed : chunk.claimed_boundary_warnings)
        token_stream.claim_boundary_warning(claimed);
      _recovery->append_errors(chunk.recovery_errors);
      if (chunk.context != chunk.first_context || chunk.fallback_context != chunk.first_fallback) {
        retarget(chunk.context, chunk.reports, host);
        retarget(chunk.fallback_context, chunk.reports, host);
        token_stream.context = std::move(chunk.context);
        token_stream._context = std::move(chunk.fallback_context);
        if (!token_stream._registry.has_value()) token_stream._registry = _statement_registry;
      }
      position = chunk.end;
      ended = !chunk.reached_stop;
      ++last_chunks.kept;
    } else {
      token_stream.move_cursor(position);
      std::vector<LoopEvent> events;
      ended = !run_division_loop(token_stream, events, chunk.stop);
      filing.file(events);
      position = token_stream.position();
      ++last_chunks.redone;
    }
    if (ended) break;
  }
  token_stream.move_cursor(position);
  return true;
}

bool ProcedureDivisionParser::chunk_holds(const ITokenStream& token_stream, const Chunk& chunk,
                                          std::size_t position) const {
  if (chunk.failed || chunk.start != position) return false;
  // A chunk after the first began with a context of its own, which stands for the stream's when
  // that carries the same data names (the paragraph-header test reads nothing else of it).
  if (chunk.first_context != token_stream.context ||
      chunk.first_fallback != token_stream._context) {
    const std::shared_ptr<core::ParseContext>& current =
        token_stream.context ? token_stream.context : token_stream._context;
    if (current == nullptr || current->known_data_names != context_names()) return false;
  }
  const std::unordered_set<std::size_t>& claimed = token_stream.claimed_boundary_warnings();
  for (const std::size_t position_claimed : chunk.claimed_boundary_warnings) {
    if (claimed.count(position_claimed) != 0) return false;
  }
  return true;
}

void ProcedureDivisionParser::parse_chunk(const ITokenStream& token_stream, Chunk& chunk,
                                          bool in_arena) const {
  std::optional<models::NodeArenaScope> arena;
  if (in_arena) arena.emplace();
  const ITokenStream::Window window = token_stream.plain_window();
  core::TokenSpanStream stream(
      window.tokens, window.end,
      token_stream.fixed_format() ? core::SourceFormat::fixed : core::SourceFormat::free,
      chunk.start);
  stream._registry = token_stream._registry;
  if (chunk.start == window.cursor) {
    stream.context = token_stream.context;
    stream._context = token_stream._context;
  } else {
    auto context =
        std::make_shared<core::ParseContext>(&chunk.reports, _statement_registry, context_names());
    stream.context = context;
    stream._context = std::move(context);
  }
  // Held here as well, so that the first statement's context is a new one.
  chunk.first_context = stream.context;
  chunk.first_fallback = stream._context;
  try {
    ProcedureDivisionParser parser(&chunk.reports);
    parser._statement_registry = _statement_registry;
    parser._known_data_names = _known_data_names;
    chunk.reached_stop = parser.run_division_loop(stream, chunk.events, chunk.stop);
    chunk.recovery_errors = parser._recovery->errors();
  } catch (...) {
    chunk.failed = true;
  }
  chunk.end = stream.position();
  chunk.context = stream.context;
  chunk.fallback_context = stream._context;
  chunk.claimed_boundary_warnings = stream.claimed_boundary_warnings();
}

}  // namespace ostrevan::parsers::divisions
