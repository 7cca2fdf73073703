#include "ostrevan/models/statement_tree.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ostrevan/models/statements.hpp"

namespace ostrevan::models {
namespace {

using Json = nlohmann::ordered_json;

// A statement list whose array (of nulls, one per statement) is still to be filled; `pointer`
// leads from the node's object to the array.
struct Slot {
  std::string pointer;
  const StatementList* statements;
};

Json object(std::initializer_list<std::pair<const char*, Json>> members) {
  Json out = Json::object();
  for (const auto& [key, value] : members)
    out[key] = value;
  return out;
}

Json value_of(const std::string& text);
Json value_of(bool flag);
Json value_of(std::int64_t number);
Json value_of(std::size_t number);
Json value_of(const SourceLocation& location);
Json value_of(const Expression& expression);
Json value_of(const EvaluateSubject& subject);
Json value_of(const WhenSelector& selector);
Json value_of(const PerformVarying& phrase);
Json value_of(const Alteration& alteration);
Json value_of(const CallParameter& parameter);
Json value_of(const SortKey& key);
Json value_of(const ArithmeticTarget& target);
Json value_of(const SetClause& clause);
Json value_of(const InitializeReplacing& clause);
Json value_of(const InspectTallyingClause& clause);
Json value_of(const InspectReplacingClause& clause);
Json value_of(const UnstringTarget& target);
Json value_of(const ExecOption& option);
Json value_of(const DB2ColumnDefinition& column);
template <class T>
Json value_of(const std::shared_ptr<T>& expression);
template <class T>
Json value_of(const std::optional<T>& value);
template <class T>
Json value_of(const std::vector<T>& list);

Json value_of(const std::string& text) {
  return text;
}
Json value_of(bool flag) {
  return flag;
}
Json value_of(std::int64_t number) {
  return number;
}
Json value_of(std::size_t number) {
  return number;
}
Json value_of(const SourceLocation& location) {
  return location.to_dict();
}
Json value_of(const Expression& expression) {
  Json out = expression.to_dict();
  out["referenced_data_names"] = value_of(expression.referenced_data_names());
  return out;
}
template <class T>
Json value_of(const std::shared_ptr<T>& expression) {
  static_assert(std::is_base_of_v<Expression, T>);
  return expression ? value_of(static_cast<const Expression&>(*expression)) : Json(nullptr);
}
template <class T>
Json value_of(const std::optional<T>& value) {
  return value ? value_of(*value) : Json(nullptr);
}
template <class T>
Json value_of(const std::vector<T>& list) {
  Json out = Json::array();
  for (const T& item : list)
    out.push_back(value_of(item));
  return out;
}
Json value_of(const EvaluateSubject& subject) {
  return std::visit([](const auto& held) { return value_of(held); }, subject);
}
Json value_of(const WhenSelector& selector) {
  return selector.to_dict();
}
Json value_of(const PerformVarying& phrase) {
  return object({{"variable", phrase.variable},
                 {"from", phrase.from},
                 {"by", phrase.by},
                 {"until", value_of(phrase.until)}});
}
Json value_of(const Alteration& alteration) {
  return object(
      {{"from_paragraph", alteration.from_paragraph}, {"to_paragraph", alteration.to_paragraph}});
}
Json value_of(const CallParameter& parameter) {
  return object({{"name", parameter.name}, {"passing_mode", parameter.passing_mode}});
}
Json value_of(const SortKey& key) {
  return object({{"field", key.field}, {"order", key.order}});
}
Json value_of(const ArithmeticTarget& target) {
  return object({{"name", target.name}, {"rounded", target.rounded}});
}
Json value_of(const SetClause& clause) {
  return object({{"targets", value_of(clause.targets)},
                 {"set_type", value_of(clause.set_type)},
                 {"value", value_of(clause.value)}});
}
Json value_of(const InitializeReplacing& clause) {
  return object({{"category", clause.category}, {"value", clause.value}});
}
Json value_of(const InspectTallyingClause& clause) {
  return object({{"counter", clause.counter},
                 {"for_type", clause.for_type},
                 {"value", value_of(clause.value)},
                 {"before", value_of(clause.before)},
                 {"after", value_of(clause.after)}});
}
Json value_of(const InspectReplacingClause& clause) {
  return object({{"replace_type", clause.replace_type},
                 {"from_value", clause.from_value},
                 {"to_value", clause.to_value},
                 {"before", value_of(clause.before)},
                 {"after", value_of(clause.after)}});
}
Json value_of(const UnstringTarget& target) {
  return object({{"name", target.name},
                 {"delimiter_in", value_of(target.delimiter_in)},
                 {"count_in", value_of(target.count_in)}});
}
Json value_of(const ExecOption& option) {
  return object({{"name", option.name}, {"argument", value_of(option.argument)}});
}
Json value_of(const DB2ColumnDefinition& column) {
  return column.to_dict();
}

// Writes the members of one node into its object; statement lists become slots.
class Members {
 public:
  Members(Json& out, std::string pointer, std::vector<Slot>& slots)
      : out_(out), pointer_(std::move(pointer)), slots_(slots) {}

  template <class T>
  Members& add(const char* key, const T& value) {
    out_[key] = value_of(value);
    return *this;
  }

  Members& body(const char* key, const StatementList& statements) {
    Json nulls = Json::array();
    for (std::size_t i = 0; i < statements.size(); ++i)
      nulls.push_back(nullptr);
    out_[key] = std::move(nulls);
    slots_.push_back({pointer_ + "/" + key, &statements});
    return *this;
  }
  Members& body(const char* key, const std::optional<StatementList>& statements) {
    if (statements) return body(key, *statements);
    out_[key] = nullptr;
    return *this;
  }

  // An array of objects whose members `describe` writes.
  template <class T, class Describe>
  Members& records(const char* key, const std::vector<T>& items, Describe describe) {
    out_[key] = Json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
      Json item = Json::object();
      Members members(item, pointer_ + "/" + key + "/" + std::to_string(i), slots_);
      describe(items[i], members);
      out_[key].push_back(std::move(item));
    }
    return *this;
  }
  template <class T, class Describe>
  Members& record(const char* key, const std::optional<T>& item, Describe describe) {
    out_[key] = Json::object();
    if (!item) {
      out_[key] = nullptr;
      return *this;
    }
    Members members(out_[key], pointer_ + "/" + key, slots_);
    describe(*item, members);
    return *this;
  }

 private:
  Json& out_;
  std::string pointer_;
  std::vector<Slot>& slots_;
};

void when_clause(const WhenClause& clause, Members& m) {
  m.add("selectors", clause.selectors)
      .add("phrase_sizes", clause.phrase_sizes)
      .add("location", clause.location)
      .body("statements", clause.statements);
}

void search_when(const SearchWhenClause& clause, Members& m) {
  m.add("condition", clause.condition).body("statements", clause.statements);
}

// One function per statement class: its own members (a base class's first), in declaration
// order.
void if_members(const IfStatement& s, Members& m) {
  m.add("condition", s.condition)
      .body("then_statements", s.then_statements)
      .body("else_statements", s.else_statements);
}
void evaluate_members(const EvaluateStatement& s, Members& m) {
  m.add("subjects", s.subjects)
      .records("when_clauses", s.when_clauses, when_clause)
      .record("default_when", s.default_when, when_clause);
}
void perform_members(const PerformStatement& s, Members& m) {
  m.add("target_paragraph", s.target_paragraph)
      .add("thru_paragraph", s.thru_paragraph)
      .add("perform_type", s.perform_type)
      .add("test_position", s.test_position)
      .add("times", s.times)
      .add("until_condition", s.until_condition)
      .add("varying", s.varying)
      .add("is_inline", s.is_inline)
      .body("inline_statements", s.inline_statements);
}
void go_members(const GoStatement& s, Members& m) {
  m.add("target_paragraph", s.target_paragraph)
      .add("target_paragraphs", s.target_paragraphs)
      .add("depending_on_variable", s.depending_on_variable);
}
void alter_members(const AlterStatement& s, Members& m) {
  m.add("alterations", s.alterations);
}
void search_members(const SearchStatement& s, Members& m) {
  m.add("table_name", s.table_name)
      .add("search_all", s.search_all)
      .add("varying_index", s.varying_index)
      .records("when_clauses", s.when_clauses, search_when)
      .body("at_end_clause", s.at_end_clause);
}
void exit_members(const ExitStatement& s, Members& m) {
  m.add("exit_type", s.exit_type);
}
void stop_members(const StopStatement& s, Members& m) {
  m.add("stop_type", s.stop_type).add("literal", s.literal);
}
void no_members(const Statement&, Members&) {}
void entry_members(const EntryStatement& s, Members& m) {
  m.add("entry_name", s.entry_name)
      .add("using_parameters", s.using_parameters)
      .add("section_name", s.section_name);
}
void cancel_members(const CancelStatement& s, Members& m) {
  m.add("program_names", s.program_names);
}
void use_members(const UseStatement& s, Members& m) {
  m.add("use_type", s.use_type).add("is_global", s.is_global).add("targets", s.targets);
}

void call_members(const CallStatement& s, Members& m) {
  m.add("called_program", s.called_program)
      .add("is_dynamic", s.is_dynamic)
      .add("using_parameters", s.using_parameters)
      .add("returning_parameter", s.returning_parameter)
      .add("giving_parameter", s.giving_parameter)
      .body("on_exception", s.on_exception)
      .body("not_on_exception", s.not_on_exception)
      .body("on_overflow", s.on_overflow)
      .add("possible_values", s.possible_values);
}
void sort_members(const SortStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .add("keys", s.keys)
      .add("duplicates_in_order", s.duplicates_in_order)
      .add("collating_sequence", s.collating_sequence)
      .add("using_files", s.using_files)
      .add("giving_files", s.giving_files)
      .add("input_procedure", s.input_procedure)
      .add("input_procedure_thru", s.input_procedure_thru)
      .add("output_procedure", s.output_procedure)
      .add("output_procedure_thru", s.output_procedure_thru);
}
void merge_members(const MergeStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .add("keys", s.keys)
      .add("collating_sequence", s.collating_sequence)
      .add("using_files", s.using_files)
      .add("giving_files", s.giving_files)
      .add("output_procedure", s.output_procedure)
      .add("output_procedure_thru", s.output_procedure_thru);
}
void open_members(const IOOpenStatement& s, Members& m) {
  m.add("open_mode", s.open_mode)
      .add("file_names", s.file_names)
      .add("file_modes", s.file_modes)
      .add("file_options", s.file_options)
      .add("reposition", s.reposition);
}
void unlock_members(const IOUnlockStatement& s, Members& m) {
  m.add("file_name", s.file_name).add("record_scope", s.record_scope);
}
void allocate_members(const AllocateStatement& s, Members& m) {
  m.add("size_expr", s.size_expr)
      .add("data_item", s.data_item)
      .add("initialized", s.initialized)
      .add("returning_target", s.returning_target);
}
void free_members(const FreeStatement& s, Members& m) {
  m.add("pointer_names", s.pointer_names);
}

void arithmetic_members(const ArithmeticStatement& s, Members& m) {
  m.add("sources", s.sources)
      .add("targets", s.targets)
      .add("giving", s.giving)
      .add("corresponding", s.corresponding)
      .body("on_size_error", s.on_size_error)
      .body("not_on_size_error", s.not_on_size_error);
}
void divide_members(const DivideStatement& s, Members& m) {
  arithmetic_members(s, m);
  m.add("operation", s.operation).add("remainder", s.remainder);
}
void compute_members(const ComputeStatement& s, Members& m) {
  m.add("targets", s.targets)
      .add("expression", s.expression)
      .body("on_size_error", s.on_size_error)
      .body("not_on_size_error", s.not_on_size_error);
}
void set_members(const SetStatement& s, Members& m) {
  m.add("clauses", s.clauses);
}
// INITIATE and TERMINATE.
template <class T>
void report_names_members(const T& s, Members& m) {
  m.add("report_names", s.report_names);
}
void generate_members(const GenerateStatement& s, Members& m) {
  m.add("report_name", s.report_name);
}
void exception_members(const ExceptionStatement& s, Members& m) {
  m.body("on_exception", s.on_exception).body("not_on_exception", s.not_on_exception);
}
template <class T>
void generate_target_members(const T& s, Members& m) {
  exception_members(s, m);
  m.add("target", s.target).add("source", s.source).add("count_in", s.count_in);
}
void xml_parse_members(const XmlParseStatement& s, Members& m) {
  exception_members(s, m);
  m.add("source", s.source)
      .add("processing_procedure", s.processing_procedure)
      .add("processing_procedure_thru", s.processing_procedure_thru);
}
void json_parse_members(const JsonParseStatement& s, Members& m) {
  exception_members(s, m);
  m.add("source", s.source).add("target", s.target);
}
void invoke_members(const InvokeStatement& s, Members& m) {
  m.add("object", s.object)
      .add("method", s.method)
      .add("using_parameters", s.using_parameters)
      .add("returning", s.returning);
}

void move_members(const MoveStatement& s, Members& m) {
  m.add("source", s.source).add("targets", s.targets).add("corresponding", s.corresponding);
}
void initialize_members(const InitializeStatement& s, Members& m) {
  m.add("targets", s.targets)
      .add("with_filler", s.with_filler)
      .add("replacing_clauses", s.replacing_clauses);
}
void inspect_members(const InspectStatement& s, Members& m) {
  m.add("target", s.target)
      .add("inspect_type", s.inspect_type)
      .add("tallying_clauses", s.tallying_clauses)
      .add("replacing_clauses", s.replacing_clauses)
      .add("converting_from", s.converting_from)
      .add("converting_to", s.converting_to);
}
void string_members(const StringStatement& s, Members& m) {
  // The class's own operands hide those of Statement; keep both when both are set.
  if (s.Statement::operands) m.add("statement_operands", s.Statement::operands);
  m.add("operands", s.operands)
      .add("delimiters", s.delimiters)
      .add("into_target", s.into_target)
      .add("pointer_variable", s.pointer_variable)
      .body("on_overflow", s.on_overflow)
      .body("not_on_overflow", s.not_on_overflow);
}
void unstring_members(const UnstringStatement& s, Members& m) {
  m.add("source", s.source)
      .add("delimiters", s.delimiters)
      .add("into_targets", s.into_targets)
      .add("pointer_variable", s.pointer_variable)
      .add("tallying_variable", s.tallying_variable)
      .body("on_overflow", s.on_overflow)
      .body("not_on_overflow", s.not_on_overflow);
}
void accept_members(const IOAcceptStatement& s, Members& m) {
  m.add("target", s.target)
      .add("from_source", s.from_source)
      .add("environment_name", s.environment_name)
      .add("position_line", s.position_line)
      .add("position_column", s.position_column)
      .add("secure", s.secure)
      .add("no_echo", s.no_echo)
      .add("auto_skip", s.auto_skip)
      .add("upper", s.upper)
      .add("timeout", s.timeout);
}

void read_members(const IOReadStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .add("into_target", s.into_target)
      .add("record_name", s.record_name)
      .add("access_mode", s.access_mode)
      .add("lock_mode", s.lock_mode)
      .add("key", s.key)
      .body("at_end_clause", s.at_end_clause)
      .body("not_at_end_clause", s.not_at_end_clause)
      .body("invalid_key_clause", s.invalid_key_clause)
      .body("not_invalid_key_clause", s.not_invalid_key_clause);
}
void write_members(const IOWriteStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .add("from_clause", s.from_clause)
      .add("record_name", s.record_name)
      .add("advancing", s.advancing)
      .add("advancing_amount", s.advancing_amount)
      .body("at_eop_clause", s.at_eop_clause)
      .body("not_at_eop_clause", s.not_at_eop_clause)
      .body("invalid_key_clause", s.invalid_key_clause)
      .body("not_invalid_key_clause", s.not_invalid_key_clause);
}
void rewrite_members(const IORewriteStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .add("record_name", s.record_name)
      .add("from_clause", s.from_clause)
      .body("invalid_key_clause", s.invalid_key_clause)
      .body("not_invalid_key_clause", s.not_invalid_key_clause);
}
void delete_members(const IODeleteStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .body("invalid_key_clause", s.invalid_key_clause)
      .body("not_invalid_key_clause", s.not_invalid_key_clause);
}
void start_members(const IOStartStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .add("key_condition", s.key_condition)
      .add("key_relation", s.key_relation)
      .add("key_name", s.key_name)
      .body("invalid_key_clause", s.invalid_key_clause)
      .body("not_invalid_key_clause", s.not_invalid_key_clause);
}
void close_members(const IOCloseStatement& s, Members& m) {
  m.add("file_names", s.file_names).add("file_options", s.file_options);
}
void return_members(const ReturnStatement& s, Members& m) {
  m.add("file_name", s.file_name)
      .add("into_target", s.into_target)
      .add("record_name", s.record_name)
      .body("at_end_clause", s.at_end_clause)
      .body("not_at_end_clause", s.not_at_end_clause);
}
void release_members(const ReleaseStatement& s, Members& m) {
  m.add("record_name", s.record_name).add("from_clause", s.from_clause);
}
void display_members(const DisplayStatement& s, Members& m) {
  m.add("display_items", s.display_items)
      .add("output_device", s.output_device)
      .add("no_advancing", s.no_advancing);
}

void cics_members(const ExecCICSStatement& s, Members& m) {
  m.add("command_text", s.command_text).add("command", s.command).add("options", s.options);
}
void dli_members(const ExecDLIStatement& s, Members& m) {
  m.add("command_text", s.command_text).add("function", s.function).add("options", s.options);
}
void sql_members(const ExecSQLStatement& s, Members& m) {
  m.add("sql_text", s.sql_text)
      .add("sql_type", s.sql_type)
      .add("cursor_name", s.cursor_name)
      .add("tables", s.tables)
      .add("into_variables", s.into_variables)
      .add("host_variables", s.host_variables)
      .add("include_member", s.include_member);
}
void declare_table_members(const DeclareTableStatement& s, Members& m) {
  sql_members(s, m);
  m.add("table_name", s.table_name).add("columns", s.columns);
}

using Describer = bool (*)(const ASTNode&, Members&);
using Describers = std::unordered_map<std::string_view, Describer>;

template <class T, auto describe>
void add(Describers& table) {
  table[T().class_name()] = [](const ASTNode& node, Members& m) {
    const auto* typed = dynamic_cast<const T*>(&node);
    if (typed != nullptr) describe(*typed, m);
    return typed != nullptr;
  };
}

// The describer of each statement class, by class name.
const Describers& describers() {
  static const Describers table = [] {
    Describers t;
    add<IfStatement, if_members>(t);
    add<EvaluateStatement, evaluate_members>(t);
    add<PerformStatement, perform_members>(t);
    add<GoStatement, go_members>(t);
    add<AlterStatement, alter_members>(t);
    add<SearchStatement, search_members>(t);
    add<ExitStatement, exit_members>(t);
    add<StopStatement, stop_members>(t);
    add<GobackStatement, no_members>(t);
    add<ContinueStatement, no_members>(t);
    add<NextSentenceStatement, no_members>(t);
    add<EntryStatement, entry_members>(t);
    add<CancelStatement, cancel_members>(t);
    add<UseStatement, use_members>(t);
    add<CallStatement, call_members>(t);
    add<SortStatement, sort_members>(t);
    add<MergeStatement, merge_members>(t);
    add<IOOpenStatement, open_members>(t);
    add<IOUnlockStatement, unlock_members>(t);
    add<AllocateStatement, allocate_members>(t);
    add<FreeStatement, free_members>(t);
    add<ArithmeticStatement, arithmetic_members>(t);
    add<AddStatement, arithmetic_members>(t);
    add<SubtractStatement, arithmetic_members>(t);
    add<MultiplyStatement, arithmetic_members>(t);
    add<DivideStatement, divide_members>(t);
    add<ComputeStatement, compute_members>(t);
    add<SetStatement, set_members>(t);
    add<InitiateStatement, report_names_members<InitiateStatement>>(t);
    add<TerminateStatement, report_names_members<TerminateStatement>>(t);
    add<GenerateStatement, generate_members>(t);
    add<ExceptionStatement, exception_members>(t);
    add<XmlGenerateStatement, generate_target_members<XmlGenerateStatement>>(t);
    add<JsonGenerateStatement, generate_target_members<JsonGenerateStatement>>(t);
    add<XmlParseStatement, xml_parse_members>(t);
    add<JsonParseStatement, json_parse_members>(t);
    add<InvokeStatement, invoke_members>(t);
    add<MoveStatement, move_members>(t);
    add<InitializeStatement, initialize_members>(t);
    add<InspectStatement, inspect_members>(t);
    add<StringStatement, string_members>(t);
    add<UnstringStatement, unstring_members>(t);
    add<IOAcceptStatement, accept_members>(t);
    add<IOReadStatement, read_members>(t);
    add<IOWriteStatement, write_members>(t);
    add<IORewriteStatement, rewrite_members>(t);
    add<IODeleteStatement, delete_members>(t);
    add<IOStartStatement, start_members>(t);
    add<IOCloseStatement, close_members>(t);
    add<ReturnStatement, return_members>(t);
    add<ReleaseStatement, release_members>(t);
    add<DisplayStatement, display_members>(t);
    add<ExecCICSStatement, cics_members>(t);
    add<ExecDLIStatement, dli_members>(t);
    add<ExecSQLStatement, sql_members>(t);
    add<DeclareTableStatement, declare_table_members>(t);
    return t;
  }();
  return table;
}

// The object of `node` without its nested statements; their lists are left in `slots`.
Json describe_node(const ASTNode& node, std::vector<Slot>& slots) {
  Json out = Json::object();
  Members m(out, "", slots);
  out["node_type"] = node.class_name();
  const auto* statement = dynamic_cast<const Statement*>(&node);
  if (statement != nullptr) out["statement_type"] = value_of(statement->statement_type);
  out["location"] = value_of(node.location);
  if (statement == nullptr) {
    m.body("children", node.children);
  } else {
    out["operands"] = value_of(statement->operands);
    out["data_references"] = value_of(statement->data_references);
    const auto found = describers().find(node.class_name());
    if (found == describers().end() || !found->second(node, m)) {
      const std::vector<Statement::Body> bodies = statement->bodies();
      m.records("bodies", bodies, [](const Statement::Body& body, Members& bm) {
        bm.add("name", std::string(body.name)).body("statements", *body.statements);
      });
    }
  }
  if (!node.metadata.empty()) out["metadata"] = node.metadata;
  return out;
}

}  // namespace

Json describe_statements(const StatementList& statements) {
  Json out = Json::array();
  for (std::size_t i = 0; i < statements.size(); ++i)
    out.push_back(nullptr);
  // Each entry's array is never resized once made, so the places stay valid.
  std::vector<std::pair<Json*, const ASTNode*>> pending;
  const auto queue = [&pending](Json& array, const StatementList& list) {
    for (std::size_t i = list.size(); i-- > 0;) {
      if (list[i]) pending.emplace_back(&array[i], list[i].get());
    }
  };
  queue(out, statements);
  std::vector<Slot> slots;
  while (!pending.empty()) {
    const auto [place, node] = pending.back();
    pending.pop_back();
    slots.clear();
    *place = describe_node(*node, slots);
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot)
      queue(place->at(Json::json_pointer(slot->pointer)), *slot->statements);
  }
  return out;
}

Json describe_statement(const ASTNode& statement) {
  std::vector<Slot> slots;
  Json out = describe_node(statement, slots);
  for (const Slot& slot : slots)
    out.at(Json::json_pointer(slot.pointer)) = describe_statements(*slot.statements);
  return out;
}

}  // namespace ostrevan::models
