#pragma once

#include <optional>

#include "ostrevan/core/source_location.hpp"
#include "ostrevan/parsers/divisions/environment_select.hpp"
#include "ostrevan/parsers/divisions/mirrowen.hpp"

namespace ostrevan::core {
class ITokenStream;
class IParserHost;
}  // namespace ostrevan::core

namespace ostrevan::parsers::divisions {

// What the ENVIRONMENT DIVISION declared; a section that is not written stays absent.
struct EnvironmentDivision {
  // Location of the ENVIRONMENT keyword.
  std::optional<core::SourceLocation> location;
  std::optional<ConfigurationSection> configuration;
  std::optional<InputOutputSection> input_output;
};

// Reads the ENVIRONMENT DIVISION with the CONFIGURATION and INPUT-OUTPUT section parsers. The
// host, when there is one, receives their warnings and a warning for words that stand outside
// any section.
class EnvironmentDivisionParser : public IHostOwner {
 public:
  explicit EnvironmentDivisionParser(core::IParserHost* host = nullptr);
  EnvironmentDivisionParser(const EnvironmentDivisionParser&) = delete;
  EnvironmentDivisionParser& operator=(const EnvironmentDivisionParser&) = delete;

  core::IParserHost* host() const override { return host_; }

  // The stream stands at the ENVIRONMENT DIVISION header, which is consumed. Reads up to the
  // next division header (DATA, PROCEDURE or IDENTIFICATION / ID DIVISION), END PROGRAM or the
  // end of the stream, and leaves that at the cursor. A section written twice is merged into
  // one: the later entries follow the earlier ones.
  EnvironmentDivision parse_division(core::ITokenStream& token_stream) const;

 private:
  core::IParserHost* host_;
  SelectClauseParser select_parser_;
  ConfigurationSectionParser configuration_parser_;
  InputOutputSectionParser input_output_parser_;
};

}  // namespace ostrevan::parsers::divisions
