#include "ostrevan/analysis/ylmaret.hpp"

#include <algorithm>
#include <utility>

#include "ostrevan/analysis/char_classes.hpp"
#include "ostrevan/analysis/figurative_constants.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/models/statements_data.hpp"

namespace ostrevan::analysis::ylmaret {
namespace {

using core::text::decode_utf8;
using core::text::strip;
using core::text::upper;

// `text` without the characters of `removed` is non-empty and every code point passes `test`.
template <class Test>
bool all_of_rest(std::string_view text, std::u32string_view removed, Test test) {
  bool any = false;
  for (char32_t c : decode_utf8(text)) {
    if (removed.find(c) != std::u32string_view::npos) continue;
    if (!test(c)) return false;
    any = true;
  }
  return any;
}

bool is_number_text(std::string_view s) {
  return all_of_rest(s, U"-+.", char_classes::is_digit);
}

bool is_quoted(std::string_view s) {
  return s.size() >= 2 && s.front() == s.back() && (s.front() == '"' || s.front() == '\'');
}

std::optional<std::string_view> figurative_value(std::string_view s) {
  return figurative_constants::value_of(s);
}

// The data items, MOVE statements and CALL statements among the node and every node below it
// through `children`, each list in pre-order.
struct NodesOfInterest {
  std::vector<models::ASTNode*> data_items;
  std::vector<models::ASTNode*> moves;
  std::vector<models::ASTNode*> calls;
};

NodesOfInterest nodes_of_interest(models::ASTNode& root) {
  NodesOfInterest out;
  std::vector<models::ASTNode*> stack{&root};
  while (!stack.empty()) {
    models::ASTNode* node = stack.back();
    stack.pop_back();
    switch (
        models::class_index<models::CobolDataItem, models::MoveStatement, models::CallStatement>(
            *node)) {
      case 0:
        out.data_items.push_back(node);
        break;
      case 1:
        out.moves.push_back(node);
        break;
      case 2:
        out.calls.push_back(node);
        break;
      default:
        break;
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      if (*it) stack.push_back(it->get());
    }
  }
  return out;
}

}  // namespace

void DynamicCallAnalyzer::analyze(models::ASTNode& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  _variable_values.clear();
  _incomplete_variables.clear();
  // Each pass reads only nodes of one class, so each walks the list of that class.
  const NodesOfInterest nodes = nodes_of_interest(ast);
  for (models::ASTNode* node : nodes.data_items)
    _collect_initial_values(*node);
  for (models::ASTNode* node : nodes.moves)
    _track_move_statements(*node);
  for (models::ASTNode* node : nodes.calls)
    _populate_dynamic_calls(*node);
}

std::vector<std::string> DynamicCallAnalyzer::get_variable_values(
    std::string_view variable_name) const {
  const auto found = _variable_values.find(upper(variable_name));
  if (found == _variable_values.end()) return {};
  return {found->second.begin(), found->second.end()};
}

std::vector<std::string> DynamicCallAnalyzer::get_all_tracked_variables() const {
  std::vector<std::string> names;
  names.reserve(_variable_values.size());
  for (const auto& [name, values] : _variable_values)
    names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

bool DynamicCallAnalyzer::_is_definite_literal(std::optional<std::string_view> source) {
  if (!source || source->empty()) return false;
  const std::string_view s = strip(*source);
  return is_quoted(s) || is_number_text(s) || figurative_value(s).has_value();
}

std::optional<std::string> DynamicCallAnalyzer::_extract_literal_value(
    std::optional<std::string_view> source) {
  if (!source || source->empty()) return std::nullopt;
  const std::string_view s = strip(*source);
  if (s.size() == 1 && (s == "\"" || s == "'")) return std::string();
  if (is_quoted(s)) return std::string(s.substr(1, s.size() - 2));
  if (is_number_text(s)) return std::string(s);
  if (const auto value = figurative_value(s)) return std::string(*value);
  if (s.find('-') != std::string_view::npos || all_of_rest(s, U"-", char_classes::is_alnum)) {
    return std::string(s);
  }
  return std::nullopt;
}

void DynamicCallAnalyzer::_collect_initial_values(models::ASTNode& node) {
  const auto* item = models::node_cast<models::CobolDataItem>(&node);
  if (item == nullptr || !item->value_clause || !item->name || item->name->empty()) return;
  std::string name = upper(*item->name);
  if (name.empty()) return;
  const std::string& text = *item->value_clause;
  std::optional<std::string> value = _extract_literal_value(text);
  if (!value) value = std::string(strip(text, "\"'"));
  _variable_values[std::move(name)].insert(std::move(*value));
}

void DynamicCallAnalyzer::_track_move_statements(models::ASTNode& node) {
  const auto* move = models::node_cast<models::MoveStatement>(&node);
  if (move == nullptr || !move->source || move->source->empty() || move->targets.empty()) return;
  const std::string key = upper(*move->source);
  if (const auto sender = _variable_values.find(key); sender != _variable_values.end()) {
    // A copy: a target may be the sender itself, and inserting may rehash the map.
    const std::set<std::string> values = sender->second;
    const bool incomplete = _incomplete_variables.count(key) != 0;
    for (const std::string& target : move->targets) {
      std::string name = upper(target);
      _variable_values[name].insert(values.begin(), values.end());
      if (incomplete) _incomplete_variables.insert(std::move(name));
    }
    return;
  }
  if (_is_definite_literal(*move->source)) {
    const std::optional<std::string> value = _extract_literal_value(*move->source);
    if (!value || value->empty()) return;
    for (const std::string& target : move->targets)
      _variable_values[upper(target)].insert(*value);
    return;
  }
  for (const std::string& target : move->targets)
    _incomplete_variables.insert(upper(target));
}

void DynamicCallAnalyzer::_populate_dynamic_calls(models::ASTNode& node) {
  auto* call = models::node_cast<models::CallStatement>(&node);
  if (call == nullptr || !call->is_dynamic || !call->called_program ||
      call->called_program->empty()) {
    return;
  }
  const std::string key = upper(*call->called_program);
  if (const auto found = _variable_values.find(key); found != _variable_values.end()) {
    call->set_possible_values({found->second.begin(), found->second.end()});
  }
  if (_incomplete_variables.count(key) != 0) {
    call->set_metadata("possible_values_incomplete", true);
  }
}

}  // namespace ostrevan::analysis::ylmaret
