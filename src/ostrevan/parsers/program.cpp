/*
 * Turns the token list of a COBOL source into program nodes, nested the way their END PROGRAM
 * markers show. One run first records where each boundary lies, then dispatches on the token at
 * the cursor and lets a division parser work on a stream cut off at the next boundary. The
 * programs still open form a stack shared by the run and the parser object: new programs nest in
 * its top, divisions attach to it, and END PROGRAM pops it. Text outside any header is sorted by
 * its first words and given to the same division parsers. Problems become diagnostics in the
 * parser object, and in collect-all mode a failing division costs only its own text.
 */
#include "ostrevan/parsers/program.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/statements_flow.hpp"
#include "ostrevan/parsers/compiler_options.hpp"
#include "ostrevan/parsers/divisions/data.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"
#include "ostrevan/parsers/divisions/procedure_boundaries.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "ostrevan/parsers/statements/_utils.hpp"

namespace ostrevan::parsers {

using lexer::Token;
using lexer::TokenType;
using models::ProgramPtr;
using models::SourceLocation;
using Code = core::DiagnosticCode;

namespace {

// What begins at a token: a division header, END PROGRAM, PROGRAM-ID, or nothing of the kind.
enum class Boundary { none, identification, environment, data, procedure, end_program, program_id };

// An IDENTIFIER whose value, upper-cased, is `upper_word`.
bool word_is(const Token* token, std::string_view upper_word) {
  // A null token gives false, so callers can pass a peek beyond the end of the stream. The word to
  // compare with must already be in upper case.
  return token != nullptr && token->type == TokenType::IDENTIFIER && token->value &&
         core::text::equals_ascii_upper(*token->value, upper_word);
}

// Looks at one token and at most the one after it, and moves no cursor. The scan over the whole
// list and the dispatch at the cursor both use this test, so they agree on what a boundary is.
Boundary boundary_at(const std::vector<Token>& tokens, std::size_t index) {
  if (index >= tokens.size()) return Boundary::none;
  const Token& token = tokens[index];
  // The check for an empty value also protects the read of word[0] below.
  if (token.type != TokenType::IDENTIFIER || !token.value || token.value->empty())
    return Boundary::none;
  const std::string_view word = *token.value;
  // Every word recognised below starts with I, E, D or P, so one character rules out the rest
  // before any string comparison. A new boundary word with another first letter needs a case here.
  switch (core::text::ascii_upper_char(word[0])) {
    case 'I':
    case 'E':
    case 'D':
    case 'P':
      break;
    default:
      return Boundary::none;
  }
  const Token* next = index + 1 < tokens.size() ? &tokens[index + 1] : nullptr;
  // PROGRAM-ID counts on its own, while END counts only before PROGRAM: END DIVISION and a lone
  // END stay ordinary text.
  if (core::text::equals_ascii_upper(word, "PROGRAM-ID")) return Boundary::program_id;
  if (core::text::equals_ascii_upper(word, "END"))
    return word_is(next, "PROGRAM") ? Boundary::end_program : Boundary::none;
  // Without a following DIVISION, words such as DATA or ID are plain names and must not cut a
  // division short.
  if (!word_is(next, "DIVISION")) return Boundary::none;
  if (core::text::equals_ascii_upper(word, "IDENTIFICATION") ||
      core::text::equals_ascii_upper(word, "ID"))
    return Boundary::identification;
  if (core::text::equals_ascii_upper(word, "ENVIRONMENT")) return Boundary::environment;
  if (core::text::equals_ascii_upper(word, "DATA")) return Boundary::data;
  if (core::text::equals_ascii_upper(word, "PROCEDURE")) return Boundary::procedure;
  return Boundary::none;
}

int line_of(const Token* token) {
  // Used for message text only; 0 stands for a token that is absent or has no location.
  return token != nullptr && token->location ? token->location->line : 0;
}

// The token as a user would quote it in a message.
std::string shown(const Token* token) {
  if (token == nullptr) return "end of text";
  // The raw text comes first so that the message quotes the spelling in the source; the token
  // type's name is the last resort, for tokens without text.
  if (token->raw_value) return std::string(*token->raw_value);
  if (token->value) return std::string(*token->value);
  return std::string(lexer::name(token->type));
}

std::string upper_name(const std::optional<std::string>& name) {
  return name ? core::text::upper(*name) : std::string();
}

std::string program_label(const models::CobolProgram& program) {
  return program.program_name ? *program.program_name : std::string("(unnamed)");
}

// A name-like token: a word or a literal with text.
bool is_name_token(const Token* token) {
  return token != nullptr && token->value && !token->value->empty() &&
         (token->type == TokenType::IDENTIFIER || token->type == TokenType::STRING_LITERAL);
}

// Appends what a later parse_division call returned for the same division. What comes before its
// first section header continues where the division stopped: statements before any paragraph
// header in the paragraph that was open, paragraphs in the latest section when there is one.
void merge_content(divisions::DivisionContent& into, divisions::DivisionContent&& more) {
  // The target list is settled before any new section is inserted, and the pointer is not used
  // after that, since an insertion could move the entries it points into.
  std::vector<divisions::ParagraphEntry>* tail = &into.paragraphs;
  if (!into.section_order.empty()) {
    if (auto* section = into.sections.find(into.section_order.back())) tail = &section->paragraphs;
  }
  auto paragraph = more.paragraphs.begin();
  // An implicit paragraph holds statements that came before any paragraph header. If the first
  // call ended inside paragraph A and this one starts with two loose statements, both are appended
  // to A. With no paragraph to continue, the implicit one is appended as it stands.
  if (paragraph != more.paragraphs.end() && paragraph->_is_implicit_paragraph && !tail->empty()) {
    for (auto& record : paragraph->statements)
      tail->back().statements.push_back(std::move(record));
    ++paragraph;
  }
  for (; paragraph != more.paragraphs.end(); ++paragraph)
    tail->push_back(std::move(*paragraph));
  for (const std::string& name : more.section_order) {
    divisions::SectionEntry* entry = more.sections.find(name);
    if (entry == nullptr) continue;
    // A section name that is already known gets the further paragraphs, so section_order lists
    // each name once and stays in step with the map.
    if (divisions::SectionEntry* existing = into.sections.find(name)) {
      for (auto& paragraph : entry->paragraphs)
        existing->paragraphs.push_back(std::move(paragraph));
    } else {
      into.section_order.push_back(name);
      into.sections.insert_or_assign(name, std::move(*entry));
    }
  }
}

bool starts_with_upper(std::string_view text, std::string_view upper_prefix) {
  return text.size() >= upper_prefix.size() &&
         core::text::equals_ascii_upper(text.substr(0, upper_prefix.size()), upper_prefix);
}

// EXEC SQL blocks that belong to the DATA DIVISION.
bool is_data_exec_block(const Token& token) {
  if (token.type != TokenType::EXEC_BLOCK || !token.value) return false;
  const std::string_view text = *token.value;
  // Apart from letter case the comparison is literal, so it relies on a single space between the
  // words of the block's text. Other blocks, such as SQL SELECT, give false.
  for (std::string_view prefix :
       {"SQL INCLUDE", "SQL DECLARE", "SQL BEGIN DECLARE", "SQL END DECLARE"}) {
    if (starts_with_upper(text, prefix)) return true;
  }
  return false;
}

}  // namespace

// --- CobolEnvironmentDivision -----------------------------------------------------------------

nlohmann::ordered_json CobolEnvironmentDivision::to_dict() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // Both keys are written in every case; a section that is absent becomes a JSON null.
  out["configuration"] = content.configuration ? content.configuration->to_dict() : nullptr;
  out["input_output"] = content.input_output ? content.input_output->to_dict() : nullptr;
  return out;
}

// --- One run over a token list ------------------------------------------------------------------

class ProgramParser::Run {
 public:
  // The stream and tokens_ view the caller's vector without copying it, so the vector must outlive
  // the run and stay unchanged. Stream positions serve as indexes into tokens_ throughout.
  Run(ProgramParser& parser, const std::vector<Token>& tokens, core::SourceFormat format)
      : parser_(parser), tokens_(tokens), stream_(tokens.data(), tokens.size(), format) {}

  std::vector<ProgramPtr> run() {
    // The scan has to come first: fences need the boundary list, and nesting needs the count of
    // END PROGRAM markers that lie ahead.
    scan_boundaries();
    while (!stream_.is_empty()) {
      const std::size_t before = stream_.position();
      step();
      // Guarantees progress: a step that leaves the cursor in place would otherwise repeat forever
      // on the same token.
      if (stream_.position() == before) stream_.consume();
    }
    // Options still held here were followed by no program that could take them, so they are
    // reported.
    if (!compiler_options_.empty()) parser_.report(compiler_options_.take_unused());
    return std::move(programs_);
  }

 private:
  // --- boundaries -----------------------------------------------------------------------------

  void scan_boundaries() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const Boundary kind = boundary_at(tokens_, i);
      // Compiler option statements are recorded too, although boundary_at calls them none. A fence
      // therefore also stops a division in front of the options of the next program.
      if (kind == Boundary::none && !starts_compiler_options(tokens_, i)) continue;
      boundaries_.push_back(i);
      if (kind == Boundary::end_program && i + 2 < tokens_.size() &&
          is_name_token(&tokens_[i + 2])) {
        // Counts the markers by name, so two END PROGRAM A markers give 2 under A. Each is taken
        // off again when it is read, which leaves the number still ahead of the cursor.
        ++pending_ends_[core::text::upper(*tokens_[i + 2].value)];
      }
    }
  }

  // Reads the full token list and not the limited stream, so the answer does not depend on a
  // fence.
  Boundary boundary_here() const { return boundary_at(tokens_, stream_.position()); }

  // Limits the stream to the text before the next boundary after the cursor.
  void fence() {
    // upper_bound looks for an index strictly after the cursor, so a header at the cursor does not
    // end its own division. With boundaries at 0, 10 and 50 and the cursor at 10, the limit is 50;
    // after the last boundary it is the end of the list.
    auto next = std::upper_bound(boundaries_.begin(), boundaries_.end(), stream_.position());
    stream_.set_limit(next == boundaries_.end() ? tokens_.size() : *next);
  }

  // Passes over what a division parser left before the fence, with one warning.
  void drain(std::string_view division) {
    // Must run while the fence is set, because it consumes to the end of the stream. A division
    // parser that read everything leaves nothing to report.
    if (stream_.is_empty()) return;
    const Token* token = stream_.peek();
    warn(fmt::format("Unexpected '{}' at line {} in the {} DIVISION; skipped to the next division",
                     shown(token), line_of(token), division),
         token, Code::program_structure);
    while (!stream_.is_empty())
      stream_.consume();
  }

  void consume_period() {
    if (const Token* token = stream_.peek(); token != nullptr && token->type == TokenType::PERIOD)
      stream_.consume();
  }

  void warn(std::string text, const Token* at, core::DiagnosticCode code) {
    parser_.report(core::Diagnostic::warning(code, std::move(text),
                                             at != nullptr ? at->location : std::nullopt));
  }

  // --- programs -------------------------------------------------------------------------------

  std::vector<ProgramPtr>& open() { return parser_.open_programs_; }

  void pop_open() {
    // The count goes down before the key is removed, since the key is needed to find it. A program
    // that never got a name has no count, and the lookup then finds nothing.
    if (auto count = open_counts_.find(open_keys_.back()); count != open_counts_.end())
      --count->second;
    open_keys_.pop_back();
    open().pop_back();
  }

  // The current program got its name.
  void name_current(const std::string& name) {
    // Applies to the innermost open program. The key is upper-cased because END PROGRAM may spell
    // the name in another case; the program node keeps the source spelling.
    open_keys_.back() = core::text::upper(name);
    ++open_counts_[open_keys_.back()];
  }

  bool is_open(const std::string& key) const {
    // A name whose programs have all been closed keeps an entry with the count 0, so finding the
    // entry is not enough.
    auto count = open_counts_.find(key);
    return count != open_counts_.end() && count->second > 0;
  }

  ProgramPtr start_program(const Token* first) {
    auto program = std::make_shared<models::CobolProgram>(
        std::nullopt, first != nullptr ? first->location : std::nullopt);
    // The container is read before the new program is pushed; afterwards the top of the stack
    // would be the new program itself.
    if (!open().empty()) {
      const ProgramPtr& container = open().back();
      container->add_child(program);
      program->set_metadata("nested_in", container->program_name
                                             ? nlohmann::ordered_json(*container->program_name)
                                             : nlohmann::ordered_json(nullptr));
    }
    if (!compiler_options_.empty())
      program->set_metadata("compiler_options", compiler_options_.take());
    // The stack of programs and the stack of keys grow and shrink together, and the END PROGRAM
    // search indexes one with a position from the other. The result list also takes nested
    // programs, so it holds all programs in the order in which they start.
    open().push_back(program);
    open_keys_.emplace_back();
    programs_.push_back(program);
    return program;
  }

  // A new program begins at `first`. Open programs that no later END PROGRAM closes end here;
  // the new program is nested in the innermost open program that one does close.
  ProgramPtr open_program(const Token* first) {
    while (!open().empty()) {
      const models::CobolProgram& top = *open().back();
      if (top.program_name) {
        auto pending = pending_ends_.find(open_keys_.back());
        // Example: A is open and B begins. If END PROGRAM A lies ahead, the loop stops and B is
        // nested in A. If only END PROGRAM B does, A is closed with a warning and B starts at the
        // outer level.
        if (pending != pending_ends_.end() && pending->second > 0) break;
        warn(fmt::format("Program '{}' has no END PROGRAM before the program at line {}",
                         *top.program_name, line_of(first)),
             first, Code::program_structure);
      }
      // A program without a name is closed without a warning, since no END PROGRAM marker can be
      // matched to it.
      pop_open();
    }
    return start_program(first);
  }

  // The program that text at `first` belongs to; a fragment program when none is open.
  ProgramPtr current_or_fragment(const Token* first) {
    // The fragment program stays on the stack, so the text that follows joins it and the warning
    // is not repeated for each piece.
    if (!open().empty()) return open().back();
    warn(fmt::format(
             "No IDENTIFICATION DIVISION before line {}: the text is parsed as a program fragment",
             line_of(first)),
         first, Code::program_structure);
    return start_program(first);
  }

  void keep_division(models::CobolProgram& program, models::NodePtr& slot, models::NodePtr node,
                     std::string_view division, const Token* first) {
    if (slot) {
      warn(fmt::format("Program '{}' has a second {} DIVISION at line {}; it is kept as an extra "
                       "child of the program",
                       program_label(program), division, line_of(first)),
           first, Code::program_structure);
    } else {
      // The slot keeps the first division of its kind. The pointer is copied here before it is
      // moved into the child list below, so the order of the two matters.
      slot = node;
    }
    program.add_child(std::move(node));
  }

  // Runs one division parser. In collect-all mode a failure that escapes it becomes an error and
  // the rest of the division is passed over.
  template <class Parse>
  void guarded(std::string_view division, const Token* first, Parse&& parse) {
    try {
      parse();
      return;
    } catch (const std::bad_alloc&) {
      // Running out of memory is passed on in both error modes, because it says nothing about the
      // division being parsed.
      throw;
    } catch (const std::exception& failure) {
      if (parser_.error_mode_ == core::ErrorMode::fail_fast) throw;
      parser_.report(core::Diagnostic::error(
          core::DiagnosticCode::division_failed,
          fmt::format("{} DIVISION parser failed: {}", division, failure.what()),
          first != nullptr ? first->location : std::nullopt));
    }
    // Reached only after a recorded failure. The fence must still be set, or this would consume
    // the rest of the programs as well; callers lift the limit after this method returns.
    while (!stream_.is_empty())
      stream_.consume();
  }

  // --- dispatch -------------------------------------------------------------------------------

  void step() {
    // Tested before the boundary kind, because option statements have none and would otherwise be
    // parsed as a fragment.
    if (starts_compiler_options(tokens_, stream_.position())) {
      compiler_options_.read(stream_);
      return;
    }
    switch (boundary_here()) {
      case Boundary::identification:
      // A bare PROGRAM-ID opens a program just as the header does; the missing header only costs a
      // warning.
      case Boundary::program_id:
        parse_identification();
        return;
      case Boundary::environment:
        parse_environment();
        return;
      case Boundary::data:
        parse_data(true);
        return;
      case Boundary::procedure:
        parse_procedure(true);
        return;
      case Boundary::end_program:
        parse_end_program();
        return;
      case Boundary::none:
        parse_fragment();
        return;
    }
  }

  // --- IDENTIFICATION DIVISION ----------------------------------------------------------------

  void parse_identification() {
    const Token* first = stream_.peek();
    // Must be read before anything is consumed, as it depends on the cursor.
    const bool has_header = boundary_here() == Boundary::identification;
    ProgramPtr program = open_program(first);
    auto division = std::make_shared<models::CobolDivision>("IDENTIFICATION", first->location);
    program->identification_division = division;
    program->add_child(division);
    if (has_header) {
      // The two tokens are the division word and DIVISION; the boundary test has already seen
      // both.
      stream_.consume();
      stream_.consume();
      consume_period();
    } else {
      warn(fmt::format("PROGRAM-ID at line {} has no IDENTIFICATION DIVISION header",
                       line_of(first)),
           first, Code::program_structure);
    }

    bool seen_program_id = false;
    // No fence is set for this division: PROGRAM-ID is itself a boundary, so a fence would end the
    // stream in front of it. The loop stops at boundaries by its own test instead.
    while (!stream_.is_empty()) {
      const Boundary kind = boundary_here();
      if (kind == Boundary::program_id && !seen_program_id) {
        seen_program_id = true;
        parse_program_id(*program, *division);
        continue;
      }
      // A second PROGRAM-ID also ends the loop, and the next step opens another program for it.
      if (kind != Boundary::none || starts_compiler_options(tokens_, stream_.position())) break;
      // AUTHOR, INSTALLATION, DATE-WRITTEN and the other paragraphs are passed over.
      stream_.consume();
    }
    if (!seen_program_id)
      warn(fmt::format("IDENTIFICATION DIVISION at line {} has no PROGRAM-ID", line_of(first)),
           first, Code::program_structure);
  }

  void parse_program_id(models::CobolProgram& program, models::CobolDivision& division) {
    const Token* keyword = stream_.consume();
    consume_period();
    const Token* name = stream_.peek();
    // The boundary test keeps a header from being taken as the name: in PROGRAM-ID. DATA DIVISION.
    // the word DATA stays unread and the program remains unnamed.
    if (is_name_token(name) && boundary_here() == Boundary::none) {
      program.program_name = *name->value;
      // Registers the key by which END PROGRAM and the nesting test find this program; without it
      // the program would count as unnamed.
      name_current(std::string(*name->value));
      division.set_metadata("program_id", *name->value);
      stream_.consume();
    } else {
      warn(fmt::format("PROGRAM-ID at line {} names no program", line_of(keyword)), keyword,
           Code::program_structure);
    }
    // IS COMMON, INITIAL or RECURSIVE PROGRAM, up to the closing period.
    while (!stream_.is_empty() && boundary_here() == Boundary::none) {
      // Stops after the period or in front of the next boundary, whichever comes first, so a
      // missing period does not swallow a division header.
      if (stream_.consume()->type == TokenType::PERIOD) break;
    }
  }

  // --- END PROGRAM ----------------------------------------------------------------------------

  void parse_end_program() {
    const Token* end = stream_.consume();
    stream_.consume();  // PROGRAM
    std::optional<std::string> name;
    if (const Token* token = stream_.peek();
        is_name_token(token) && boundary_here() == Boundary::none) {
      name = *token->value;
      stream_.consume();
    }
    consume_period();
    const std::string key = upper_name(name);
    if (name) {
      auto pending = pending_ends_.find(key);
      // The marker has now been read, so it comes off the count even if no open program bears its
      // name. Otherwise a later program could be nested because of a marker that is already past.
      if (pending != pending_ends_.end() && pending->second > 0) --pending->second;
    }
    const std::string shown_name = name ? *name : std::string();
    if (open().empty()) {
      warn(fmt::format("END PROGRAM {} at line {} has no open program to end", shown_name,
                       line_of(end)),
           end, Code::program_structure);
      return;
    }
    // The stack size serves as the value for no match, since it is one beyond the last valid
    // index.
    std::size_t match = open().size();
    if (name && is_open(key)) {
      match = open().size() - 1;
      // Searches from the innermost program outwards. The index cannot run below 0, because
      // is_open has shown that the key is on the stack.
      while (open_keys_[match] != key)
        --match;
    }
    if (match == open().size()) {
      const models::CobolProgram& top = *open().back();
      if (top.program_name) {
        warn(fmt::format("END PROGRAM {} at line {} does not match the open program '{}'",
                         shown_name, line_of(end), *top.program_name),
             end, Code::program_structure);
      }
      // An END PROGRAM that matches nothing still closes the innermost program, so the nesting
      // level goes down by one for the marker.
      pop_open();
      return;
    }
    // With A, B and C open, END PROGRAM A gives match 0: C and B are closed with a warning each,
    // and then A without one.
    while (open().size() > match + 1) {
      warn(fmt::format("Program '{}' has no END PROGRAM; it ends with END PROGRAM {} at line {}",
                       program_label(*open().back()), shown_name, line_of(end)),
           end, Code::program_structure);
      pop_open();
    }
    pop_open();
  }

  // --- ENVIRONMENT and DATA DIVISION ----------------------------------------------------------

  // The division parser reads the header itself, when there is one.
  void parse_environment() {
    const Token* first = stream_.peek();
    ProgramPtr program = current_or_fragment(first);
    fence();
    // Declared outside the guarded call, so a failed parse still leaves an empty division to
    // attach to the program.
    divisions::EnvironmentDivision content;
    guarded("ENVIRONMENT", first, [&] {
      content = parser_.environment_parser_->parse_division(stream_);
      drain("ENVIRONMENT");
    });
    // Lifted only after guarded has returned, as both drain and the skip after a failure consume
    // up to the fence.
    stream_.lift_limit();
    // A CURRENCY clause reaches the programs it contains and the ones after it alike.
    if (const auto& names = content.configuration;
        names && names->special_names && names->special_names->currency_sign)
      parser_.data_parser_->set_currency_declared(true);
    if (!content.location && first != nullptr) content.location = first->location;
    keep_division(*program, program->environment_division,
                  std::make_shared<CobolEnvironmentDivision>(std::move(content)), "ENVIRONMENT",
                  first);
  }

  void parse_data(bool has_header) {
    const Token* first = stream_.peek();
    ProgramPtr program = current_or_fragment(first);
    // Set before the header is consumed. In DATA DIVISION. PROCEDURE DIVISION. the tokens are 0 to
    // 2 and 3 onwards: from 0 the limit is 3, but from 3 upper_bound would pass over the PROCEDURE
    // header and put it inside this division.
    fence();
    if (has_header) {
      stream_.consume();
      stream_.consume();
      consume_period();
    }
    models::DataDivisionPtr division;
    guarded("DATA", first, [&] {
      division = parser_.data_parser_->parse_division(stream_, first->location).division;
      drain("DATA");
    });
    stream_.lift_limit();
    // After a failure an empty division takes the place of the missing one, so the program still
    // shows that it has a DATA DIVISION.
    if (!division) division = std::make_shared<models::CobolDataDivision>(first->location);
    keep_division(*program, program->data_division, std::move(division), "DATA", first);
  }

  // --- PROCEDURE DIVISION ---------------------------------------------------------------------

  struct ProcedureHeader {
    nlohmann::ordered_json using_items = nlohmann::ordered_json::array();
    std::optional<std::string> returning;
  };

  // USING [BY REFERENCE | BY VALUE] names ... [RETURNING name] and the closing period.
  ProcedureHeader parse_procedure_header(const Token* header) {
    ProcedureHeader result;
    if (const Token* token = stream_.peek(); token != nullptr && token->type == TokenType::USING) {
      stream_.consume();
      // The mode holds until another one is named: USING A BY VALUE B C passes A by REFERENCE and
      // both B and C by VALUE.
      std::string mode = "REFERENCE";
      while (const Token* item = stream_.peek()) {
        if (item->type == TokenType::PERIOD || word_is(item, "RETURNING")) break;
        if (item->type == TokenType::COMMA || item->type == TokenType::BY) {
          stream_.consume();
        } else if (word_is(item, "REFERENCE") || word_is(item, "CONTENT")) {
          mode = core::text::ascii_upper(*item->value);
          stream_.consume();
        } else if (item->type == TokenType::VALUE) {
          mode = "VALUE";
          stream_.consume();
        } else if (item->type == TokenType::IDENTIFIER && item->value &&
                   !statements::_utils::is_statement_boundary(*item) &&
                   !divisions::is_paragraph_or_section_start(stream_)) {
          result.using_items.push_back({{"name", *item->value}, {"passing_mode", mode}});
          stream_.consume();
        } else {
          // A verb, a paragraph or section start, or a token of another type ends the list. A
          // header without its period therefore does not take the first statement for parameters.
          break;
        }
      }
    }
    if (word_is(stream_.peek(), "RETURNING")) {
      stream_.consume();
      if (const Token* name = stream_.peek();
          name != nullptr && name->type == TokenType::IDENTIFIER && name->value) {
        result.returning = *name->value;
        stream_.consume();
      } else {
        warn(fmt::format("RETURNING at line {} names no data item", line_of(header)), header,
             Code::program_structure);
      }
    }
    if (const Token* period = stream_.peek();
        period != nullptr && period->type == TokenType::PERIOD) {
      stream_.consume();
    } else {
      // Nothing is consumed here, so the token found in place of the period is left for the
      // division parser.
      warn(fmt::format("PROCEDURE DIVISION header at line {} does not end with a period",
                       line_of(header)),
           header, Code::program_structure);
    }
    return result;
  }

  void parse_procedure(bool has_header) {
    const Token* first = stream_.peek();
    ProgramPtr program = current_or_fragment(first);
    const SourceLocation location = first->location.value_or(SourceLocation(0, 0));
    fence();
    ProcedureHeader header;
    if (has_header) {
      stream_.consume();
      stream_.consume();
      header = parse_procedure_header(first);
    }
    divisions::DivisionContent content;
    divisions::ProcedureDivisionParser& procedure = *parser_.procedure_parser_;
    guarded("PROCEDURE", first, [&] {
      content = procedure.parse_division(stream_);
      // The division loop stops early at a stray DATA, END DIVISION and the like: report the
      // word and go on with the rest of the division. Every restart collects the data names
      // anew, so after a few the division goes on without them rather than in quadratic time.
      HostSwap swap(procedure);
      std::size_t restarts = 0;
      while (!stream_.is_empty()) {
        // Each round consumes at least the stray token, so the loop reaches the fence even if the
        // restarted parser reads nothing.
        const Token* token = stream_.consume();
        std::string word = shown(token);
        // END DIVISION is reported as one stray item; otherwise DIVISION would cost a restart and
        // a warning of its own.
        if (word_is(token, "END") && word_is(stream_.peek(), "DIVISION"))
          word += " " + shown(stream_.consume());
        consume_period();
        warn(fmt::format("Unexpected '{}' at line {} in the PROCEDURE DIVISION; skipped", word,
                         line_of(token)),
             token, Code::program_structure);
        // Strays 1 to 16 restart with data names, and number 17 makes the switch. The test is for
        // equality, so the warning and the switch happen once per division.
        if (++restarts == kRestartsWithDataNames + 1) {
          warn(fmt::format(
                   "More than {} stray words in the PROCEDURE DIVISION at line {}: data names no "
                   "longer guide the paragraph-header test for the rest of the division",
                   kRestartsWithDataNames, line_of(first)),
               first, Code::program_structure);
          swap.use(&without_program_);
        }
        // Adds to what was collected so far, so a stray word does not lose the paragraphs and
        // sections in front of it.
        merge_content(content, procedure.parse_division(stream_));
      }
    });
    stream_.lift_limit();
    procedure.release_known_data_names(stream_);
    models::DivisionPtr division = procedure._create_ast_node(first, std::move(content), location);
    models::assign_entry_paragraphs(*division);
    // Metadata is written only for what the header states, so a missing key means that there was
    // no such clause.
    if (has_header) {
      if (!header.using_items.empty()) division->set_metadata("using", header.using_items);
      if (header.returning) division->set_metadata("returning", *header.returning);
    }
    // A division without a statement count adds 0 to the running total.
    parser_.statements_dispatched_ += division->metadata.value("statement_count", std::size_t{0});

    if (program->procedure_division) {
      warn(fmt::format("Program '{}' has a second PROCEDURE DIVISION at line {}; it is kept as an "
                       "extra child of the program",
                       program_label(*program), line_of(first)),
           first, Code::program_structure);
    } else {
      // The first PROCEDURE DIVISION keeps the slot, as for the other divisions. The pointer is
      // stored before it is moved into the child list.
      program->procedure_division = division;
    }
    program->add_child(std::move(division));
  }

  // --- text outside any division header -------------------------------------------------------

  enum class FragmentKind { data, environment, procedure };

  FragmentKind fragment_kind(const models::CobolProgram& program) const {
    const Token* token = stream_.peek();
    if (token->type == TokenType::LEVEL_NUMBER) return FragmentKind::data;
    if (token->type == TokenType::EXEC_BLOCK) {
      // SQL declarations count as data only until the program has a PROCEDURE DIVISION. After that
      // the same block, such as a DECLARE CURSOR between statements, is kept with the procedure
      // text.
      return is_data_exec_block(*token) && !program.procedure_division ? FragmentKind::data
                                                                       : FragmentKind::procedure;
    }
    if (token->type != TokenType::IDENTIFIER || !token->value) return FragmentKind::procedure;
    const std::string word = core::text::ascii_upper(*token->value);
    if (word == "FD" || word == "SD" || word == "RD") return FragmentKind::data;
    // The section names count only with SECTION after them; a lone FILE or LINKAGE falls through
    // to procedure, as does any word not listed.
    const bool section = word_is(stream_.peek(1), "SECTION");
    if (section && (word == "FILE" || word == "WORKING-STORAGE" || word == "LOCAL-STORAGE" ||
                    word == "LINKAGE"))
      return FragmentKind::data;
    if (section && (word == "CONFIGURATION" || word == "INPUT-OUTPUT"))
      return FragmentKind::environment;
    if (word == "SOURCE-COMPUTER" || word == "OBJECT-COMPUTER" || word == "SPECIAL-NAMES" ||
        word == "FILE-CONTROL" || word == "I-O-CONTROL")
      return FragmentKind::environment;
    return FragmentKind::procedure;
  }

  // COPY member [OF library] ... up to its period: not expanded here.
  void skip_copy_statement() {
    const Token* copy = stream_.consume();
    std::string member = "without a member name";
    if (const Token* name = stream_.peek();
        is_name_token(name) && boundary_here() == Boundary::none) {
      // The name is only peeked at, since the loop below passes over it together with the rest of
      // the statement.
      member = *name->value;
    }
    warn(fmt::format("COPY {} at line {} is not expanded; passed over", member, line_of(copy)),
         copy, Code::copy_not_expanded);
    while (!stream_.is_empty() && boundary_here() == Boundary::none) {
      if (stream_.consume()->type == TokenType::PERIOD) break;
    }
  }

  void parse_fragment() {
    const Token* first = stream_.peek();
    // Periods and COPY statements are dealt with before a program is looked up, so neither opens a
    // fragment program by itself.
    if (first->type == TokenType::PERIOD) {
      stream_.consume();
      return;
    }
    if (word_is(first, "COPY")) {
      skip_copy_statement();
      return;
    }
    // A fragment program opened here is on the stack by the time the chosen method asks again, so
    // that method gets the same program and no second warning.
    ProgramPtr program = current_or_fragment(first);
    switch (fragment_kind(*program)) {
      case FragmentKind::data:
        parse_data(false);
        return;
      case FragmentKind::environment:
        parse_environment();
        return;
      case FragmentKind::procedure:
        parse_procedure(false);
        return;
    }
  }

  // Restarts of the PROCEDURE DIVISION loop that still collect the program's data names.
  static constexpr std::size_t kRestartsWithDataNames = 16;

  // The program parser's warnings, errors and error mode, without a current program.
  class WithoutProgram final : public core::IParserHost {
   public:
    // Diagnostics still reach the program parser through this host, so changing hosts loses none
    // of them.
    explicit WithoutProgram(ProgramParser& parser) : parser_(parser) {}
    void add_warning(const std::string& text) override { parser_.add_warning(text); }
    void add_error(const std::string& message,
                   std::optional<models::SourceLocation> location) override {
      parser_.add_error(message, location);
    }
    void report(const core::Diagnostic& diagnostic) override { parser_.report(diagnostic); }
    core::ErrorMode error_mode() const override { return parser_.error_mode(); }
    bool accepts_deferred_reports() const override { return true; }

   private:
    ProgramParser& parser_;
  };

  // Gives the PROCEDURE DIVISION parser another host for a while; the program parser again
  // when it ends.
  class HostSwap {
   public:
    explicit HostSwap(divisions::ProcedureDivisionParser& parser) : parser_(parser) {}
    // Restoring in the destructor covers the exception path too. The division parser outlives the
    // run, so it must not be left with a pointer to the run's own host.
    ~HostSwap() { parser_.set_host(parser_host_); }
    HostSwap(const HostSwap&) = delete;
    HostSwap& operator=(const HostSwap&) = delete;
    void use(core::IParserHost* host) { parser_.set_host(host); }

   private:
    divisions::ProcedureDivisionParser& parser_;
    // Remembers the host at construction, so the object has to exist before the first call of use.
    // It is initialised from parser_, which must stay declared above it.
    core::IParserHost* parser_host_ = parser_.host;
  };

  ProgramParser& parser_;
  // Built from parser_, so it must stay declared after it. It belongs to the run because the
  // PROCEDURE parser may hold its address for the length of a division.
  WithoutProgram without_program_{parser_};
  const std::vector<Token>& tokens_;
  // A division parser sees only its own division: the end is drawn in to the next boundary.
  core::TokenSpanStream stream_;
  // Indexes of the tokens that begin a division header, END PROGRAM or PROGRAM-ID, ascending.
  std::vector<std::size_t> boundaries_;
  // Upper-cased names of the END PROGRAM markers not read yet, with their counts.
  std::unordered_map<std::string, std::size_t> pending_ends_;
  // Upper-cased names of the open programs ("" until PROGRAM-ID names one), parallel to the
  // parser's open programs, and how many open programs bear each name.
  std::vector<std::string> open_keys_;
  std::unordered_map<std::string, std::size_t> open_counts_;
  std::vector<ProgramPtr> programs_;
  // CBL and PROCESS options for the next program.
  PendingCompilerOptions compiler_options_;
};

// --- ProgramParser ------------------------------------------------------------------------------

ProgramParser::ProgramParser(core::ErrorMode error_mode) : error_mode_(error_mode) {
  divisions::install_statement_registry_factory();
  // The three division parsers get this object as their host and are kept for its lifetime, so
  // successive parse_programs calls share them.
  environment_parser_ = std::make_unique<divisions::EnvironmentDivisionParser>(this);
  data_parser_ = std::make_unique<divisions::DataDivisionParser>(this);
  procedure_parser_ = std::make_unique<divisions::ProcedureDivisionParser>(this);
}

ProgramParser::~ProgramParser() = default;

void ProgramParser::set_parallel(const divisions::ParallelParse& parallel) {
  procedure_parser_->parallel = parallel;
}

std::vector<ProgramPtr> ProgramParser::parse_programs(const std::vector<Token>& tokens,
                                                      core::SourceFormat format) {
  // The stack is emptied before the run and on both ways out, so programs of one call cannot
  // become containers in the next. Warnings, errors and counters are not reset here and add up
  // over calls.
  open_programs_.clear();
  std::vector<ProgramPtr> programs;
  try {
    programs = Run(*this, tokens, format).run();
  } catch (...) {
    open_programs_.clear();
    throw;
  }
  open_programs_.clear();
  return programs;
}

std::shared_ptr<models::CobolProgram> ProgramParser::current_program() const {
  // The top of the stack is the innermost open program. The result is null before the first
  // program, after the last one has closed and outside a run.
  return open_programs_.empty() ? nullptr : open_programs_.back();
}

void ProgramParser::add_warning(const std::string& text) {
  report(core::Diagnostic::warning(core::DiagnosticCode::parser_warning, text));
}

void ProgramParser::add_error(const std::string& message,
                              std::optional<models::SourceLocation> location) {
  report(core::Diagnostic::error(core::DiagnosticCode::statement_error, message, location));
}

void ProgramParser::report(const core::Diagnostic& diagnostic) {
  // Errors are only recorded, in either error mode; stopping at the first failure is left to the
  // code that throws.
  if (diagnostic.severity == core::Severity::error) {
    errors_.push_back(diagnostic);
    return;
  }
  if (diagnostic.code == core::DiagnosticCode::unsupported_statement &&
      !diagnostic.arguments.empty()) {
    // Counts skipped statements by the diagnostic's first argument. The diagnostic is also kept as
    // a warning below, so it appears in both places.
    ++statements_skipped_[diagnostic.arguments.front()];
  }
  warnings_.push_back(diagnostic);
}

}  // namespace ostrevan::parsers
