#pragma once

// Unused data items: named entries of the DATA DIVISION that nothing in the program refers to.
//
// Universe (`total_variables`): every data description entry with a name, of every section
// (FILE, WORKING-STORAGE, LOCAL-STORAGE, LINKAGE, ...), FD and SD records included, at every
// level (01-49, 66, 77, 88). FILLER and unnamed entries are left out. Items are listed in DATA
// DIVISION order (each entry before its subordinates).
//
// A false "unused" costs far more than a missed one, so every rule errs towards "used". Names
// are compared upper-cased and without qualification: a use of a name counts for every item of
// that name. A name is referred to when it occurs as a word (outside quoted literals) in:
//   - any statement of the PROCEDURE DIVISION at any depth, the statements before the first
//     paragraph header and those of procedures that are never executed included: operands, data
//     references, IF, UNTIL, SEARCH WHEN and VARYING conditions, EVALUATE subjects and
//     selectors, CALL and ENTRY USING lists, EXEC SQL text (host variables), EXEC CICS option
//     arguments, and every operand field of the verbs that keep them apart (MOVE, STRING, SORT
//     keys, ...);
//   - the PROCEDURE DIVISION header's USING and RETURNING items;
//   - the DATA DIVISION: REDEFINES, RENAMES (both ends), OCCURS DEPENDING ON and KEY IS
//     clauses, FD/SD clauses (RECORD ... DEPENDING ON, LINAGE, ...), EXEC SQL blocks;
//   - the file-control entries: ASSIGN, RECORD KEY, ALTERNATE RECORD KEY, RELATIVE KEY, FILE
//     STATUS and PADDING (the file name a SELECT declares is no use of the file).
// An item is directly used when its name is referred to, when it is EXTERNAL or GLOBAL (other
// programs may use it), or when it is a record of an FD or SD whose file is referred to (READ
// and WRITE fill and empty the records of a file implicitly).
// Propagation: an item is used when it, one of its ancestors or one of its descendants is
// directly used (a group move touches every subordinate; a subordinate's use reads its groups).
// Siblings do not propagate to each other. A level-88 condition name is a descendant of its
// conditional variable: it is used when referred to itself, or when its variable (or a group
// above it) is directly used; its own use counts as a use of its variable.
// Limits: a statement whose verb has no parser is passed over by the parse, and a name written
// only there is not seen; copybooks that were not expanded are not seen either.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::analysis::unused_variables {

struct UnusedVariableItem {
  // The name as written.
  std::string name;
  int level = 1;
  // The DATA DIVISION section that declares it ("WORKING-STORAGE", ...).
  std::string section;
  std::optional<core::SourceLocation> location;

  // {"name", "level", "section", "location" (null when unknown)}.
  nlohmann::ordered_json to_dict() const;
};

struct UnusedVariableResult {
  // In DATA DIVISION order.
  std::vector<UnusedVariableItem> unused_items;
  std::int64_t total_variables = 0;

  // {"total_variables", "unused_count", "unused_items"}.
  nlohmann::ordered_json to_dict() const;
};

class UnusedVariableAnalyzer {
 public:
  UnusedVariableResult analyze(const models::CobolProgram& ast) const;
};

}  // namespace ostrevan::analysis::unused_variables
