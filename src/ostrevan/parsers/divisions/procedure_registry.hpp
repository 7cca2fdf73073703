#pragma once

// The statement registry of the PROCEDURE DIVISION parser, with every statement parser of the
// toolkit.

#include <memory>

#include "ostrevan/core/registry.hpp"

namespace ostrevan::parsers::divisions {

// A new registry holding every statement parser, in priority order.
std::shared_ptr<core::StatementParserRegistry> create_statement_registry();

// Makes create_statement_registry the process-wide registry factory (core::make_registry).
// Loading this library does it already; calling it as well makes sure of it in a program that
// might otherwise never load the library. Idempotent.
void install_statement_registry_factory();

}  // namespace ostrevan::parsers::divisions
