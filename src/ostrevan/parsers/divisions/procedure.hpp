#pragma once

// PROCEDURE DIVISION parser: splits the division into sections and paragraphs, hands every
// statement to the parser that the statement registry offers, and builds the division node.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/parsers/divisions/base.hpp"
#include "ostrevan/parsers/divisions/procedure_recovery.hpp"

namespace ostrevan::core {
class StatementParserRegistry;
}

namespace ostrevan::parsers::divisions {

// One dispatched statement: the node a statement parser returned and its class name (the
// node's own class_name(), which the record's node keeps alive).
struct StatementRecord {
  std::string_view type = "statement";
  std::string_view node_type;
  models::NodePtr statement;
};

// A "location" entry: std::nullopt when the entry is missing; otherwise the header token's
// location, itself absent when the token had none.
using LocationEntry = std::optional<std::optional<models::SourceLocation>>;

// A paragraph with its statements in source order. An implicit paragraph (name "") holds the
// statements that stand before the first paragraph header of the division or of a section.
struct ParagraphEntry {
  std::string_view type = "paragraph";
  std::string name;
  LocationEntry location;
  std::vector<StatementRecord> statements;
  bool _is_implicit_paragraph = false;
};

struct SectionEntry {
  std::string_view type = "section";
  std::string name;
  LocationEntry location;
  std::vector<ParagraphEntry> paragraphs;
};

// Section entries by name, in the order in which each name was first stored.
class SectionDictionary {
 public:
  using value_type = std::pair<std::string, SectionEntry>;
  using iterator = std::deque<value_type>::iterator;
  using const_iterator = std::deque<value_type>::const_iterator;

  // Stores `entry` under `name`; a name already present keeps its place and gets the new entry.
  // The reference stays valid while entries are added.
  SectionEntry& insert_or_assign(std::string name, SectionEntry entry);
  SectionEntry* find(const std::string& name);
  const SectionEntry* find(const std::string& name) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::deque<value_type> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// What parse_division found: the paragraphs before the first section header, the sections, and
// the section names in first-seen order.
struct DivisionContent {
  std::vector<ParagraphEntry> paragraphs;
  SectionDictionary sections;
  std::vector<std::string> section_order;
};

// How parse_division spreads a division's paragraphs over threads. Every setting gives the
// one-thread result: chunks start where the loop would find a header, and a chunk whose start the
// loop does not reach exactly is parsed again on the calling thread.
struct ParallelParse {
  // 0: the machine's hardware threads; 1: one thread.
  unsigned threads = 1;
  // Test seams. chunk_tokens above 0: chunks of about that many tokens, whatever the division's
  // size (0: chunks sized from the division and the threads; small divisions take one thread).
  // split_anywhere: chunks start at any token, not only where a header seems to begin.
  std::size_t chunk_tokens = 0;
  bool split_anywhere = false;
};

class ProcedureDivisionParser : public BaseDivisionParser {
 public:
  // The first construction in the process builds the statement registry that every
  // ProcedureDivisionParser shares; a factory that throws leaves it unbuilt.
  explicit ProcedureDivisionParser(core::IParserHost* host = nullptr);
  ProcedureDivisionParser(const ProcedureDivisionParser&) = delete;
  ProcedureDivisionParser& operator=(const ProcedureDivisionParser&) = delete;

  std::string_view division_name() const override { return "PROCEDURE"; }
  std::vector<std::string_view> division_keywords() const override { return {}; }
  core::IParserHost* current_host() const override { return host; }

  // Takes effect at the next statement's context and the next division's data names.
  void set_host(core::IParserHost* host);
  // Once a division's statements are parsed: drops its data names and the stream's context that
  // holds them, so that they are gone before the division's node is built. The next statement
  // parsed gets a new context.
  void release_known_data_names(core::ITokenStream& token_stream);

  // Upper-cased names of the DATA DIVISION items of the host's current program.
  core::KnownNames _collect_known_data_names() const;
  // A new registry from the process-wide registry factory.
  std::shared_ptr<core::StatementParserRegistry> _create_statement_registry() const;

  // Reads the division from just after its header up to the token that ends it (a division
  // header, END PROGRAM, END DIVISION or the end of the stream), which stays at the cursor.
  DivisionContent parse_division(core::ITokenStream& token_stream);
  // Reads one paragraph body; stops at a paragraph or section header, at END, IDENTIFICATION,
  // ENVIRONMENT or DATA, or at the end of the stream, leaving that token at the cursor.
  std::vector<StatementRecord> _parse_paragraph_statements(core::ITokenStream& token_stream);
  // Gives the stream the registry (unless it has a registry member already) and a fresh parse
  // context for the statement about to be parsed.
  void _attach_context(core::ITokenStream& token_stream) const;

  void _warn_unsupported_statement(const lexer::Token* token);
  bool _is_paragraph_or_section_start(core::ITokenStream& token_stream) const;
  bool _is_section_marker(core::ITokenStream& token_stream) const;
  static bool _is_statement_keyword(std::string_view word);
  core::exceptions::ParseError _wrap_unexpected(const std::exception& exc,
                                                const lexer::Token* token);
  void _handle_statement_error(const core::exceptions::ParseError& error, const lexer::Token* token,
                               core::ITokenStream& token_stream);
  void _skip_to_next_statement(core::ITokenStream& token_stream);

  // The PROCEDURE division node: the top-level paragraphs, then the sections in section order
  // (stored order when that is empty), with the paragraph, section and statement counts of
  // `division_content` in its metadata. The counts cover every stored entry: a record without a
  // statement counts but adds no node. A missing paragraph location falls back to its section's,
  // a missing section location to `start_location`. `division_token` is not used.
  models::DivisionPtr _create_ast_node(const lexer::Token* division_token,
                                       const DivisionContent& division_content,
                                       models::SourceLocation start_location) const;
  // The same node; the statements move out of `division_content`, whose records are released
  // paragraph by paragraph while the tree is built.
  models::DivisionPtr _create_ast_node(const lexer::Token* division_token,
                                       DivisionContent&& division_content,
                                       models::SourceLocation start_location) const;

  // Threads for parse_division (one unless set).
  ParallelParse parallel;
  // How the last parse_division split its division: chunks whose own parse was kept, and chunks
  // parsed again on the calling thread (both 0 when it took one thread).
  struct ChunkCounts {
    std::size_t kept = 0;
    std::size_t redone = 0;
  };
  ChunkCounts last_chunks;

  // The one statement registry of the process; null until a construction builds it.
  static std::shared_ptr<core::StatementParserRegistry> SHARED_REGISTRY;  // NOLINT

  core::IParserHost* host = nullptr;
  std::shared_ptr<core::StatementParserRegistry> _statement_registry;
  std::unique_ptr<StatementRecoveryHandler> _recovery;
  // Set at the start of every division; null before the first.
  core::KnownNames _known_data_names;

 private:
  // What one stretch of the division loop found, in order: a section header (name and location
  // in `entry`), a paragraph, or statements before any paragraph header (the location of the
  // first, and their records). DivisionFiling files them into a DivisionContent.
  struct LoopEvent {
    enum class Kind : std::uint8_t { section, paragraph, implicit_statements };
    Kind kind;
    ParagraphEntry entry;
  };
  class DivisionFiling;
  struct Chunk;

  // Runs the division loop from the cursor to the end of the division, or to the first loop top
  // at or past `stop`; true in that case.
  bool run_division_loop(core::ITokenStream& token_stream, std::vector<LoopEvent>& events,
                         std::size_t stop);
  // The division parsed in chunks on several threads, filed into `filing`; false, having done
  // nothing, when the division takes one thread.
  bool parse_in_chunks(core::ITokenStream& token_stream, DivisionFiling& filing);
  // Parses `chunk` from its start with a parser and a stream of its own (and a node arena of
  // its own when `in_arena`).
  void parse_chunk(const core::ITokenStream& token_stream, Chunk& chunk, bool in_arena) const;
  // True when `chunk`'s parse is what the one-thread loop, now at `position`, would do next.
  bool chunk_holds(const core::ITokenStream& token_stream, const Chunk& chunk,
                   std::size_t position) const;
  // The data names a statement's context carries.
  const core::KnownNames& context_names() const;

  static constexpr std::size_t kNoStop = static_cast<std::size_t>(-1);

  // Attaches the context and runs `parser`; its node becomes a record in `records`, its failure
  // goes to the recovery handler.
  void run_statement_parser(core::IStatementParser& parser, const lexer::Token& token,
                            core::ITokenStream& token_stream,
                            std::vector<StatementRecord>& records);
  // Logs, warns about and skips a statement that no parser accepts.
  void skip_unparsed_statement(const lexer::Token& token, core::ITokenStream& token_stream);

  // Reused by _parse_paragraph_statements for the records of each paragraph.
  std::vector<StatementRecord> _record_buffer;
};

}  // namespace ostrevan::parsers::divisions
