/*
 * Renders statement trees as JSON without recursing through nested statements, so deep nesting
 * does not deepen the call stack. describe_node writes one node: the fields common to statements,
 * then those of its class, found by class name in a table of describers built from macro-generated
 * member lists. Members picks the JSON form of a value by its type and leaves a statement list as
 * an array of nulls, with a Slot telling where it sits. describe_statements keeps a stack of nulls
 * still to be filled, and resolves a node's slots once its object is in its final place.
 */
#include "ostrevan/models/statement_tree.hpp"

#include <cstddef>
#include <cstdint>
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
  // A path rather than an address: ordered_json keeps an object's members in a vector, so adding a
  // key can move the values written before it.
  std::string pointer;
  // Borrowed from the tree, which must stay unchanged until the slot is filled.
  const StatementList* statements;
};

// Calls `macro(name)` for each name of the list.
#define OSTREVAN_FOR_EACH(macro, ...) \
  __VA_OPT__(OSTREVAN_EXPAND(OSTREVAN_FOR_EACH_STEP(macro, __VA_ARGS__)))
// Handles one name and leaves OSTREVAN_FOR_EACH_AGAIN next to OSTREVAN_PARENS for the rest. A
// macro cannot expand inside its own expansion, so it takes another scan, supplied by
// OSTREVAN_EXPAND, to turn that pair into the next step.
#define OSTREVAN_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(OSTREVAN_FOR_EACH_AGAIN OSTREVAN_PARENS(macro, __VA_ARGS__))
#define OSTREVAN_FOR_EACH_AGAIN() OSTREVAN_FOR_EACH_STEP
// Written out directly, the parentheses would call OSTREVAN_FOR_EACH_AGAIN at once, while the step
// macro is still barred from expanding, and the list would stop after its first name.
#define OSTREVAN_PARENS ()
// Three calls at each of three levels give 27 innermost scans, well above the ten names of the
// longest list below. A list that outran the scans would leave an unexpanded step in the code.
#define OSTREVAN_EXPAND(...) OSTREVAN_EXPAND3(OSTREVAN_EXPAND3(OSTREVAN_EXPAND3(__VA_ARGS__)))
#define OSTREVAN_EXPAND3(...) OSTREVAN_EXPAND2(OSTREVAN_EXPAND2(OSTREVAN_EXPAND2(__VA_ARGS__)))
#define OSTREVAN_EXPAND2(...) OSTREVAN_EXPAND1(OSTREVAN_EXPAND1(OSTREVAN_EXPAND1(__VA_ARGS__)))
#define OSTREVAN_EXPAND1(...) __VA_ARGS__

// Writes the listed members of `s`, each under its own name, into `m`.
#define OSTREVAN_MEMBER(name) m.add(#name, s.name);
// The lambda captures nothing, which lets describe_as recreate it from its type alone.
#define OSTREVAN_MEMBERS(...) \
  [](const auto& s, auto& m) { OSTREVAN_FOR_EACH(OSTREVAN_MEMBER, __VA_ARGS__) }

// The values written as they are; everything else is a list, an optional, a statement list or
// a record whose members are listed below.
Json value_of(const std::string& text) {
  return text;
}
// A string literal passed to value_of would land here, because pointer to bool is a built-in
// conversion and beats the one to std::string. Text must therefore arrive as a std::string.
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
// Takes a pointer to any class derived from Expression. The data names are set after to_dict() has
// built the object, so they would replace an entry of the same key.
template <class T>
requires std::is_base_of_v<Expression, T> Json value_of(const std::shared_ptr<T>& expression) {
  if (!expression) return nullptr;
  Json out = expression->to_dict();
  out["referenced_data_names"] = expression->referenced_data_names();
  return out;
}
// The alternative held selects the overload, and the JSON carries no tag to say which one it was.
Json value_of(const EvaluateSubject& subject) {
  return std::visit([](const auto& held) { return value_of(held); }, subject);
}
Json value_of(const WhenSelector& selector) {
  return selector.to_dict();
}
Json value_of(const DB2ColumnDefinition& column) {
  return column.to_dict();
}

// The records nested in statements, as objects of their members.
#define OSTREVAN_RECORD(Type, ...)                  \
  void members_of(const Type& s, auto& m) {         \
    OSTREVAN_FOR_EACH(OSTREVAN_MEMBER, __VA_ARGS__) \
  }
// Each line defines a members_of overload, and the order of its names is the order of the keys.
// `m` is a template parameter because Members is defined further down, and Members in turn finds
// these overloads through the Record concept. A new record type needs a line here before a
// statement listing it will compile.
OSTREVAN_RECORD(WhenClause, selectors, phrase_sizes, location, statements)
OSTREVAN_RECORD(SearchWhenClause, condition, statements)
OSTREVAN_RECORD(PerformVarying, variable, from, by, until)
OSTREVAN_RECORD(Alteration, from_paragraph, to_paragraph)
OSTREVAN_RECORD(CallParameter, name, passing_mode)
OSTREVAN_RECORD(SortKey, field, order)
OSTREVAN_RECORD(ArithmeticTarget, name, rounded)
OSTREVAN_RECORD(SetClause, targets, set_type, value)
OSTREVAN_RECORD(InitializeReplacing, category, value)
OSTREVAN_RECORD(InspectTallyingClause, counter, for_type, value, before, after)
OSTREVAN_RECORD(InspectReplacingClause, replace_type, from_value, to_value, before, after)
OSTREVAN_RECORD(UnstringTarget, name, delimiter_in, count_in)
OSTREVAN_RECORD(ExecOption, name, argument)
#undef OSTREVAN_RECORD

void members_of(const Statement::Body& body, auto& m) {
  // A string_view does not convert to std::string implicitly, hence the explicit copy. The slot
  // made for "statements" refers to the list inside the statement, so it outlives this temporary
  // Body.
  m.add("name", std::string(body.name)).add("statements", *body.statements);
}

template <class T>
concept Plain = requires(const T& value) {
  value_of(value);
};
// Tests only that a members_of overload accepts the type; the overload's body is not instantiated
// for the test.
template <class T, class Writer>
concept Record = requires(const T& value, Writer& m) {
  members_of(value, m);
};

// Writes the members of one node into its object; statement lists become slots.
class Members {
 public:
  // `pointer` is the path from the node's object to `out`, empty for the node itself. Nested
  // records share the node's `slots`, so one vector gathers the lists of all levels.
  Members(Json& out, std::string pointer, std::vector<Slot>& slots)
      : out_(out), pointer_(std::move(pointer)), slots_(slots) {}

  template <class T>
  Members& add(const char* key, const T& value) {
    // Built only on demand. Keys are used unescaped, so they must not contain "/" or "~", which
    // have a meaning of their own in a JSON pointer; member names never do.
    const auto pointer = [this, key] { return pointer_ + "/" + key; };
    put(out_[key], pointer, value);
    return *this;
  }

 private:
  // `pointer()` gives the JSON pointer from the node's object to `target`; only the values
  // that hold statements ask for it.
  template <class Pointer, Plain T>
  void put(Json& target, const Pointer&, const T& value) {
    target = value_of(value);
  }
  // Stops at this level instead of descending: two statements give [null, null] and one slot. The
  // array gets its full length here, so that filling it later never has to grow it.
  template <class Pointer>
  void put(Json& target, const Pointer& pointer, const StatementList& statements) {
    target = Json::array();
    for (std::size_t i = 0; i < statements.size(); ++i)
      target.push_back(nullptr);
    slots_.push_back({pointer(), &statements});
  }
  // An absent value is written as null, so it stays distinct from a present but empty list, which
  // gives [].
  template <class Pointer, class T>
  void put(Json& target, const Pointer& pointer, const std::optional<T>& value) {
    if (value) {
      put(target, pointer, *value);
    } else {
      target = nullptr;
    }
  }
  template <class Pointer, class T>
  void put(Json& target, const Pointer& pointer, const std::vector<T>& list) {
    target = Json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
      target.push_back(nullptr);
      // Extends the path by the index. The second entry of when_clauses gets "/when_clauses/1",
      // and the statements of that clause then get "/when_clauses/1/statements".
      const auto item_pointer = [&pointer, i] { return pointer() + "/" + std::to_string(i); };
      put(target.back(), item_pointer, list[i]);
    }
  }
  template <class Pointer, Record<Members> T>
  void put(Json& target, const Pointer& pointer, const T& record) {
    target = Json::object();
    // The nested writer starts from the record's full path, so its slots still lead from the
    // node's object and not from the record.
    Members members(target, pointer(), slots_);
    members_of(record, members);
  }

  Json& out_;
  std::string pointer_;
  std::vector<Slot>& slots_;
};

// Members shared by several statement classes.
constexpr auto arithmetic =
    OSTREVAN_MEMBERS(sources, targets, giving, corresponding, on_size_error, not_on_size_error);
constexpr auto exception = OSTREVAN_MEMBERS(on_exception, not_on_exception);
constexpr auto sql = OSTREVAN_MEMBERS(sql_text, sql_type, cursor_name, tables, into_variables,
                                      host_variables, include_member);
// The class's own operands hide those of Statement; keep both when both are set.
constexpr auto statement_operands = [](const StringStatement& s, Members& m) {
  // describe_node writes the base list under "operands" first, and the class's own list then
  // overwrites that key. This extra key preserves the base list.
  if (s.Statement::operands) m.add("statement_operands", s.Statement::operands);
};

using Describer = bool (*)(const ASTNode&, Members&);
using Describers = std::unordered_map<std::string_view, Describer>;

// Registers a class's describer: `describe...` write its members, a base class's first, in
// declaration order.
template <class T, class... Describe>
void describe_as(Describers& table, Describe...) {
  // The key is a view taken from a temporary T, so class_name() must return text that outlives the
  // object, such as a string literal. T must also be default-constructible.
  table[T().class_name()] = [](const ASTNode& node, Members& m) {
    const auto* typed = dynamic_cast<const T*>(&node);
    // A plain function pointer cannot carry captures, so the describers are rebuilt from their
    // types. The comma fold runs them left to right, which puts shared members ahead of the
    // class's own.
    if (typed != nullptr) (Describe()(*typed, m), ...);
    // False means that the class name matched but the type did not; nothing has been written then,
    // and the caller can fall back.
    return typed != nullptr;
  };
}

// The describer of each statement class, by class name.
const Describers& describers() {
  // Built on the first call and only read afterwards; initialization of a function-local static is
  // thread-safe.
  static const Describers table = [] {
    Describers t;
    // A listed name serves as both the field read and the JSON key, so renaming a field also
    // changes the output.
    describe_as<IfStatement>(t, OSTREVAN_MEMBERS(condition, then_statements, else_statements));
    describe_as<EvaluateStatement>(t, OSTREVAN_MEMBERS(subjects, when_clauses, default_when));
    describe_as<PerformStatement>(
        t, OSTREVAN_MEMBERS(target_paragraph, thru_paragraph, perform_type, test_position, times,
                            until_condition, varying, is_inline, inline_statements));
    describe_as<GoStatement>(
        t, OSTREVAN_MEMBERS(target_paragraph, target_paragraphs, depending_on_variable));
    describe_as<AlterStatement>(t, OSTREVAN_MEMBERS(alterations));
    describe_as<SearchStatement>(
        t, OSTREVAN_MEMBERS(table_name, search_all, varying_index, when_clauses, at_end_clause));
    describe_as<ExitStatement>(t, OSTREVAN_MEMBERS(exit_type));
    describe_as<StopStatement>(t, OSTREVAN_MEMBERS(stop_type, literal));
    // With no describers the fold does nothing, yet the entry still returns true, which keeps the
    // generic "bodies" fallback from being used.
    describe_as<GobackStatement>(t);
    describe_as<ContinueStatement>(t);
    describe_as<NextSentenceStatement>(t);
    describe_as<EntryStatement>(t, OSTREVAN_MEMBERS(entry_name, using_parameters, section_name));
    describe_as<CancelStatement>(t, OSTREVAN_MEMBERS(program_names));
    describe_as<UseStatement>(t, OSTREVAN_MEMBERS(use_type, is_global, targets));
    describe_as<CallStatement>(
        t, OSTREVAN_MEMBERS(called_program, is_dynamic, using_parameters, returning_parameter,
                            giving_parameter, on_exception, not_on_exception, on_overflow,
                            possible_values));
    describe_as<SortStatement>(
        t, OSTREVAN_MEMBERS(file_name, keys, duplicates_in_order, collating_sequence, using_files,
                            giving_files, input_procedure, input_procedure_thru, output_procedure,
                            output_procedure_thru));
    describe_as<MergeStatement>(
        t, OSTREVAN_MEMBERS(file_name, keys, collating_sequence, using_files, giving_files,
                            output_procedure, output_procedure_thru));
    describe_as<IOOpenStatement>(
        t, OSTREVAN_MEMBERS(open_mode, file_names, file_modes, file_options, reposition));
    describe_as<IOUnlockStatement>(t, OSTREVAN_MEMBERS(file_name, record_scope));
    describe_as<AllocateStatement>(
        t, OSTREVAN_MEMBERS(size_expr, data_item, initialized, returning_target));
    describe_as<FreeStatement>(t, OSTREVAN_MEMBERS(pointer_names));
    describe_as<ArithmeticStatement>(t, arithmetic);
    describe_as<AddStatement>(t, arithmetic);
    describe_as<SubtractStatement>(t, arithmetic);
    describe_as<MultiplyStatement>(t, arithmetic);
    describe_as<DivideStatement>(t, arithmetic, OSTREVAN_MEMBERS(operation, remainder));
    describe_as<ComputeStatement>(
        t, OSTREVAN_MEMBERS(targets, expression, on_size_error, not_on_size_error));
    describe_as<SetStatement>(t, OSTREVAN_MEMBERS(clauses));
    describe_as<InitiateStatement>(t, OSTREVAN_MEMBERS(report_names));
    describe_as<TerminateStatement>(t, OSTREVAN_MEMBERS(report_names));
    describe_as<GenerateStatement>(t, OSTREVAN_MEMBERS(report_name));
    describe_as<ExceptionStatement>(t, exception);
    describe_as<XmlGenerateStatement>(t, exception, OSTREVAN_MEMBERS(target, source, count_in));
    describe_as<JsonGenerateStatement>(t, exception, OSTREVAN_MEMBERS(target, source, count_in));
    describe_as<XmlParseStatement>(
        t, exception, OSTREVAN_MEMBERS(source, processing_procedure, processing_procedure_thru));
    describe_as<JsonParseStatement>(t, exception, OSTREVAN_MEMBERS(source, target));
    describe_as<InvokeStatement>(t, OSTREVAN_MEMBERS(object, method, using_parameters, returning));
    describe_as<MoveStatement>(t, OSTREVAN_MEMBERS(source, targets, corresponding));
    describe_as<InitializeStatement>(t, OSTREVAN_MEMBERS(targets, with_filler, replacing_clauses));
    describe_as<InspectStatement>(
        t, OSTREVAN_MEMBERS(target, inspect_type, tallying_clauses, replacing_clauses,
                            converting_from, converting_to));
    describe_as<StringStatement>(t, statement_operands,
                                 OSTREVAN_MEMBERS(operands, delimiters, into_target,
                                                  pointer_variable, on_overflow, not_on_overflow));
    describe_as<UnstringStatement>(
        t, OSTREVAN_MEMBERS(source, delimiters, into_targets, pointer_variable, tallying_variable,
                            on_overflow, not_on_overflow));
    describe_as<IOAcceptStatement>(
        t, OSTREVAN_MEMBERS(target, from_source, environment_name, position_line, position_column,
                            secure, no_echo, auto_skip, upper, timeout));
    describe_as<IOReadStatement>(
        t, OSTREVAN_MEMBERS(file_name, into_target, record_name, access_mode, lock_mode, key,
                            at_end_clause, not_at_end_clause, invalid_key_clause,
                            not_invalid_key_clause));
    describe_as<IOWriteStatement>(
        t, OSTREVAN_MEMBERS(file_name, from_clause, record_name, advancing, advancing_amount,
                            at_eop_clause, not_at_eop_clause, invalid_key_clause,
                            not_invalid_key_clause));
    describe_as<IORewriteStatement>(
        t, OSTREVAN_MEMBERS(file_name, record_name, from_clause, invalid_key_clause,
                            not_invalid_key_clause));
    describe_as<IODeleteStatement>(
        t, OSTREVAN_MEMBERS(file_name, invalid_key_clause, not_invalid_key_clause));
    describe_as<IOStartStatement>(
        t, OSTREVAN_MEMBERS(file_name, key_condition, key_relation, key_name, invalid_key_clause,
                            not_invalid_key_clause));
    describe_as<IOCloseStatement>(t, OSTREVAN_MEMBERS(file_names, file_options));
    describe_as<ReturnStatement>(
        t, OSTREVAN_MEMBERS(file_name, into_target, record_name, at_end_clause, not_at_end_clause));
    describe_as<ReleaseStatement>(t, OSTREVAN_MEMBERS(record_name, from_clause));
    describe_as<DisplayStatement>(t, OSTREVAN_MEMBERS(display_items, output_device, no_advancing));
    describe_as<ExecCICSStatement>(t, OSTREVAN_MEMBERS(command_text, command, options));
    describe_as<ExecDLIStatement>(t, OSTREVAN_MEMBERS(command_text, function, options));
    // Lookup goes by exact class name, so DeclareTableStatement, though derived from this class,
    // needs an entry of its own that repeats the `sql` members.
    describe_as<ExecSQLStatement>(t, sql);
    describe_as<DeclareTableStatement>(t, sql, OSTREVAN_MEMBERS(table_name, columns));
    return t;
  }();
  return table;
}

#undef OSTREVAN_MEMBERS
#undef OSTREVAN_MEMBER
#undef OSTREVAN_EXPAND1
#undef OSTREVAN_EXPAND2
#undef OSTREVAN_EXPAND3
#undef OSTREVAN_EXPAND
#undef OSTREVAN_PARENS
#undef OSTREVAN_FOR_EACH_AGAIN
#undef OSTREVAN_FOR_EACH_STEP
#undef OSTREVAN_FOR_EACH

// The object of `node` without its nested statements; their lists are left in `slots`.
Json describe_node(const ASTNode& node, std::vector<Slot>& slots) {
  // `slots` is appended to and not cleared, so the caller must pass it empty for the paths to
  // belong to this node alone.
  Json out = Json::object();
  Members m(out, "", slots);
  out["node_type"] = node.class_name();
  const Statement* statement = node.as_statement();
  if (statement != nullptr) m.add("statement_type", statement->statement_type);
  m.add("location", node.location);
  // A node that is no statement has its children as its only nested list, under the path
  // "/children".
  if (statement == nullptr) {
    m.add("children", node.children);
  } else {
    m.add("operands", statement->operands).add("data_references", statement->data_references);
    const auto found = describers().find(node.class_name());
    // A class without a matching describer still shows its nested statements, each body as a name
    // and a list, with slots such as "/bodies/0/statements".
    if (found == describers().end() || !found->second(node, m)) {
      m.add("bodies", statement->bodies());
    }
  }
  // Unlike absent optionals, which appear as null, empty metadata leaves no key at all.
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
    // Pushed last to first, so that the stack yields the first statement first. A null statement
    // is not queued and stays null in the output.
    for (std::size_t i = list.size(); i-- > 0;) {
      if (list[i]) pending.emplace_back(&array[i], list[i].get());
    }
  };
  queue(out, statements);
  std::vector<Slot> slots;
  while (!pending.empty()) {
    // Copied out before the pop, since pop_back destroys the entry and queue may reallocate the
    // stack.
    const auto [place, node] = pending.back();
    pending.pop_back();
    // Paths left over from the previous node would be looked up in the wrong object.
    slots.clear();
    *place = describe_node(*node, slots);
    // Resolved only now that the object is stored at `place`, so the queued addresses are final.
    // Reverse order keeps source order: for an IF with A in its first list and B in its second,
    // followed by C, the stack becomes C, B, A and pops A, B, C.
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot)
      queue(place->at(Json::json_pointer(slot->pointer)), *slot->statements);
  }
  return out;
}

// Accepts any node, not just statements. The root is described here and each of its lists is
// handed to describe_statements, whose loop covers all deeper levels, so the calls nest no
// further. Each result replaces the array of nulls at its path; at() would throw if that path did
// not exist.
Json describe_statement(const ASTNode& statement) {
  std::vector<Slot> slots;
  Json out = describe_node(statement, slots);
  for (const Slot& slot : slots)
    out.at(Json::json_pointer(slot.pointer)) = describe_statements(*slot.statements);
  return out;
}

}  // namespace ostrevan::models
