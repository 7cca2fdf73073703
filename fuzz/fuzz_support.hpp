#pragma once

// Set-up shared by the fuzz targets that read their input as COBOL source: the first byte picks
// options, the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <string>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statement_tree.hpp"

namespace ostrevan::fuzz_support {

// The input past its first byte. `size` must not be 0.
inline std::string_view source_text(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
}

// The input past its first byte as a token stream, lexed in free format when bit 0 of the first
// byte is set and in fixed format otherwise. `size` must not be 0.
inline core::TokenStream lex_source(const std::uint8_t* data, std::size_t size) {
  lexer::LexOptions options;
  options.free_format = (data[0] & 1) != 0;
  return core::TokenStream(
      lexer::tokenize(source_text(data, size), options).tokens,
      options.free_format ? core::SourceFormat::free : core::SourceFormat::fixed);
}

// The division's metadata, section names, paragraph names and statements with every member.
inline std::string describe_division(const models::CobolDivision& division) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array({division.metadata});
  std::vector<models::ParagraphPtr> paragraphs(division.paragraphs.begin(),
                                               division.paragraphs.end());
  for (const auto& section : division.sections()) {
    out.push_back(section->section_name);
    paragraphs.insert(paragraphs.end(), section->paragraphs.begin(), section->paragraphs.end());
  }
  for (const auto& paragraph : paragraphs) {
    out.push_back(paragraph->paragraph_name);
    out.push_back(models::describe_statements(paragraph->statements));
  }
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ostrevan::fuzz_support
