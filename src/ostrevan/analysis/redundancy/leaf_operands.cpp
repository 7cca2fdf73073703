/*
 * Chooses which members of a leaf statement count as its operands and hands their texts to a sink
 * one by one, in a fixed order. member_operands() wraps the caller's buffer and sink in Texts, and
 * for a statement without an operand list tries two switches on the shape, of which at most one
 * matches; embedded EXEC text is added in either case. The casts are unchecked, so the shape
 * passed in must be the one shape_of() gives for that node. Order and keywords both enter the
 * fingerprint, so changing either changes which statements compare equal.
 */
#include "ostrevan/analysis/redundancy/leaf_operands.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/models/exec_statements.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::redundancy::detail {

namespace {

using namespace ostrevan::models;

// Hands operand texts to the sink, optional ones with their keyword; texts built from pieces are
// joined in one reused buffer.
struct Texts {
  // Borrowed from the caller and overwritten by the next joined text, so the sink must use or copy
  // a text before it returns.
  std::string& buffer;
  OperandSink& sink;

  void operator()(const std::string& text) const { sink(text); }
  void operator()(const std::vector<std::string>& texts) const {
    for (const std::string& text : texts)
      sink(text);
  }
  // The member's type picks the overload: a plain string is sent even when empty, leaving the
  // keyword and a space, while an absent optional in the overload below sends nothing.
  void operator()(std::string_view keyword, const std::string& text) const {
    joined({keyword, " ", text});
  }
  void operator()(std::string_view keyword, const std::optional<std::string>& text) const {
    if (text) joined({keyword, " ", *text});
  }
  // The buffer is cleared first, so no piece may be a view into it.
  void joined(std::initializer_list<std::string_view> pieces) const {
    buffer.clear();
    for (std::string_view piece : pieces)
      buffer.append(piece);
    sink(buffer);
  }
  // Only a set flag leaves a trace; an unset one adds no operand.
  void flag(std::string_view word, bool set) const {
    if (set) sink(word);
  }
};

// Shapes without a case add nothing here and are left to call_and_file_operands().
void data_operands(const Statement& node, Shape shape, const Texts& add) {
  switch (shape) {
    case Shape::move: {
      const auto& s = static_cast<const MoveStatement&>(node);
      add.flag("CORRESPONDING", s.corresponding);
      // The keyword marks the source, and the targets follow bare: moving A to B and C gives "MOVE
      // A", "B", "C".
      add("MOVE", s.source);
      add(s.targets);
      return;
    }
    case Shape::initialize: {
      const auto& s = static_cast<const InitializeStatement&>(node);
      add(s.targets);
      add.flag("WITH FILLER", s.with_filler);
      for (const InitializeReplacing& replacing : s.replacing_clauses)
        add.joined({"REPLACING ", replacing.category, " BY ", replacing.value});
      return;
    }
    case Shape::inspect: {
      const auto& s = static_cast<const InspectStatement&>(node);
      add("INSPECT", s.target);
      add("TYPE", s.inspect_type);
      // Qualifiers carry no clause name; they belong to the clause text just before them. Sending
      // them after the loop would lose that link. "ALL" is a fixed label here, as the clause's own
      // kind is in for_type.
      for (const InspectTallyingClause& clause : s.tallying_clauses) {
        add.joined({"TALLYING ", clause.counter, " FOR ", clause.for_type});
        add("ALL", clause.value);
        add("BEFORE", clause.before);
        add("AFTER", clause.after);
      }
      for (const InspectReplacingClause& clause : s.replacing_clauses) {
        add.joined(
            {"REPLACING ", clause.replace_type, " ", clause.from_value, " BY ", clause.to_value});
        add("BEFORE", clause.before);
        add("AFTER", clause.after);
      }
      add("CONVERTING", s.converting_from);
      add("TO", s.converting_to);
      return;
    }
    case Shape::string: {
      const auto& s = static_cast<const StringStatement&>(node);
      // This is StringStatement's own member, which hides the optional list of the same name that
      // member_operands() tests through the base class.
      add(s.operands);
      for (const std::string& delimiter : s.delimiters)
        add.joined({"DELIMITED BY ", delimiter});
      add("INTO", s.into_target);
      add("POINTER", s.pointer_variable);
      return;
    }
    case Shape::unstring: {
      const auto& s = static_cast<const UnstringStatement&>(node);
      add("UNSTRING", s.source);
      for (const std::string& delimiter : s.delimiters)
        add.joined({"DELIMITED BY ", delimiter});
      // The delimiter and count fields follow their target directly, so their position shows which
      // target they belong to.
      for (const UnstringTarget& target : s.into_targets) {
        add.joined({"INTO ", target.name});
        add("DELIMITER IN", target.delimiter_in);
        add("COUNT IN", target.count_in);
      }
      add("POINTER", s.pointer_variable);
      add("TALLYING", s.tallying_variable);
      return;
    }
    case Shape::accept: {
      const auto& s = static_cast<const IOAcceptStatement&>(node);
      add("ACCEPT", s.target);
      add("FROM", s.from_source);
      add("ENVIRONMENT", s.environment_name);
      return;
    }
    default:
      return;
  }
}

// A template because SORT and MERGE are separate classes that share these member names. A key with
// order ASCENDING and field CUST-ID gives "ASCENDING KEY CUST-ID".
template <class SortOrMerge>
void sort_operands(const SortOrMerge& s, const Texts& add) {
  add("FILE", s.file_name);
  for (const SortKey& key : s.keys)
    add.joined({key.order, " KEY ", key.field});
  add("COLLATING SEQUENCE", s.collating_sequence);
  for (const std::string& file : s.using_files)
    add.joined({"USING ", file});
  for (const std::string& file : s.giving_files)
    add.joined({"GIVING ", file});
  add("OUTPUT PROCEDURE", s.output_procedure);
  add("THRU", s.output_procedure_thru);
}

void call_and_file_operands(const Statement& node, Shape shape, const Texts& add) {
  switch (shape) {
    case Shape::call: {
      const auto& s = static_cast<const CallStatement&>(node);
      add("CALL", s.called_program);
      // The passing mode is part of the text, so the same argument passed BY REFERENCE and BY
      // CONTENT gives different operands.
      for (const CallParameter& parameter : s.using_parameters)
        add.joined({"BY ", parameter.passing_mode, " ", parameter.name});
      add("RETURNING", s.returning_parameter);
      add("GIVING", s.giving_parameter);
      return;
    }
    case Shape::sort: {
      const auto& s = static_cast<const SortStatement&>(node);
      // The members that only SORT has come before the shared ones. "THRU" is used for input and
      // output procedures alike and is told apart by the procedure it follows.
      add.flag("WITH DUPLICATES", s.duplicates_in_order);
      add("INPUT PROCEDURE", s.input_procedure);
      add("THRU", s.input_procedure_thru);
      sort_operands(s, add);
      return;
    }
    case Shape::merge:
      sort_operands(static_cast<const MergeStatement&>(node), add);
      return;
    case Shape::open: {
      const auto& s = static_cast<const IOOpenStatement&>(node);
      add("MODE", s.open_mode);
      for (std::size_t i = 0; i < s.file_names.size(); ++i) {
        // file_modes runs parallel to file_names but may be shorter; a file past its end is sent
        // without a mode. Files F1 and F2 with the single mode INPUT give "MODE INPUT", "F1",
        // "F2".
        if (i < s.file_modes.size()) add("MODE", s.file_modes[i]);
        add(s.file_names[i]);
      }
      add.flag("REPOSITION", s.reposition);
      return;
    }
    case Shape::unlock: {
      const auto& s = static_cast<const IOUnlockStatement&>(node);
      add("UNLOCK", s.file_name);
      add("RECORD", s.record_scope);
      return;
    }
    case Shape::allocate: {
      const auto& s = static_cast<const AllocateStatement&>(node);
      add("SIZE", s.size_expr);
      add("ALLOCATE", s.data_item);
      add.flag("INITIALIZED", s.initialized);
      add("RETURNING", s.returning_target);
      return;
    }
    case Shape::free:
      add(static_cast<const FreeStatement&>(node).pointer_names);
      return;
    default:
      return;
  }
}

}  // namespace

// The class index is cast straight to Shape, so the classes listed here must stand in the same
// order as the enumerators. A new class needs its place in both, or the casts elsewhere would
// treat a node as the wrong type.
Shape shape_of(const models::ASTNode& node) {
  return static_cast<Shape>(
      models::class_index<IfStatement, EvaluateStatement, SearchStatement, PerformStatement,
                          MoveStatement, InitializeStatement, InspectStatement, StringStatement,
                          UnstringStatement, IOAcceptStatement, CallStatement, SortStatement,
                          MergeStatement, IOOpenStatement, IOUnlockStatement, AllocateStatement,
                          FreeStatement, ExecSQLStatement, ExecCICSStatement, ExecDLIStatement>(
          node));
}

void member_operands(const models::Statement& statement, Shape shape, std::string& buffer,
                     OperandSink& sink) {
  const Texts add{buffer, sink};
  // When the list is present, even if empty, Descent::leaf() has already written it, and the
  // members would repeat the same operands. Otherwise both functions run, and the one without a
  // matching case returns at once.
  if (!statement.operands) {
    data_operands(statement, shape, add);
    call_and_file_operands(statement, shape, add);
  }
  // Outside the test above, so the embedded command text is added even when the statement has an
  // operand list.
  if (shape == Shape::exec_sql) {
    add(static_cast<const ExecSQLStatement&>(statement).sql_text);
  } else if (shape == Shape::exec_cics) {
    add(static_cast<const ExecCICSStatement&>(statement).command_text);
  } else if (shape == Shape::exec_dli) {
    add(static_cast<const ExecDLIStatement&>(statement).command_text);
  }
}

}  // namespace ostrevan::analysis::redundancy::detail
