#pragma once

// The program parser: drives the division parsers over the tokens of one source text and builds a
// CobolProgram for every program in it.
//
// - IDENTIFICATION DIVISION: PROGRAM-ID gives the program name; the other paragraphs are passed
//   over. ENVIRONMENT, DATA and PROCEDURE DIVISION go to their division parsers, each of which
//   sees only the tokens up to the next division header, END PROGRAM or PROGRAM-ID, so that no
//   division can swallow the next one.
// - Consecutive programs and nested programs are all kept. A program is nested in the one before
//   it when that one is still open and an END PROGRAM naming it follows later; nested programs
//   are children of their container and carry its name in metadata "nested_in".
// - Text without an IDENTIFICATION DIVISION (a copybook, a piece of a program) still parses: it
//   becomes a program without a name, with a warning, and its entries go to the division parser
//   that their first words call for.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/parsers/divisions/environment.hpp"

namespace ostrevan::parsers {

namespace divisions {
class DataDivisionParser;
class ProcedureDivisionParser;
struct ParallelParse;
}  // namespace divisions

// The ENVIRONMENT DIVISION as a node of the program.
class CobolEnvironmentDivision : public models::ASTNode {
 public:
  explicit CobolEnvironmentDivision(divisions::EnvironmentDivision content)
      : ASTNode(content.location), content(std::move(content)) {}
  std::string_view class_name() const override { return "CobolEnvironmentDivision"; }

  // {"configuration": ..., "input_output": ...}: each section's to_dict(), null when the section
  // is not written.
  nlohmann::ordered_json to_dict() const;

  divisions::EnvironmentDivision content;
};

class ProgramParser : public core::IParserHost {
 public:
  explicit ProgramParser(core::ErrorMode error_mode = core::ErrorMode::collect_all);
  ~ProgramParser() override;
  ProgramParser(const ProgramParser&) = delete;
  ProgramParser& operator=(const ProgramParser&) = delete;

  // Every program of the tokens, in the order in which each begins; nested programs included.
  // `tokens` must stay alive while this runs. In fail-fast mode the first statement error is
  // raised as ParseError; otherwise nothing but resource exhaustion is raised.
  std::vector<models::ProgramPtr> parse_programs(const std::vector<lexer::Token>& tokens,
                                                 core::SourceFormat format);

  // The program whose divisions are being parsed; null between programs.
  std::shared_ptr<models::CobolProgram> current_program() const override;
  // A text warning (code parser_warning) and a statement error (code statement_error).
  void add_warning(const std::string& text) override;
  void add_error(const std::string& message,
                 std::optional<models::SourceLocation> location) override;
  // Keeps the diagnostic; an unsupported_statement warning also counts its verb as skipped.
  void report(const core::Diagnostic& diagnostic) override;
  core::ErrorMode error_mode() const override { return error_mode_; }
  bool accepts_deferred_reports() const override { return true; }
  // How the PROCEDURE DIVISION parser spreads a division over threads (one thread by default).
  void set_parallel(const divisions::ParallelParse& parallel);

  const std::vector<core::Diagnostic>& warnings() const { return warnings_; }
  std::vector<core::Diagnostic>& warnings() { return warnings_; }
  const std::vector<core::Diagnostic>& errors() const { return errors_; }
  std::vector<core::Diagnostic>& errors() { return errors_; }
  // Statements handed to a statement parser by the PROCEDURE DIVISION parser (not counting the
  // statements nested in them).
  std::size_t statements_dispatched() const { return statements_dispatched_; }
  // Statements skipped because no statement parser accepts their verb, by verb.
  const std::map<std::string, std::size_t>& statements_skipped() const {
    return statements_skipped_;
  }

 private:
  class Run;

  core::ErrorMode error_mode_;
  std::unique_ptr<divisions::EnvironmentDivisionParser> environment_parser_;
  std::unique_ptr<divisions::DataDivisionParser> data_parser_;
  std::unique_ptr<divisions::ProcedureDivisionParser> procedure_parser_;
  // The programs open now, outermost first; the last one is the current program.
  std::vector<models::ProgramPtr> open_programs_;
  std::vector<core::Diagnostic> warnings_;
  std::vector<core::Diagnostic> errors_;
  std::size_t statements_dispatched_ = 0;
  std::map<std::string, std::size_t> statements_skipped_;
};

}  // namespace ostrevan::parsers
