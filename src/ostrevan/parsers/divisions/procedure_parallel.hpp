#pragma once

// The PROCEDURE DIVISION parser's internals shared by its one-thread loop and its chunked parse:
// the filing of loop events into a division's content, and what one chunk's parse leaves.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ostrevan/core/diagnostic.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"

namespace ostrevan::core::logging {
class Logger;
}

namespace ostrevan::parsers::divisions {

// The PROCEDURE DIVISION parser's logger.
core::logging::Logger& procedure_log();

// Files loop events into a DivisionContent as the one-thread loop would have filled it.
class ProcedureDivisionParser::DivisionFiling {
 public:
  // Files and clears `events`.
  void file(std::vector<LoopEvent>& events);
  // The content, without its trailing empty implicit paragraphs.
  DivisionContent take();

 private:
  std::vector<ParagraphEntry>& active();

  DivisionContent content_;
  // The section being filled; none before the first section header.
  SectionEntry* current_section_ = nullptr;
};

// A host that keeps every call made to it, to be made to the real host later in the same order.
// It answers has_add_warning() and error_mode() as the real host does.
class DeferredReports final : public core::IParserHost {
 public:
  explicit DeferredReports(core::IParserHost& host);

  std::shared_ptr<models::CobolProgram> current_program() const override;
  bool has_add_warning() const override { return takes_warnings_; }
  void add_warning(const std::string& text) override;
  void add_error(const std::string& message,
                 std::optional<models::SourceLocation> location) override;
  void report(const core::Diagnostic& diagnostic) override;
  core::ErrorMode error_mode() const override { return error_mode_; }
  bool accepts_deferred_reports() const override { return true; }

  // Makes the kept calls to the real host, in order.
  void replay() const;

 private:
  enum class Channel : std::uint8_t { warning, error, report };
  struct Call {
    Channel channel;
    core::Diagnostic diagnostic;
  };

  core::IParserHost& host_;
  bool takes_warnings_;
  core::ErrorMode error_mode_;
  std::vector<Call> calls_;
};

// One chunk of a division: where its loop starts and the next chunk's start, where it stops; then
// what its parse left.
struct ProcedureDivisionParser::Chunk {
  Chunk(core::IParserHost& host, std::size_t start, std::size_t stop)
      : start(start), stop(stop), reports(host) {}

  std::size_t start;
  std::size_t stop;

  std::vector<LoopEvent> events;
  DeferredReports reports;
  // Where the loop ended, and whether it ended at `stop` rather than at the division's end.
  std::size_t end = 0;
  bool reached_stop = false;
  // Something was raised out of the loop.
  bool failed = false;
  // The stream's contexts (`context`, `_context`) at the start and at the end: they differ once
  // a statement was parsed.
  std::shared_ptr<core::ParseContext> first_context;
  std::shared_ptr<core::ParseContext> first_fallback;
  std::shared_ptr<core::ParseContext> context;
  std::shared_ptr<core::ParseContext> fallback_context;
  std::unordered_set<std::size_t> claimed_boundary_warnings;
  std::vector<core::exceptions::ParseError> recovery_errors;
};

}  // namespace ostrevan::parsers::divisions
