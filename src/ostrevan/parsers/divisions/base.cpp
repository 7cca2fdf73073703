/*
 * Gives the base class its neutral answers, an empty name, no keywords and no host, which a
 * division parser overrides where it has its own.
 */
#include "ostrevan/parsers/divisions/base.hpp"

namespace ostrevan::parsers::divisions {

BaseDivisionParser::~BaseDivisionParser() = default;

std::string_view BaseDivisionParser::division_name() const {
  return "";
}

std::vector<std::string_view> BaseDivisionParser::division_keywords() const {
  return {};
}

core::IParserHost* BaseDivisionParser::current_host() const {
  return nullptr;
}

}  // namespace ostrevan::parsers::divisions
