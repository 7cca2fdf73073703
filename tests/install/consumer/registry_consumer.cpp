// Links only the PROCEDURE DIVISION parser and the registry library, with --as-needed: the
// parser must still find its statement parsers.
#include <iostream>

#include "ostrevan/core/registry.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"

int main() {
  ostrevan::parsers::divisions::ProcedureDivisionParser parser;
  ostrevan::core::TokenStream stream(ostrevan::lexer::tokenize("           CALL 'SUB'.\n").tokens);
  const auto* found = parser._statement_registry->find_parser(stream);
  std::cout << (found != nullptr ? found->class_name() : "no parser") << "\n";
  return found != nullptr ? 0 : 1;
}
