/*
 * Streams a program's report key by key from a table that pairs each key with the function writing
 * its value. A function reads the program or asks the input for an analysis, then sends its value
 * through the report, which maps line numbers on the way. Large lists go out item by item rather
 * than as one JSON tree. Each begin_object() or begin_array() needs its matching end, sometimes
 * given by report.close(). An object with its own "line" holds the returned origin until it
 * closes.
 */
#include "analyze_sections.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "ostrevan/models/data_division.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statement_tree.hpp"
#include "ostrevan/parsers/program.hpp"

namespace analyze_report {

namespace {

using ostrevan::models::CobolDataItem;

// An entry and its subordinates; an explicit stack, however deep the entries nest.
void write_item(Report& report, const CobolDataItem& root) {
  json::Writer& out = report.out;
  // An item whose object is still open, and the index of the child to write next.
  struct Frame {
    const CobolDataItem* item;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  // Writes the item's own members and leaves its object open, with its "children" array if it has
  // any; the loop below closes both once the children are done.
  const auto open = [&](const CobolDataItem& item) {
    out.begin_object();
    out.key("level");
    out.integer(item.level);
    out.key("name");
    report.write_text(item.name);
    out.key("picture");
    if (item.picture_clause)
      out.string(item.picture_clause->pattern);
    else
      out.null();
    out.key("usage");
    out.string(item.usage);
    out.key("value");
    report.write_text(item.value_clause);
    // A leaf gets no "children" key at all, and the closing code repeats this test to give the
    // right number of ends.
    if (!item.children.empty()) {
      out.key("children");
      out.begin_array();
    }
    stack.push_back({&item});
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto& children = top.item->children;
    if (top.next < children.size()) {
      // `next` moves on before open() is called, because the push can reallocate the stack and
      // leave `top` dangling. The `continue` then fetches the top afresh.
      const ASTNode& child = *children[top.next++];
      if (const auto* data = dynamic_cast<const CobolDataItem*>(&child)) {
        open(*data);
      } else {
        // A child that is not a data item is closed at once and gets no frame, so nothing below it
        // is written.
        out.begin_object();
        out.key("node_type");
        out.string(child.class_name());
        out.end();
      }
      continue;
    }
    // A group needs two ends, array then object, and a leaf one. For a level 01 with a single
    // level 05 leaf, the 05 ends once, then the 01 finds `next` 1 equal to its size and ends
    // twice.
    if (!children.empty()) out.end();
    out.end();
    stack.pop_back();
  }
}

// Picks the form by node type. Data items and file descriptions are written without a line; SQL
// statements and other nodes get one.
void write_entry(Report& report, const ASTNode& node) {
  json::Writer& out = report.out;
  // Handled before begin_object(), since write_item() opens its own object.
  if (const auto* item = dynamic_cast<const CobolDataItem*>(&node))
    return write_item(report, *item);
  out.begin_object();
  if (const auto* fd = dynamic_cast<const ostrevan::models::CobolFileDescription*>(&node)) {
    out.key("descriptor");
    out.string(fd->descriptor);
    out.key("file_name");
    out.string(fd->file_name);
    out.key("records");
    out.begin_array();
    for (const auto& record : fd->records())
      write_item(report, *record);
    // The first end closes the "records" array, the second the file description.
    out.end();
    out.end();
    return;
  }
  if (const auto* sql = dynamic_cast<const ostrevan::models::ExecSQLStatement*>(&node)) {
    out.key("exec_sql");
    out.string(sql->sql_text);
  } else {
    out.key("node_type");
    out.string(node.class_name());
  }
  // The inner call runs first and writes "line"; close() then adds the file and expanded line, if
  // there is an origin, and ends the object.
  report.close(report.line(node));
}

void write_paragraphs(Report& report,
                      const ostrevan::models::NodeList<ostrevan::models::CobolParagraph>& list) {
  json::Writer& out = report.out;
  out.begin_array();
  for (const auto& paragraph : list) {
    out.begin_object();
    out.key("name");
    out.string(paragraph->paragraph_name);
    // "line" is written here, but its "file" and "expanded_line" follow the statements, when
    // close() gets the origin.
    const auto origin = report.line(*paragraph);
    out.key("statements");
    // With `tree` set the statements are full values whose own lines get mapped; otherwise each is
    // just its class name, in an array opened here.
    if (report.tree) {
      report.write(ostrevan::models::describe_statements(paragraph->statements));
    } else {
      out.begin_array();
      for (const auto& statement : paragraph->statements)
        out.string(statement->class_name());
      out.end();
    }
    report.close(origin);
  }
  out.end();
}

// ---------------------------------------------------------------------------------------------
// Sections of a program's report: each writes the value of one key.

void program_name(Report& report, const ProgramInput& input) {
  report.write_text(input.program.program_name);
}

void nested_in(Report& report, const ProgramInput& input) {
  const Json& metadata = input.program.metadata;
  // The key is tested first because a const value cannot have a missing one added by indexing; a
  // program without it gives null.
  report.write(metadata.contains("nested_in") ? metadata["nested_in"] : Json(nullptr));
}

void environment(Report& report, const ProgramInput& input) {
  // A dynamic_cast of a null pointer gives null, so an absent division and one of another type
  // both come out as null.
  const auto* division = dynamic_cast<const ostrevan::parsers::CobolEnvironmentDivision*>(
      input.program.environment_division.get());
  report.write(division != nullptr ? division->to_dict() : Json(nullptr));
}

void data_division(Report& report, const ProgramInput& input) {
  json::Writer& out = report.out;
  const auto* division =
      dynamic_cast<const ostrevan::models::CobolDataDivision*>(input.program.data_division.get());
  // Writes null, not an empty array, when there is no data division of this type; a division
  // without sections gives [].
  if (division == nullptr) return out.null();
  out.begin_array();
  for (const auto& section : division->sections()) {
    out.begin_object();
    out.key("section");
    out.string(section->section_name);
    out.key("entries");
    out.begin_array();
    for (const auto& entry : section->children)
      write_entry(report, *entry);
    out.end();
    out.end();
  }
  out.end();
}

void procedure_division(Report& report, const ProgramInput& input) {
  json::Writer& out = report.out;
  const ostrevan::models::CobolDivision* division = input.program.procedure_division.get();
  if (division == nullptr) return out.null();
  // The statements are written with their members (--tree), the CALLs' values among them.
  if (report.tree) input.call_values();
  out.begin_object();
  const auto origin = report.line(*division);
  // These keys are left out when the division lacks them, rather than written as null.
  for (const char* key : {"using", "returning"}) {
    if (!division->metadata.contains(key)) continue;
    out.key(key);
    report.write(division->metadata[key]);
  }
  out.key("paragraphs");
  write_paragraphs(report, division->paragraphs);
  out.key("sections");
  out.begin_array();
  for (const auto& section : division->sections()) {
    out.begin_object();
    out.key("name");
    out.string(section->section_name);
    // Kept apart from the division's `origin`, which is still pending: the objects nest, so the
    // section has to close before the division does.
    const auto section_origin = report.line(*section);
    out.key("paragraphs");
    write_paragraphs(report, section->paragraphs);
    report.close(section_origin);
  }
  out.end();
  report.close(origin);
}

// [item.to_dict(), ...] (or each item as `write_item` writes it), one item at a time.
template <typename Items, typename WriteItem>
void write_items(Report& report, const Items& items, WriteItem write_item) {
  // An empty list still writes [], so the key before it always has a value.
  report.out.begin_array();
  for (const auto& item : items)
    write_item(report, item);
  report.out.end();
}
template <typename Items>
void write_items(Report& report, const Items& items) {
  // Each item's dictionary is a temporary that is gone before the next is built, so no more than
  // one is held at a time. Going through write() also maps the lines inside it.
  write_items(report, items, [](Report& into, const auto& item) { into.write(item.to_dict()); });
}

// {count keys..., list_key: [item, ...]}.
template <typename Items, typename WriteItem>
void write_listing(Report& report,
                   std::initializer_list<std::pair<std::string_view, std::int64_t>> counts,
                   std::string_view list_key, const Items& items, WriteItem write_item) {
  // The counts come first, in the order given. With 50 procedures and 3 dead ones, dead_code()
  // gets {"total_procedures": 50, "dead_count": 3, "dead_items": [...]}.
  json::Writer& out = report.out;
  out.begin_object();
  for (const auto& [key, count] : counts) {
    out.key(key);
    out.integer(count);
  }
  out.key(list_key);
  write_items(report, items, write_item);
  out.end();
}

// The flow graph summary with the entry, exit and unreachable procedures, the complexity summary
// and the recursion risks.
void program_flow(Report& report, const ProgramInput& input) {
  // The complexity and recursion results asked for further down are made from this same graph, so
  // the parts of this section describe one analysis of the program.
  const auto& flow = input.flow();
  json::Writer& out = report.out;
  const auto write_names = [&](std::string_view key, const auto& names) {
    out.key(key);
    out.begin_array();
    for (const std::string& name : names)
      out.string(name);
    out.end();
  };
  out.begin_object();
  out.key("summary");
  report.write(flow.summary());
  write_names("entry_points", flow.entry_points);
  write_names("exit_points", flow.exit_points);
  write_names("unreachable_nodes", flow.unreachable_nodes);
  out.key("complexity");
  report.write(input.complexity().summary());
  out.key("recursion_risks");
  // Uses the overload without a writer, which turns each risk into its to_dict() form.
  write_items(report, input.recursion_risk().risks);
  out.end();
}

// The items below are written member by member, in the order and form of their to_dict().

void write_dead_item(Report& report, const analysis::dead_code::DeadCodeItem& item) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("name");
  out.string(item.name);
  out.key("type");
  out.string(item.procedure_type);
  out.key("location");
  // The line sits inside the nested location object, which write_location() closes itself, so the
  // item has no origin to hold and ends plainly. A missing location gives null.
  report.write_location(item.location);
  out.key("reason");
  // The same text for each item, not something read from it.
  out.string("unreferenced");
  out.end();
}

void write_unused_item(Report& report, const analysis::unused_variables::UnusedVariableItem& item) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("name");
  out.string(item.name);
  out.key("level");
  out.integer(item.level);
  out.key("section");
  out.string(item.section);
  out.key("location");
  report.write_location(item.location);
  out.end();
}

void write_operation(Report& report, const analysis::kastrel::IOOperation& operation) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("category");
  out.string(operation.category);
  out.key("operation");
  out.string(operation.operation);
  out.key("direction");
  out.string(operation.direction);
  out.key("variables");
  out.begin_array();
  for (const std::string& variable : operation.variables)
    out.string(variable);
  out.end();
  out.key("target");
  report.write_text(operation.target);
  // Unlike the items above, an operation has "line" among its own members, so the origin is held
  // until the details are out and close() ends the object.
  const auto origin = report.line(operation.line);
  out.key("details");
  // The details are lent, and copied only if an object in them has an integer "line" that may need
  // mapping.
  report.write_borrowed(operation.details);
  report.close(origin);
}

void write_clone_group(Report& report, const analysis::redundancy::CloneGroup& group) {
  json::Writer& out = report.out;
  out.begin_object();
  out.key("clone_type");
  out.string(group.clone_type);
  out.key("statement_count");
  out.integer(group.statement_count);
  out.key("members");
  out.begin_array();
  // Each member has its own location, so the copies of a group can point into different files.
  for (const auto& member : group.members) {
    out.begin_object();
    out.key("name");
    out.string(member.name);
    out.key("location");
    report.write_location(member.location);
    out.end();
  }
  out.end();
  out.end();
}

void dead_code(Report& report, const ProgramInput& input) {
  // The reference belongs to the input and has to be used before release(). The count below is the
  // size of the list itself, so the two cannot disagree.
  const auto& result = input.dead_code();
  write_listing(report,
                {{"total_procedures", result.total_procedures},
                 {"dead_count", static_cast<std::int64_t>(result.dead_items.size())}},
                "dead_items", result.dead_items, write_dead_item);
}

void unused_variables(Report& report, const ProgramInput& input) {
  const auto& result = input.unused_variables();
  write_listing(report,
                {{"total_variables", result.total_variables},
                 {"unused_count", static_cast<std::int64_t>(result.unused_items.size())}},
                "unused_items", result.unused_items, write_unused_item);
}

// The clone groups with the redundancy summary (dead and unused counts and ratios).
void redundancy(Report& report, const ProgramInput& input) {
  // Made from the dead code and unused variable results, so asking for it makes those as well if
  // no one has yet.
  const auto& result = input.redundancy();
  json::Writer& out = report.out;
  out.begin_object();
  out.key("clone_groups");
  write_items(report, result.clone_groups, write_clone_group);
  out.key("summary");
  report.write(result.summary_to_dict());
  out.end();
}

void ims_dli(Report& report, const ProgramInput& input) {
  // The value is moved from its slot into write(), which takes it by value and maps it in place
  // without a copy. The section can therefore run once per input.
  report.write(input.take_ims());
}

void sql_host_variables(Report& report, const ProgramInput& input) {
  report.write(input.take_host_variables());
}

// The debt score with its grade, components and worst procedures.
void debt(Report& report, const ProgramInput& input) {
  report.write(input.debt().to_dict());
}

// The I/O operation log's summary and operations, written one operation at a time.
void io_log(Report& report, const ProgramInput& input) {
  // Made here on the writing thread, as no lane prepares it. The local owns the whole log and
  // frees it when the section returns.
  const auto log = input.take_io_log();
  json::Writer& out = report.out;
  out.begin_object();
  out.key("summary");
  report.write(log.summary_to_dict());
  out.key("operations");
  write_items(report, log.operations, write_operation);
  out.end();
}

void dynamic_calls(Report& report, const ProgramInput& input) {
  // Asking for these makes sure the CALL values have been worked out first, through call_values().
  report.write(input.take_dynamic_calls());
}

// Row order is key order in the report. A row that reads a shared analysis, such as flow() or
// dead_code(), must not come after the one keyed kLastSharedReader: write_program() releases them
// there, and asking for a freed one throws. Rows that use the take functions are not bound by
// this, as release() leaves their slots alone.
constexpr ProgramSection kProgramSections[] = {
    {"program_name", program_name},
    {"nested_in", nested_in},
    {"environment", environment},
    {"data_division", data_division},
    {"procedure_division", procedure_division},
    {"program_flow", program_flow},
    {"dead_code", dead_code},
    {"unused_variables", unused_variables},
    {"redundancy", redundancy},
    {"ims_dli", ims_dli},
    {"sql_host_variables", sql_host_variables},
    {"debt", debt},
    {"io_log", io_log},
    {"dynamic_calls", dynamic_calls},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ProgramSection> program_sections() {
  return kProgramSections;
}

}  // namespace analyze_report
