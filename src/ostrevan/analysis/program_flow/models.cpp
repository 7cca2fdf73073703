/*
 * Names the edge types, counts statement types, turns the flow records into JSON and looks nodes
 * up by name. Records nest, so a node's dictionary is built from those of its decisions and a
 * branch node's from those of its arms, with null for an absent location. The JSON type keeps
 * insertion order, so the order in which members are written here is the order readers see.
 * FlowNodeMap pairs a vector in insertion order with an index of positions into it, and the two
 * must grow together.
 */
#include "ostrevan/analysis/program_flow/models.hpp"

#include "ostrevan/analysis/json_object.hpp"

namespace ostrevan::analysis::program_flow {

namespace {

// Indexed by the enumerator's value, so the order has to match FlowEdgeType. A name missing at the
// end would still compile and leave an empty text in its slot.
constexpr std::array<std::string_view, kFlowEdgeTypeCount> kNames = {
    "PERFORM",
    "PERFORM_THRU",
    "GOTO",
    "GOTO_DEPENDING",
    "FALL_THROUGH",
    "CALL",
    "CALL_DYNAMIC",
    "SORT_INPUT_PROCEDURE",
    "SORT_INPUT_PROCEDURE_THRU",
    "SORT_OUTPUT_PROCEDURE",
    "SORT_OUTPUT_PROCEDURE_THRU",
    "MERGE_OUTPUT_PROCEDURE",
    "MERGE_OUTPUT_PROCEDURE_THRU",
    "ALTER",
    "IF_BRANCH",
    "IF_THEN",
    "IF_ELSE",
    "EVALUATE_BRANCH",
    "EVALUATE_WHEN",
    "EVALUATE_WHEN_OTHER",
};

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

// The cast from index to enumerator holds because the enumerators count up from 0 without gaps; an
// explicit value that leaves a gap would break it.
const std::array<FlowEdgeType, kFlowEdgeTypeCount>& all_flow_edge_types() {
  static const std::array<FlowEdgeType, kFlowEdgeTypeCount> types = [] {
    std::array<FlowEdgeType, kFlowEdgeTypeCount> out{};
    for (std::size_t i = 0; i < kFlowEdgeTypeCount; ++i)
      out[i] = static_cast<FlowEdgeType>(i);
    return out;
  }();
  return types;
}

std::string_view to_string(FlowEdgeType type) {
  return kNames[static_cast<std::size_t>(type)];
}

// Searches linearly and appends a text it has not seen: MOVE, IF, MOVE leaves MOVE with 2, then IF
// with 1.
void StatementTypeCounts::add(std::string_view statement_type) {
  // Texts are short verbs: their length and first byte part most of them without a call.
  const std::size_t size = statement_type.size();
  for (auto& [text, count] : entries_) {
    // front() must not be called on an empty text, so size 0 is let through before it.
    if (text.size() == size && (size == 0 || text.front() == statement_type.front()) &&
        std::char_traits<char>::compare(text.data(), statement_type.data(), size) == 0) {
      ++count;
      return;
    }
  }
  if (entries_.empty()) entries_.reserve(8);
  entries_.emplace_back(std::string(statement_type), 1);
}

std::int64_t StatementTypeCounts::count(std::string_view statement_type) const {
  for (const auto& [text, count] : entries_) {
    if (text == statement_type) return count;
  }
  return 0;
}

Json StatementTypeCounts::to_dict() const {
  Json out = Json::object();
  for (const auto& [text, count] : entries_)
    out[text] = count;
  return out;
}

Json location_dict(const Location& location) {
  return location ? json_object("line", location->line, "column", location->column) : Json(nullptr);
}

Json Decision::to_dict() const {
  switch (kind) {
    case Kind::IF: {
      Json out =
          json_object("type", "IF", "location", location_dict(location), "has_else", has_else);
      // An IF without a condition has no "condition" member at all, unlike an absent table_name,
      // which is written as null.
      if (condition) append_member(out, "condition", *condition);
      return out;
    }
    case Kind::EVALUATE:
      return json_object("type", "EVALUATE", "location", location_dict(location), "subjects",
                         subjects, "when_count", when_count, "has_default", has_default);
    case Kind::SEARCH:
      // Leaves the switch for the return below it, so that every path ends in a return.
      break;
  }
  return json_object("type", "SEARCH", "location", location_dict(location), "table_name",
                     optional_text(table_name), "when_count", when_count, "has_at_end", has_at_end);
}

Json FlowNode::to_dict() const {
  Json decisions_json = Json::array();
  decisions_json.get_ref<Json::array_t&>().reserve(decisions.size());
  for (const Decision& decision : decisions)
    decisions_json.push_back(decision.to_dict());
  return Json{
      {"name", name},
      {"procedure_type", procedure_type},
      {"location", location_dict(location)},
      {"statement_count", statement_count},
      {"statement_types", statement_types.to_dict()},
      {"perform_count", perform_count},
      {"goto_count", goto_count},
      {"call_count", call_count},
      {"if_count", if_count},
      {"evaluate_count", evaluate_count},
      {"search_count", search_count},
      {"decisions", std::move(decisions_json)},
      {"has_return", has_return},
      {"has_stop_run", has_stop_run},
      {"has_goback", has_goback},
      {"has_exit_program", has_exit_program},
      {"has_exit_section", has_exit_section},
      {"has_exit_paragraph", has_exit_paragraph},
      {"has_exit_perform", has_exit_perform},
      {"exit_statement_kind", optional_text(exit_statement_kind)},
      {"exit_statement_location", location_dict(exit_statement_location)},
  };
}

Json FlowEdge::to_dict() const {
  return Json{
      {"source", source},
      {"target", target},
      {"edge_type", to_string(edge_type)},
      {"location", location_dict(location)},
      {"condition", optional_text(condition)},
      {"is_loop", is_loop},
      {"perform_type", optional_text(perform_type)},
      {"thru_target", optional_text(thru_target)},
      {"range_members", range_members},
  };
}

Json BranchArm::to_dict() const {
  return Json{
      {"arm_id", arm_id},   {"arm_type", arm_type},
      {"label", label},     {"statement_count", statement_count},
      {"summary", summary}, {"nested_call_targets", nested_call_targets},
  };
}

Json BranchNode::to_dict() const {
  Json arms_json = Json::array();
  for (const BranchArmPtr& arm : arms)
    arms_json.push_back(arm->to_dict());
  return Json{
      {"node_id", node_id},
      {"branch_type", branch_type},
      {"parent_proc", parent_proc},
      {"location", location_dict(location)},
      {"condition_text", condition_text},
      {"arms", std::move(arms_json)},
  };
}

// A find moves next_ past the node; a miss leaves it. With A, B, C stored, finding A sets it to 1,
// and B is then found without the index. It changes even in this const method, and so through
// contains, so threads sharing a map need a lock.
FlowNodePtr FlowNodeMap::get(const std::string& name) const {
  // Scans look nodes up mostly in insertion order: the node after the last one found comes first.
  if (next_ < nodes_.size() && nodes_[next_]->name == name) return nodes_[next_++];
  const auto position =
      index_.find(name, [this](std::size_t p) -> const std::string& { return nodes_[p]->name; });
  if (!position) return nullptr;
  next_ = *position + 1;
  return nodes_[*position];
}

void FlowNodeMap::reserve(std::size_t count) {
  nodes_.reserve(count);
  index_.reserve(count);
}

// The index takes the name first and decides on duplicates. nodes_.size() is the position the node
// will have once pushed, so the push has to follow directly, and on success alone. A stored node's
// name must not change afterwards, as lookups compare it.
bool FlowNodeMap::insert(FlowNodePtr node) {
  if (!node) return false;
  const bool inserted =
      index_
          .insert(node->name, nodes_.size(),
                  [this](std::size_t p) -> const std::string& { return nodes_[p]->name; })
          .second;
  if (inserted) nodes_.push_back(std::move(node));
  return inserted;
}

}  // namespace ostrevan::analysis::program_flow
