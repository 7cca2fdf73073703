#include "ostrevan/analysis/ylmaret.hpp"

#include <algorithm>
#include <utility>

#include "ostrevan/analysis/char_classes.hpp"
#include "ostrevan/analysis/figurative_constants.hpp"
#include "ostrevan/core/callprof.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/data_items.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/statements_calls.hpp"
#include "ostrevan/models/statements_data.hpp"

namespace ostrevan::analysis::ylmaret {
namespace {

using core::text::decode_utf8;
using core::text::strip;
using name_keys::entry_of;
using name_keys::upper_into;

// `text` without the characters of `removed` is non-empty and every code point passes `test`.
template <class Test>
bool all_of_rest(std::string_view text, std::u32string_view removed, Test test) {
  bool any = false;
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (std::all_of(text.begin(), text.end(), is_ascii)) {
    for (char byte : text) {
      const auto c = static_cast<char32_t>(byte);
      if (removed.find(c) != std::u32string_view::npos) continue;
      if (!test(c)) return false;
      any = true;
    }
    return any;
  }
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
  const auto sort = [&out](models::ASTNode& node) {
    switch (
        models::class_index<models::CobolDataItem, models::MoveStatement, models::CallStatement>(
            node)) {
      case 0:
        out.data_items.push_back(&node);
        break;
      case 1:
        out.moves.push_back(&node);
        break;
      case 2:
        out.calls.push_back(&node);
        break;
      default:
        break;
    }
  };
  sort(root);
  models::for_each_descendant(root, [&sort](const models::NodePtr& node) { sort(*node); });
  return out;
}

}  // namespace

void DynamicCallAnalyzer::analyze(models::ASTNode& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  _names.clear();
  // Each pass reads only nodes of one class, so each walks the list of that class.
  const NodesOfInterest nodes = nodes_of_interest(ast);
  _names.reserve(nodes.data_items.size() + nodes.moves.size());
  for (models::ASTNode* node : nodes.data_items)
    _collect_initial_values(static_cast<const models::CobolDataItem&>(*node));
  for (models::ASTNode* node : nodes.moves)
    _track_move_statements(static_cast<const models::MoveStatement&>(*node));
  for (models::ASTNode* node : nodes.calls)
    _populate_dynamic_calls(static_cast<models::CallStatement&>(*node));
}

std::vector<std::string> DynamicCallAnalyzer::get_variable_values(
    std::string_view variable_name) const {
  const auto found = _names.find(upper_into(_key, variable_name));
  if (found == _names.end()) return {};
  return {found->second.values.begin(), found->second.values.end()};
}

std::vector<std::string> DynamicCallAnalyzer::get_all_tracked_variables() const {
  std::vector<std::string> names;
  for (const auto& [name, facts] : _names) {
    if (!facts.values.empty()) names.push_back(name);
  }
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

void DynamicCallAnalyzer::_collect_initial_values(const models::CobolDataItem& item) {
  if (!item.value_clause || !item.name || item.name->empty()) return;
  const std::string_view name = upper_into(_key, *item.name);
  if (name.empty()) return;
  const std::string& text = *item.value_clause;
  std::optional<std::string> value = _extract_literal_value(text);
  if (!value) value = std::string(strip(text, "\"'"));
  entry_of(_names, name).values.insert(std::move(*value));
}

void DynamicCallAnalyzer::_track_move_statements(const models::MoveStatement& move) {
  if (!move.source || move.source->empty() || move.targets.empty()) return;
  if (const auto sender = _names.find(upper_into(_key, *move.source));
      sender != _names.end() && !sender->second.values.empty()) {
    // Entries of an unordered_map stay in place as it grows, and a target that is the sender
    // itself gains nothing: the sender's facts are read where they are.
    const std::string& sender_name = sender->first;
    const NameFacts& from = sender->second;
    for (const std::string& target : move.targets) {
      const std::string_view name = upper_into(_key, target);
      if (name == sender_name) continue;
      NameFacts& facts = entry_of(_names, name);
      facts.values.insert(from.values.begin(), from.values.end());
      if (from.incomplete) facts.incomplete = true;
    }
    return;
  }
  if (_is_definite_literal(*move.source)) {
    const std::optional<std::string> value = _extract_literal_value(*move.source);
    if (!value || value->empty()) return;
    for (const std::string& target : move.targets)
      entry_of(_names, upper_into(_key, target)).values.insert(*value);
    return;
  }
  for (const std::string& target : move.targets)
    entry_of(_names, upper_into(_key, target)).incomplete = true;
}

void DynamicCallAnalyzer::_populate_dynamic_calls(models::CallStatement& call) {
  if (!call.is_dynamic || !call.called_program || call.called_program->empty()) return;
  const auto found = _names.find(upper_into(_key, *call.called_program));
  if (found == _names.end()) return;
  const NameFacts& facts = found->second;
  if (!facts.values.empty()) call.set_possible_values({facts.values.begin(), facts.values.end()});
  if (facts.incomplete) call.set_metadata("possible_values_incomplete", true);
}

}  // namespace ostrevan::analysis::ylmaret
