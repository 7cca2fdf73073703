#pragma once

// Statements as JSON with every member the model gives them, nested bodies included.

#include <nlohmann/json.hpp>

#include "ostrevan/models/ast_base.hpp"

namespace ostrevan::models {

// {"node_type", "statement_type", "location": {"line", "column"} or null, "operands",
// "data_references", then the members of the node's class in declaration order (bodies as
// arrays of such objects, an absent optional member as null), "metadata" when not empty}. A
// statement class without a describer gives its bodies as "bodies": [{"name", "statements"}];
// a node that is no statement gives "children". Built with an explicit stack, however deep the
// statements nest.
nlohmann::ordered_json describe_statement(const ASTNode& statement);

// One describe_statement object per statement of `statements`, in order.
nlohmann::ordered_json describe_statements(const StatementList& statements);

}  // namespace ostrevan::models
