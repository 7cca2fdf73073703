#pragma once

// The readers of EXEC CICS and EXEC DLI command text: command words, options with their
// arguments, and the data names the arguments reference.

#include <optional>
#include <string>

#include "ostrevan/models/exec_statements.hpp"
#include "ostrevan/core/source_location.hpp"

namespace ostrevan::parsers::embedded {

// The node of an EXEC CICS block whose text (between CICS and END-EXEC) is `text`, with
// statement_type "EXEC CICS". Never throws on odd text.
models::ExecCICSStatementPtr parse_cics(std::string text,
                                        std::optional<models::SourceLocation> location);

// The node of an EXEC DLI block whose text (between DLI and END-EXEC) is `text`, with
// statement_type "EXEC DLI". Never throws on odd text.
models::ExecDLIStatementPtr parse_dli(std::string text,
                                      std::optional<models::SourceLocation> location);

}  // namespace ostrevan::parsers::embedded
