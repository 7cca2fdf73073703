#pragma once

#include <string_view>
#include <vector>

namespace ostrevan::core {
class IParserHost;
}

namespace ostrevan::parsers::divisions {

// Base of the division parsers.
class BaseDivisionParser {
 public:
  BaseDivisionParser() = default;
  virtual ~BaseDivisionParser();
  // Helpers such as the recovery handler keep a reference to the parser, so it stays put.
  BaseDivisionParser(const BaseDivisionParser&) = delete;
  BaseDivisionParser& operator=(const BaseDivisionParser&) = delete;

  // "PROCEDURE", "ENVIRONMENT", ...; "" for the base.
  virtual std::string_view division_name() const;
  // Words that open the division's own entries; none for the base.
  virtual std::vector<std::string_view> division_keywords() const;
  // The host the parser works for now; null when it has none.
  virtual core::IParserHost* current_host() const;
};

}  // namespace ostrevan::parsers::divisions
