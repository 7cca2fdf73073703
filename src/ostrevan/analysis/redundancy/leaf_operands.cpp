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
  std::string& buffer;
  OperandSink& sink;

  void operator()(const std::string& text) const { sink(text); }
  void operator()(const std::vector<std::string>& texts) const {
    for (const std::string& text : texts)
      sink(text);
  }
  void operator()(std::string_view keyword, const std::string& text) const {
    joined({keyword, " ", text});
  }
  void operator()(std::string_view keyword, const std::optional<std::string>& text) const {
    if (text) joined({keyword, " ", *text});
  }
  void joined(std::initializer_list<std::string_view> pieces) const {
    buffer.clear();
    for (std::string_view piece : pieces)
      buffer.append(piece);
    sink(buffer);
  }
  void flag(std::string_view word, bool set) const {
    if (set) sink(word);
  }
};

void data_operands(const ASTNode& node, const Texts& add) {
  if (const auto* s = models::node_cast<MoveStatement>(&node)) {
    add.flag("CORRESPONDING", s->corresponding);
    add("MOVE", s->source);
    add(s->targets);
  } else if (const auto* s = models::node_cast<InitializeStatement>(&node)) {
    add(s->targets);
    add.flag("WITH FILLER", s->with_filler);
    for (const InitializeReplacing& replacing : s->replacing_clauses)
      add.joined({"REPLACING ", replacing.category, " BY ", replacing.value});
  } else if (const auto* s = models::node_cast<InspectStatement>(&node)) {
    add("INSPECT", s->target);
    add("TYPE", s->inspect_type);
    for (const InspectTallyingClause& clause : s->tallying_clauses) {
      add.joined({"TALLYING ", clause.counter, " FOR ", clause.for_type});
      add("ALL", clause.value);
      add("BEFORE", clause.before);
      add("AFTER", clause.after);
    }
    for (const InspectReplacingClause& clause : s->replacing_clauses) {
      add.joined(
          {"REPLACING ", clause.replace_type, " ", clause.from_value, " BY ", clause.to_value});
      add("BEFORE", clause.before);
      add("AFTER", clause.after);
    }
    add("CONVERTING", s->converting_from);
    add("TO", s->converting_to);
  } else if (const auto* s = models::node_cast<StringStatement>(&node)) {
    add(s->operands);
    for (const std::string& delimiter : s->delimiters)
      add.joined({"DELIMITED BY ", delimiter});
    add("INTO", s->into_target);
    add("POINTER", s->pointer_variable);
  } else if (const auto* s = models::node_cast<UnstringStatement>(&node)) {
    add("UNSTRING", s->source);
    for (const std::string& delimiter : s->delimiters)
      add.joined({"DELIMITED BY ", delimiter});
    for (const UnstringTarget& target : s->into_targets) {
      add.joined({"INTO ", target.name});
      add("DELIMITER IN", target.delimiter_in);
      add("COUNT IN", target.count_in);
    }
    add("POINTER", s->pointer_variable);
    add("TALLYING", s->tallying_variable);
  } else if (const auto* s = models::node_cast<IOAcceptStatement>(&node)) {
    add("ACCEPT", s->target);
    add("FROM", s->from_source);
    add("ENVIRONMENT", s->environment_name);
  }
}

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

void call_and_file_operands(const ASTNode& node, const Texts& add) {
  if (const auto* s = models::node_cast<CallStatement>(&node)) {
    add("CALL", s->called_program);
    for (const CallParameter& parameter : s->using_parameters)
      add.joined({"BY ", parameter.passing_mode, " ", parameter.name});
    add("RETURNING", s->returning_parameter);
    add("GIVING", s->giving_parameter);
  } else if (const auto* s = models::node_cast<SortStatement>(&node)) {
    add.flag("WITH DUPLICATES", s->duplicates_in_order);
    add("INPUT PROCEDURE", s->input_procedure);
    add("THRU", s->input_procedure_thru);
    sort_operands(*s, add);
  } else if (const auto* s = models::node_cast<MergeStatement>(&node)) {
    sort_operands(*s, add);
  } else if (const auto* s = models::node_cast<IOOpenStatement>(&node)) {
    add("MODE", s->open_mode);
    for (std::size_t i = 0; i < s->file_names.size(); ++i) {
      if (i < s->file_modes.size()) add("MODE", s->file_modes[i]);
      add(s->file_names[i]);
    }
    add.flag("REPOSITION", s->reposition);
  } else if (const auto* s = models::node_cast<IOUnlockStatement>(&node)) {
    add("UNLOCK", s->file_name);
    add("RECORD", s->record_scope);
  } else if (const auto* s = models::node_cast<AllocateStatement>(&node)) {
    add("SIZE", s->size_expr);
    add("ALLOCATE", s->data_item);
    add.flag("INITIALIZED", s->initialized);
    add("RETURNING", s->returning_target);
  } else if (const auto* s = models::node_cast<FreeStatement>(&node)) {
    add(s->pointer_names);
  }
}

}  // namespace

void member_operands(const models::ASTNode& node, std::string& buffer, OperandSink& sink) {
  const Statement* statement = node.as_statement();
  if (statement == nullptr) return;
  const Texts add{buffer, sink};
  // One lookup tells which group, if any, the statement's class is in.
  const std::size_t group =
      models::class_index<MoveStatement, InitializeStatement, InspectStatement, StringStatement,
                          UnstringStatement, IOAcceptStatement, CallStatement, SortStatement,
                          MergeStatement, IOOpenStatement, IOUnlockStatement, AllocateStatement,
                          FreeStatement, ExecSQLStatement, ExecCICSStatement, ExecDLIStatement>(
          node);
  if (!statement->operands) {
    if (group < 6) {
      data_operands(node, add);
    } else if (group < 13) {
      call_and_file_operands(node, add);
    }
  }
  if (group == 13) {
    add(static_cast<const ExecSQLStatement&>(node).sql_text);
  } else if (group == 14) {
    add(static_cast<const ExecCICSStatement&>(node).command_text);
  } else if (group == 15) {
    add(static_cast<const ExecDLIStatement&>(node).command_text);
  }
}

}  // namespace ostrevan::analysis::redundancy::detail
