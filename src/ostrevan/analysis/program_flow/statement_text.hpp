#pragma once

// One-line summaries of statement lists, for the arms of the flow graph's branch nodes.

#include <string>

#include "ostrevan/models/statement_base.hpp"

namespace ostrevan::analysis::program_flow {

// The arm's own statements (never the statements nested in them), at most three, joined by
// "; ", then " (+N more)" when N further statements follow; "" for an empty list. Each
// statement is its verb (statement_type, or the class name when no verb is set), followed for a
// transfer of control by where it goes: "PERFORM P1", "PERFORM P1 THRU P3", "GO TO P2",
// "GO TO P1 P2" (DEPENDING ON), "CALL SUB1". Null entries are left out.
std::string summarize_arm(const models::StatementList& statements);

}  // namespace ostrevan::analysis::program_flow
