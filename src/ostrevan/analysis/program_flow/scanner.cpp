/*
 * Builds the flow graph of a procedure division in two steps: collect_procedures registers a node
 * for each named section and paragraph, then scan_paragraph walks one paragraph's statements and
 * fills that node, the edges and the branch nodes. The order matters, because a paragraph whose
 * name has no registered node is skipped. The walk runs on an explicit stack of tasks instead of
 * recursion, and lists are pushed backwards so that statements are visited in source order. The
 * scanner's scans share its branch counter, current procedure name and scratch buffers. In
 * reachability-only mode the transfers and nested bodies are still followed, but no decisions,
 * branch nodes or exits are recorded.
 */
#include "ostrevan/analysis/program_flow/scanner.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>

#include "ostrevan/analysis/program_flow/condition_text.hpp"
#include "ostrevan/analysis/program_flow/statement_text.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statement_walk.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::program_flow {

namespace {

using models::ASTNode;
using models::StatementList;

// An absent text and an empty one count alike as not set.
bool is_set(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// Has static storage, so a pointer to it taken from list_or_empty stays valid for as long as a
// task needs it.
const StatementList kNoStatements;

// Returns a reference and never a copy, because callers keep the address of the result.
const StatementList& list_or_empty(const std::optional<StatementList>& list) {
  return list ? *list : kNoStatements;
}

// The body the statement holds under `name`, or null.
const StatementList* find_body(const std::vector<models::Statement::Body>& bodies,
                               std::string_view name) {
  // A linear search in which the first body of that name wins.
  for (const auto& body : bodies) {
    if (body.name == name) return body.statements;
  }
  return nullptr;
}

// The label of a WHEN arm, from the clause's first selector only.
std::string when_label(const models::WhenClause& clause, std::size_t position) {
  // `position` counts from zero and serves only when no selector yields a label.
  if (!clause.selectors.empty()) {
    const models::WhenSelector& selector = clause.selectors.front();
    const std::string& type = selector.type;
    if (type == "Any") return "WHEN ANY";
    if (type == "Literal" || type == "Identifier") return "WHEN " + selector.value.value_or("");
    // A range from 1 to 5 gives "WHEN 1..5"; an absent bound leaves its side empty, as in "WHEN
    // 1..".
    if (type == "Range")
      return "WHEN " + selector.start.value_or("") + ".." + selector.end.value_or("");
    if (type == "Condition") return "WHEN " + selector.text.value_or("");
  }
  // Reached when the clause has no selectors or its first is of another type: the third clause,
  // position 2, becomes "WHEN 3".
  return "WHEN " + std::to_string(position + 1);
}

// A statement waiting for its visit, with the id its branch edges start from and the innermost
// arm that holds it. `source_id` points at the paragraph's name or at an arm's id, both of
// which outlive the scan.
struct VisitTask {
  // May be null; visit drops such a task.
  const ASTNode* stmt;
  const std::string* source_id;
  // Null while the statement lies outside every IF and EVALUATE arm.
  BranchArm* arm;
};

// An EVALUATE arm waiting to be attached to its branch node and to have its statements queued.
struct ArmTask {
  const StatementList* statements;
  // Shared ownership keeps the arm alive until run_arm hands it to the branch.
  BranchArmPtr arm;
  // A plain pointer is enough, since the scanner's list of branch nodes already holds the branch
  // when the task is queued.
  BranchNode* branch;
  FlowEdgeType edge_type;
  Location location;
};

using Task = std::variant<VisitTask, ArmTask>;

// Statement identities met in one paragraph scan: open addressing over the first `active_`
// slots (a power of two) of a table kept from one scan to the next, so that a small paragraph
// after a large one probes a small range and emptying the set costs what the scan filled.
class IdentitySet {
 public:
  // Empties the set, sized for about `expected` identities.
  void reset(std::size_t expected) {
    // Slots from `active_` on are null at all times, so clearing the active range empties the
    // whole table.
    std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(active_), nullptr);
    // Sized to stay at most half full: 20 expected identities need 40 slots, so the capacity goes
    // 16, 32, 64.
    std::size_t capacity = 16;
    while (capacity < expected * 2)
      capacity *= 2;
    // The table never shrinks; a smaller scan just uses a shorter active range of it.
    if (slots_.size() < capacity) slots_.resize(capacity, nullptr);
    active_ = capacity;
    size_ = 0;
  }

  // True when `identity` was not in the set yet.
  bool insert(const void* identity) {
    // Keeping half the range free guarantees the probe below meets a null slot and ends. With 16
    // active slots the ninth insert grows the range to 32. A reset must come before the first
    // insert, because `active_` starts at zero and doubling zero gives no room.
    if ((size_ + 1) * 2 > active_) grow();
    const std::size_t mask = active_ - 1;
    for (std::size_t i = hash(identity) & mask;; i = (i + 1) & mask) {
      // An empty slot is null, so a null identity would look as if it were present; visit rejects
      // null before calling.
      if (slots_[i] == identity) return false;
      if (!slots_[i]) {
        slots_[i] = identity;
        ++size_;
        return true;
      }
    }
  }

 private:
  // Aligned addresses share their low bits, and the low bits pick the slot. The multiplication
  // spreads differences upwards and the last shift brings the high bits back down.
  static std::size_t hash(const void* identity) {
    auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(identity));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    return static_cast<std::size_t>(x ^ (x >> 33));
  }

  // Doubles the active range. The identities are first gathered aside and their slots cleared,
  // since a wider mask changes where each one belongs.
  void grow() {
    moved_.clear();
    for (std::size_t i = 0; i < active_; ++i) {
      if (slots_[i]) moved_.push_back(slots_[i]);
      slots_[i] = nullptr;
    }
    active_ *= 2;
    if (slots_.size() < active_) slots_.resize(active_, nullptr);
    // The inserts below count the identities again. None of them can trigger another grow, which
    // would clear `moved_` during this loop: they fill only a quarter of the doubled range.
    size_ = 0;
    for (const void* identity : moved_)
      insert(identity);
  }

  std::vector<const void*> slots_;
  // Used by grow alone, and kept as a member so that its memory is reused.
  std::vector<const void*> moved_;
  // The length of the range in use, at most `slots_.size()`; a power of two once reset has run, as
  // masking requires.
  std::size_t active_ = 0;
  std::size_t size_ = 0;
};

// One body for push_sequential, with the source id and arm its statements inherit.
struct Group {
  const StatementList* statements;
  const std::string* source_id;
  BranchArm* arm;
};

// The targets of an arm holding at most this many are searched one by one.
constexpr std::size_t kSearchedTargets = 16;

}  // namespace

// The rows of the statement dispatch, tried in this order; a class test accepts subclasses.
enum class ProcedureScanner::Row : std::uint8_t {
  // The values must match the order of the classes in row_of, which casts a position in that list
  // to a Row.
  perform,
  go_to,
  call,
  if_statement,
  evaluate,
  search,
  sort,
  merge,
  alter,
  cancel,
  return_statement,
  stop,
  goback,
  exit,
  // Has to follow the specific statements: they derive from Statement, so an earlier place would
  // catch them all.
  other_statement,
  // One past the class list, for nodes that are not statements.
  other_node,
};

// Buffers kept from one paragraph to the next, so that a scan seldom has to allocate.
struct ProcedureScanner::Scratch {
  IdentitySet visited;
  std::vector<Task> work;
};

// Defined here because destroying the scratch buffers needs the complete Scratch type.
ProcedureScanner::~ProcedureScanner() = default;

// An IfStatement, for example, stands at index 3 of the list and so gives Row::if_statement. A new
// class needs its Row at the same place.
ProcedureScanner::Row ProcedureScanner::row_of(const ASTNode& stmt) {
  // The rows in order, each class test accepting subclasses; one table lookup per statement.
  return static_cast<Row>(
      models::class_index<models::PerformStatement, models::GoStatement, models::CallStatement,
                          models::IfStatement, models::EvaluateStatement, models::SearchStatement,
                          models::SortStatement, models::MergeStatement, models::AlterStatement,
                          models::CancelStatement, models::ReturnStatement, models::StopStatement,
                          models::GobackStatement, models::ExitStatement, models::Statement>(stmt));
}

// Rejects an empty name and a lone period; collecting and scanning both use this test, so they
// skip the same paragraphs.
bool is_valid_procedure_name(std::string_view name) {
  return !name.empty() && name != ".";
}

// The scanner owns only its scratch buffers; results go to the containers passed by reference,
// which must outlive it.
ProcedureScanner::ProcedureScanner(FlowNodeMap& nodes, std::vector<std::string>& ordered_procedures,
                                   std::vector<FlowEdge>& edges,
                                   std::vector<std::string>& entry_points,
                                   std::set<std::string>& exit_points,
                                   std::vector<BranchNodePtr>& branch_nodes,
                                   EdgeCollector& collector,
                                   std::set<std::string>& terminating_paragraphs)
    : _nodes(nodes),
      _ordered_procedures(ordered_procedures),
      _edges(edges),
      _entry_points(entry_points),
      _exit_points(exit_points),
      _branch_nodes(branch_nodes),
      _collector(collector),
      _terminating_paragraphs(terminating_paragraphs),
      _scratch(std::make_unique<Scratch>()) {}

void ProcedureScanner::add_paragraph_node(const models::CobolParagraph& para) {
  if (!is_valid_procedure_name(para.paragraph_name)) return;
  auto node = std::make_shared<FlowNode>(core::text::upper(para.paragraph_name), "PARAGRAPH",
                                         para.location);
  // The order grows only when the map accepts the node, so a repeated name does not enter it
  // again.
  if (_nodes.insert(node)) _ordered_procedures.push_back(node->name);
}

void ProcedureScanner::collect_procedures(const models::CobolDivision& proc_division) {
  // Exactly one of the two pointers is set, and it tells the kind of item.
  struct Item {
    int line;
    const models::CobolSection* section;
    const models::CobolParagraph* paragraph;
  };
  std::vector<Item> items;
  // Held in a local so that the raw section pointers in `items` stay valid until the last loop
  // ends.
  const std::vector<models::SectionPtr> sections = proc_division.sections();
  for (const auto& section : sections) {
    // The sort needs a line for every item. Both location checks run before any node is added, so
    // a failure here leaves the graph untouched. Paragraphs inside a section are not checked,
    // since they are not sorted.
    if (!section->location)
      throw core::exceptions::ValueError("section " + core::text::py_repr(section->section_name) +
                                         " has no source location");
    items.push_back({section->location->line, section.get(), nullptr});
  }
  for (const auto& paragraph : proc_division.paragraphs) {
    if (!paragraph->location)
      throw core::exceptions::ValueError("paragraph " +
                                         core::text::py_repr(paragraph->paragraph_name) +
                                         " has no source location");
    items.push_back({paragraph->location->line, nullptr, paragraph.get()});
  }
  // Stability puts a section before a loose paragraph of the same line, as sections were added
  // first.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.line < b.line; });
  // An upper bound for the reservation: duplicates and invalid names are counted too.
  std::size_t names = _nodes.size() + items.size();
  for (const auto& section : sections)
    names += section->paragraphs.size();
  _nodes.reserve(names);
  for (const Item& item : items) {
    if (!item.section) {
      add_paragraph_node(*item.paragraph);
      continue;
    }
    // A section without a name gets no node, yet its paragraphs are still added below.
    if (!item.section->section_name.empty()) {
      auto node = std::make_shared<FlowNode>(core::text::upper(item.section->section_name),
                                             "SECTION", item.section->location);
      if (_nodes.insert(node)) _ordered_procedures.push_back(node->name);
    }
    for (const auto& paragraph : item.section->paragraphs)
      add_paragraph_node(*paragraph);
  }
}

void ProcedureScanner::scan_paragraph(const models::CobolParagraph& para) {
  if (!is_valid_procedure_name(para.paragraph_name)) return;
  // The name goes into the string kept from the last paragraph, without a copy per paragraph.
  std::string buffer;
  // The view may point into `buffer`, which therefore has to live until the name is copied. Upper
  // case matches the names under which nodes were registered.
  const std::string_view name = upper_view(para.paragraph_name, buffer);
  if (_current_procedure) {
    _current_procedure->assign(name);
  } else {
    _current_procedure.emplace(name);
  }
  _scan_paragraph_statements(para);
}

// Paragraphs of sections come first and loose ones after them, whatever their lines. Edges and
// branch numbers follow this order, which can differ from the order of collect_procedures.
void ProcedureScanner::scan_statements(const models::CobolDivision& proc_division) {
  for (const auto& section : proc_division.sections()) {
    for (const auto& paragraph : section->paragraphs)
      scan_paragraph(*paragraph);
  }
  for (const auto& paragraph : proc_division.paragraphs)
    scan_paragraph(*paragraph);
}

// Walks the statements of the procedure division once, offering each node to `also_visit` before
// testing for ENTRY, so that a caller can share the walk.
void ProcedureScanner::collect_entry_points(const models::CobolProgram& ast,
                                            const std::function<void(const ASTNode&)>& also_visit) {
  models::for_each_statement(ast.procedure_division.get(), [&](const ASTNode& node) {
    if (also_visit) also_visit(node);
    const auto* entry = models::node_cast<models::EntryStatement>(&node);
    if (!entry || !is_set(entry->entry_name)) return;
    // The entry name only has to be more than quotes and blanks: a quoted blank strips to nothing
    // and is skipped.
    if (core::text::strip(core::text::strip(*entry->entry_name, "'\"")).empty()) return;
    if (!is_set(entry->section_name)) return;
    // What is recorded is the upper-cased name of the section holding the ENTRY, not the entry's
    // own name.
    std::string name = core::text::upper(core::text::strip(*entry->section_name));
    if (name.empty()) return;
    // Several entries in one section yield one entry point, at the place of the first.
    if (std::find(_entry_points.begin(), _entry_points.end(), name) == _entry_points.end())
      _entry_points.push_back(std::move(name));
  });
}

// The first exit visited wins: with STOP RUN followed by GOBACK, the node keeps STOP RUN and its
// location.
void ProcedureScanner::_record_exit_statement(FlowNode& node, const std::string& kind,
                                              const Location& location) {
  if (node.exit_statement_kind) return;
  node.exit_statement_kind = kind;
  node.exit_statement_location = location;
}

// Tells whether control cannot pass beyond the statement. The case numbers are positions in the
// class list below, so the two must change together.
bool ProcedureScanner::_is_terminator(const ASTNode* stmt) {
  if (stmt == nullptr) return false;
  switch (models::class_index<models::GobackStatement, models::StopStatement, models::ExitStatement,
                              models::GoStatement>(*stmt)) {
    case 0:
      return true;
    case 1:
      // An absent type compares unequal, so only an explicit RUN counts.
      return static_cast<const models::StopStatement&>(*stmt).stop_type == "RUN";
    case 2:
      return static_cast<const models::ExitStatement&>(*stmt).exit_type == "PROGRAM";
    case 3: {
      const auto& go = static_cast<const models::GoStatement&>(*stmt);
      // GO TO with DEPENDING ON falls through when the variable is out of range, so only the plain
      // form ends the paragraph.
      return is_set(go.target_paragraph) && !is_set(go.depending_on_variable);
    }
    default:
      return false;
  }
}

// The state of one paragraph scan and the visit of each statement.
struct ProcedureScanner::ParagraphScan {
  ProcedureScanner& scanner;
  // Refers to the node's own name, so tasks may keep its address as their source id.
  const std::string& proc_name;
  FlowNode& node;
  IdentitySet& visited;
  std::vector<Task>& work;
  // An index of the nested_call_targets of each arm that holds many; fewer are searched.
  std::unordered_map<const BranchArm*, NameIndex> arm_targets;

  // Pushes in reverse because the stack pops from the end: A, B, C go in as C, B, A and are
  // visited as A, B, C.
  void push_many(const StatementList& stmts, const std::string* source_id, BranchArm* arm) {
    for (auto it = stmts.rbegin(); it != stmts.rend(); ++it) {
      // Only a hint to load the node before its visit; it does not change the result.
      __builtin_prefetch(it->get());
      work.push_back(VisitTask{it->get(), source_id, arm});
    }
  }

  // The groups are reversed too, so the first one is finished, nested statements included, before
  // the second starts.
  void push_sequential(std::initializer_list<Group> groups) {
    for (auto it = std::rbegin(groups); it != std::rend(groups); ++it)
      push_many(*it->statements, it->source_id, it->arm);
  }

  void run() {
    while (!work.empty()) {
      // Moved out before the pop because the handlers push onto `work`, which may reallocate and
      // would invalidate a reference to its last task.
      Task task = std::move(work.back());
      work.pop_back();
      if (auto* visit_task = std::get_if<VisitTask>(&task)) {
        visit(visit_task->stmt, *visit_task->source_id, visit_task->arm);
      } else {
        run_arm(std::get<ArmTask>(task));
      }
    }
  }

  void record_type(const models::Statement& stmt) {
    if (is_set(stmt.statement_type)) node.statement_types.add(*stmt.statement_type);
  }

  // Adds an upper-cased target to the arm once, keeping the order of first appearance.
  void add_arm_target(BranchArm* arm, const std::optional<std::string>& target) {
    if (!arm || !is_set(target)) return;
    std::string buffer;
    const std::string_view name = upper_view(*target, buffer);
    auto& targets = arm->nested_call_targets;
    if (targets.size() < kSearchedTargets) {
      if (std::find(targets.begin(), targets.end(), name) == targets.end())
        targets.emplace_back(name);
      return;
    }
    // Reads through the reference to the vector, so it still finds the names after an append has
    // moved them.
    const auto name_at = [&targets](std::size_t p) -> const std::string& { return targets[p]; };
    NameIndex& seen = arm_targets[arm];
    // The index is new on first use and takes in the targets found so far by searching; without
    // that, those names could be added twice.
    if (seen.size() == 0) {
      seen.reserve(std::max(targets.size() * 2, static_cast<std::size_t>(arm->statement_count)));
      for (std::size_t p = 0; p < targets.size(); ++p)
        seen.insert(targets[p], p, name_at);
    }
    // The position passed is the one the name is about to take, so the append must follow at once
    // to keep index and list in step.
    if (seen.insert(name, targets.size(), name_at).second) targets.emplace_back(name);
  }

  // In reachability mode nothing is recorded here, though the callers have already set their flags
  // on the node.
  void mark_exit(const std::string& kind, const Location& location) {
    if (scanner._reachability_only) return;
    scanner._exit_points.insert(proc_name);
    _record_exit_statement(node, kind, location);
  }

  void visit(const ASTNode* stmt, const std::string& source_id, BranchArm* arm) {
    // Identity is the node's address, so a statement reachable through two lists is counted and
    // followed once.
    if (!stmt || !visited.insert(stmt)) return;
    ++node.statement_count;
    const Row row = scanner.row_of(*stmt);
    // Such a node is counted but has no more to give, and the cast below is valid only for
    // statements.
    if (row == Row::other_node) return;
    const auto& statement = static_cast<const models::Statement&>(*stmt);
    // Reachability alone needs the transfers to procedures and the bodies to follow; the
    // records of decisions, calls, cancellations and exits are left out.
    const bool full = !scanner._reachability_only;
    if (full) record_type(statement);
    EdgeCollector& collector = scanner._collector;
    switch (row) {
      case Row::perform: {
        const auto& perform = static_cast<const models::PerformStatement&>(statement);
        ++node.perform_count;
        collector.process_perform(perform, proc_name);
        add_arm_target(arm, perform.target_paragraph);
        // The inline body opens no arm, so it keeps the source and arm of the PERFORM itself.
        push_many(perform.inline_statements, &source_id, arm);
        break;
      }
      case Row::go_to: {
        const auto& go = static_cast<const models::GoStatement&>(statement);
        ++node.goto_count;
        collector.process_goto(go, proc_name);
        add_arm_target(arm, go.target_paragraph);
        break;
      }
      case Row::call: {
        const auto& call = static_cast<const models::CallStatement&>(statement);
        ++node.call_count;
        if (full) collector.process_call(call, proc_name);
        push_sequential({{&list_or_empty(call.on_overflow), &source_id, arm},
                         {&list_or_empty(call.on_exception), &source_id, arm},
                         {&list_or_empty(call.not_on_exception), &source_id, arm}});
        break;
      }
      case Row::if_statement: {
        const auto& decision = static_cast<const models::IfStatement&>(statement);
        if (full) {
          // The enclosing arm is not passed on: targets inside the IF belong to the arms it
          // creates.
          visit_if(decision, source_id);
        } else {
          // Without branch nodes, both bodies keep the source and arm of the IF.
          push_sequential({{&decision.then_statements, &source_id, arm},
                           {&decision.else_statements, &source_id, arm}});
        }
        break;
      }
      case Row::evaluate: {
        const auto& evaluation = static_cast<const models::EvaluateStatement&>(statement);
        if (full) {
          visit_evaluate(evaluation, source_id);
        } else {
          push_when_bodies(evaluation, source_id, arm);
        }
        break;
      }
      case Row::search: {
        const auto& search = static_cast<const models::SearchStatement&>(statement);
        if (full) record_search(search);
        push_search_bodies(search, source_id, arm);
        break;
      }
      case Row::sort:
        collector.process_sort(static_cast<const models::SortStatement&>(statement), proc_name);
        break;
      case Row::merge:
        collector.process_merge(static_cast<const models::MergeStatement&>(statement), proc_name);
        break;
      case Row::alter:
        // Receives the id of the source in force, which may be an arm, where the other transfers
        // pass the paragraph's name.
        collector.process_alter(static_cast<const models::AlterStatement&>(statement), source_id);
        break;
      case Row::cancel:
        if (full)
          collector.process_cancel(static_cast<const models::CancelStatement&>(statement),
                                   proc_name);
        break;
      case Row::return_statement: {
        const auto& ret = static_cast<const models::ReturnStatement&>(statement);
        node.has_return = true;
        push_sequential({{&list_or_empty(ret.at_end_clause), &proc_name, arm},
                         {&list_or_empty(ret.not_at_end_clause), &proc_name, arm}});
        break;
      }
      case Row::stop:
        // Other forms of STOP are counted as statements but mark no exit.
        if (static_cast<const models::StopStatement&>(statement).stop_type == "RUN") {
          node.has_stop_run = true;
          mark_exit("STOP RUN", statement.location);
        }
        break;
      case Row::goback:
        node.has_goback = true;
        mark_exit("GOBACK", statement.location);
        break;
      case Row::exit:
        visit_exit(static_cast<const models::ExitStatement&>(statement));
        break;
      case Row::other_statement:
        visit_clause_bodies(statement, source_id, arm);
        break;
      case Row::other_node:
        break;
    }
  }

  // Only EXIT PROGRAM is an exit point; the other kinds just set a flag. The prefix test accepts
  // any type that starts with PERFORM.
  void visit_exit(const models::ExitStatement& exit) {
    const std::string kind = exit.exit_type.value_or("");
    if (kind == "PROGRAM") {
      node.has_exit_program = true;
      mark_exit("EXIT PROGRAM", exit.location);
    } else if (kind == "SECTION") {
      node.has_exit_section = true;
    } else if (kind == "PARAGRAPH") {
      node.has_exit_paragraph = true;
    } else if (kind.starts_with("PERFORM")) {
      node.has_exit_perform = true;
    }
  }

  void visit_clause_bodies(const models::Statement& stmt, const std::string& source_id,
                           BranchArm* arm) {
    const auto bodies = stmt.bodies();
    if (bodies.empty()) return;
    // Large enough, as each attribute name contributes at most one body.
    std::array<const StatementList*, CLAUSE_BODY_ATTRS.size()> found{};
    std::size_t count = 0;
    // The order of CLAUSE_BODY_ATTRS decides the order of the visits, not the order in which the
    // statement lists its bodies.
    for (std::string_view name : CLAUSE_BODY_ATTRS) {
      if (const StatementList* body = find_body(bodies, name)) found[count++] = body;
    }
    // Pushed from the last found to the first, so that the first is visited first.
    while (count > 0)
      push_many(*found[--count], &source_id, arm);
  }

  // The number runs on across paragraphs and is shared by IF and EVALUATE: if the second branch is
  // an IF in MAIN, its id is MAIN__IF_2.
  std::string next_branch_id(std::string_view kind) {
    const std::string number = std::to_string(++scanner._branch_seq);
    std::string id;
    id.reserve(proc_name.size() + kind.size() + number.size());
    id += proc_name;
    id += kind;
    id += number;
    return id;
  }

  static std::string arm_id(const std::string& branch_id, std::string_view suffix) {
    std::string id;
    id.reserve(branch_id.size() + suffix.size());
    id += branch_id;
    id += suffix;
    return id;
  }

  // The count covers the statements directly in the list, not those nested in them.
  static BranchArmPtr make_arm(std::string arm_id, std::string arm_type, std::string label,
                               const StatementList& statements) {
    return std::make_shared<BranchArm>(std::move(arm_id), std::move(arm_type), std::move(label),
                                       static_cast<std::int64_t>(statements.size()),
                                       summarize_arm(statements));
  }

  void visit_if(const models::IfStatement& stmt, const std::string& source_id) {
    ++node.if_count;
    // Without a condition the branch node reads "IF", while the decision's condition stays unset.
    const bool has_condition = stmt.condition && !stmt.condition->empty();
    std::string cond_text =
        has_condition ? render_condition_text(stmt.condition.get()) : std::string("IF");
    Decision& decision = node.decisions.emplace_back();
    decision.location = stmt.location;
    decision.has_else = !stmt.else_statements.empty();
    if (has_condition) decision.condition = cond_text;

    std::string bn_id = next_branch_id("__IF_");
    BranchArmPtr then_arm = make_arm(arm_id(bn_id, "__THEN"), "THEN", "THEN", stmt.then_statements);
    // Made even when there is no ELSE, so each IF has two arms; the decision's `has_else` tells
    // the cases apart.
    BranchArmPtr else_arm = make_arm(arm_id(bn_id, "__ELSE"), "ELSE", "ELSE", stmt.else_statements);

    auto& edges = scanner._edges;
    // Three edges for each IF: source to branch, branch to THEN and branch to ELSE. They are drawn
    // before `bn_id` is moved into the node below.
    edges.emplace_back(source_id, bn_id, FlowEdgeType::IF_BRANCH, stmt.location);
    edges.emplace_back(bn_id, then_arm->arm_id, FlowEdgeType::IF_THEN, stmt.location);
    edges.emplace_back(bn_id, else_arm->arm_id, FlowEdgeType::IF_ELSE, stmt.location);
    auto branch = std::make_shared<BranchNode>(std::move(bn_id), "IF", proc_name, stmt.location,
                                               std::move(cond_text));
    // The branch and the list now own the arms. This has to precede the push, whose tasks hold
    // bare pointers to the arms and their ids.
    branch->arms = {then_arm, else_arm};
    scanner._branch_nodes.push_back(branch);
    push_sequential({{&stmt.then_statements, &then_arm->arm_id, then_arm.get()},
                     {&stmt.else_statements, &else_arm->arm_id, else_arm.get()}});
  }

  void visit_evaluate(const models::EvaluateStatement& stmt, const std::string& source_id) {
    ++node.evaluate_count;
    Json subjects = Json::array();
    std::string subj_text;
    for (std::size_t i = 0; i < stmt.subjects.size(); ++i) {
      if (i > 0) subj_text += ", ";
      // A subject is a word or an expression; a null expression becomes null in the JSON and
      // "None" in the text. Two words A and B read "A, B".
      if (const auto* word = std::get_if<std::string>(&stmt.subjects[i])) {
        subjects.push_back(*word);
        subj_text += *word;
      } else if (const auto& expression = std::get<models::ExpressionPtr>(stmt.subjects[i])) {
        subjects.push_back(expression->to_dict());
        subj_text += render_condition_text(expression.get());
      } else {
        subjects.push_back(nullptr);
        subj_text += "None";
      }
    }
    if (subj_text.empty()) subj_text = "EVALUATE";
    Decision& decision = node.decisions.emplace_back();
    decision.kind = Decision::Kind::EVALUATE;
    decision.location = stmt.location;
    decision.subjects = std::move(subjects);
    decision.when_count = static_cast<std::int64_t>(stmt.when_clauses.size());
    decision.has_default = stmt.default_when.has_value();

    const std::string bn_id = next_branch_id("__EVAL_");
    auto branch =
        std::make_shared<BranchNode>(bn_id, "EVALUATE", proc_name, stmt.location, subj_text);
    scanner._branch_nodes.push_back(branch);
    scanner._edges.emplace_back(source_id, bn_id, FlowEdgeType::EVALUATE_BRANCH, stmt.location);

    // Arms are queued as tasks, not attached at once, so that each arm's edge comes just before
    // whatever its statements add: a branch nested in the first WHEN gets its edges before the
    // second WHEN is attached.
    std::vector<ArmTask> arm_tasks;
    arm_tasks.reserve(stmt.when_clauses.size() + 1);
    for (std::size_t i = 0; i < stmt.when_clauses.size(); ++i) {
      const models::WhenClause& clause = stmt.when_clauses[i];
      arm_tasks.push_back({&clause.statements,
                           make_arm(bn_id + "__WHEN_" + std::to_string(i + 1), "WHEN",
                                    when_label(clause, i), clause.statements),
                           branch.get(), FlowEdgeType::EVALUATE_WHEN, stmt.location});
    }
    if (stmt.default_when) {
      arm_tasks.push_back({&stmt.default_when->statements,
                           make_arm(bn_id + "__WHEN_OTHER", "WHEN_OTHER", "WHEN OTHER",
                                    stmt.default_when->statements),
                           branch.get(), FlowEdgeType::EVALUATE_WHEN_OTHER, stmt.location});
    }
    // Reversed so that the first WHEN is popped first and WHEN OTHER last.
    for (auto it = arm_tasks.rbegin(); it != arm_tasks.rend(); ++it)
      work.push_back(std::move(*it));
  }

  // Attaches an EVALUATE arm, draws its edge (labelled with the arm's label: the WHEN label, or
  // "WHEN OTHER") and queues its statements.
  void run_arm(ArmTask& task) {
    // The branch shares ownership from here on, which keeps the arm and its id valid for the
    // queued statements once this task is gone.
    task.branch->arms.push_back(task.arm);
    scanner._edges
        .emplace_back(task.branch->node_id, task.arm->arm_id, task.edge_type, task.location)
        .condition = task.arm->label;
    push_many(*task.statements, &task.arm->arm_id, task.arm.get());
  }

  // The bodies of the WHEN phrases and of WHEN OTHER, in the order run_arm queues them.
  void push_when_bodies(const models::EvaluateStatement& stmt, const std::string& source_id,
                        BranchArm* arm) {
    // Pushed first and therefore visited last, after the WHEN bodies.
    if (stmt.default_when) push_many(stmt.default_when->statements, &source_id, arm);
    for (auto it = stmt.when_clauses.rbegin(); it != stmt.when_clauses.rend(); ++it)
      push_many(it->statements, &source_id, arm);
  }

  void record_search(const models::SearchStatement& stmt) {
    ++node.search_count;
    // A clause that is present but empty counts as no AT END.
    const bool has_at_end = stmt.at_end_clause && !stmt.at_end_clause->empty();
    Decision& decision = node.decisions.emplace_back();
    decision.kind = Decision::Kind::SEARCH;
    decision.location = stmt.location;
    decision.table_name = stmt.table_name;
    decision.when_count = static_cast<std::int64_t>(stmt.when_clauses.size());
    decision.has_at_end = has_at_end;
  }

  void push_search_bodies(const models::SearchStatement& stmt, const std::string& source_id,
                          BranchArm* arm) {
    // Lies beneath the WHEN bodies on the stack, so it is visited after them. SEARCH creates no
    // arms, and its bodies keep the enclosing source and arm.
    if (stmt.at_end_clause && !stmt.at_end_clause->empty())
      push_many(*stmt.at_end_clause, &source_id, arm);
    for (auto it = stmt.when_clauses.rbegin(); it != stmt.when_clauses.rend(); ++it)
      push_many(it->statements, &source_id, arm);
  }
};

void ProcedureScanner::_scan_paragraph_statements(const models::CobolParagraph& para) {
  if (!is_set(_current_procedure)) return;
  const FlowNodePtr node = _nodes.get(*_current_procedure);
  // The name was never registered, so there is nothing to fill.
  if (!node) return;
  // The node's name is the procedure's name, and the node outlives the scan.
  const std::string& proc_name = node->name;
  // Only the top-level statements are counted here; the set grows if nested ones need more room.
  _scratch->visited.reset(para.statements.size());
  // A finished run leaves the stack empty; this also drops tasks left by a scan that threw.
  _scratch->work.clear();
  ParagraphScan scan{*this, proc_name, *node, _scratch->visited, _scratch->work, {}};
  scan.push_many(para.statements, &proc_name, nullptr);
  scan.run();
  // Looks at top-level statements only: a GOBACK inside an IF does not make the paragraph
  // terminating, while one at any place in this list does.
  for (const models::NodePtr& stmt : para.statements) {
    if (_is_terminator(stmt.get())) {
      _terminating_paragraphs.insert(proc_name);
      break;
    }
  }
}

}  // namespace ostrevan::analysis::program_flow
