/*
 * Works out which literal program names can reach the identifier of a dynamic CALL and writes them
 * into the CALL nodes. One walk sorts the nodes into data items, MOVEs and CALLs; the passes then
 * run in that order, because a MOVE copies what its sender holds at that moment and a CALL needs
 * the finished table. The passes share _names, keyed by upper-cased name, which the query methods
 * read until the next analyze empties it. A name that receives an untraceable value is marked
 * incomplete, and later MOVEs pass the mark on.
 */
#include "ostrevan/analysis/ylmaret.hpp"

#include <algorithm>
#include <utility>

#include "ostrevan/analysis/char_classes.hpp"
#include "ostrevan/analysis/figurative_constants.hpp"
#include "ostrevan/analysis/name_keys.hpp"
#include "ostrevan/analysis/node_walk.hpp"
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
using name_keys::upper_into;

// `text` without the characters of `removed` is non-empty and every code point passes `test`.
template <class Test>
bool all_of_rest(std::string_view text, std::u32string_view removed, Test test) {
  // Stays false when every character was removed, so a text of signs alone such as "-." is no
  // number.
  bool any = false;
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // In ASCII text each byte is a whole code point, so this path gives the same answer as the one
  // below without decoding.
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

}  // namespace

void DynamicCallAnalyzer::analyze(models::ASTNode& ast) {
  OSTREVAN_PROFILE_FUNCTION();
  _names = {};
  // One walk lists the nodes of each pass; each pass then reads its nodes' members with the
  // memory of the nodes ahead asked for, as the members lie past the start that the walk read.
  std::vector<const models::CobolDataItem*> items;
  std::vector<const models::MoveStatement*> moves;
  std::vector<models::CallStatement*> calls;
  const auto sort = [&](models::ASTNode& node) {
    // The case numbers follow the order of the template arguments, so the two must change
    // together.
    switch (
        models::class_index<models::CobolDataItem, models::MoveStatement, models::CallStatement>(
            node)) {
      case 0:
        items.push_back(&static_cast<const models::CobolDataItem&>(node));
        break;
      case 1:
        moves.push_back(&static_cast<const models::MoveStatement&>(node));
        break;
      case 2:
        calls.push_back(&static_cast<models::CallStatement&>(node));
        break;
      default:
        break;
    }
  };
  // The root is sorted on its own, since the walk hands over only what lies below it.
  sort(ast);
  models::for_each_descendant(ast, [&sort](const models::NodePtr& node) { sort(*node); });
  node_walk::for_each_item_then_move(
      items, moves, [this](const models::CobolDataItem& item) { _collect_initial_values(item); },
      [this](const models::MoveStatement& move) { _track_move_statements(move); });
  node_walk::for_each_fetched(
      calls,
      [](const models::CallStatement& call) { node_walk::fetch_ahead(&call.called_program); },
      [this](models::CallStatement& call) { _populate_dynamic_calls(call); });
}

std::vector<std::string> DynamicCallAnalyzer::get_variable_values(
    std::string_view variable_name) const {
  const NameFacts* found = _names.find(upper_into(_key, variable_name));
  if (found == nullptr) return {};
  return {found->values.begin(), found->values.end()};
}

std::vector<std::string> DynamicCallAnalyzer::get_all_tracked_variables() const {
  std::vector<std::string> names;
  for (const auto& [name, facts] : _names) {
    // A name known only as incomplete holds no value and is left out.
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

// Tests run from strict to loose. ZERO must meet the figurative test before the last one, which
// would echo it as a word. That last test also echoes a data name such as PGM-A, so a caller that
// must tell literals from names asks _is_definite_literal first, as _track_move_statements does.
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
  // Text that no rule accepts is still kept, less the quote marks at its ends: an unclosed "AB C
  // becomes AB C.
  if (!value) value = std::string(strip(text, "\"'"));
  _names[name].values.insert(std::move(*value));
}

void DynamicCallAnalyzer::_track_move_statements(const models::MoveStatement& move) {
  if (!move.source || move.source->empty() || move.targets.empty()) return;
  // The sender needs a buffer of its own, as _key is overwritten for each target while sender_name
  // is still in use.
  const std::string_view sender_name = upper_into(_sender_key, *move.source);
  if (const NameFacts* sender = _names.find(sender_name);
      sender != nullptr && !sender->values.empty()) {
    // A target that is the sender itself gains nothing.
    for (const std::string& target : move.targets) {
      const std::string_view name = upper_into(_key, target);
      if (name == sender_name) continue;
      const std::size_t known = _names.size();
      NameFacts& facts = _names[name];
      // Adding the target may have moved the sender's entry.
      if (_names.size() != known) sender = _names.find(sender_name);
      facts.values.insert(sender->values.begin(), sender->values.end());
      if (sender->incomplete) facts.incomplete = true;
    }
    return;
  }
  if (_is_definite_literal(*move.source)) {
    const std::optional<std::string> value = _extract_literal_value(*move.source);
    // An empty literal adds no value and does not mark the targets incomplete either.
    if (!value || value->empty()) return;
    for (const std::string& target : move.targets)
      _names[upper_into(_key, target)].values.insert(*value);
    return;
  }
  // The source is neither a literal nor a name with values, so what it delivers is unknown. The
  // targets keep the values they have and only gain the mark.
  for (const std::string& target : move.targets)
    _names[upper_into(_key, target)].incomplete = true;
}

void DynamicCallAnalyzer::_populate_dynamic_calls(models::CallStatement& call) {
  if (!call.is_dynamic || !call.called_program || call.called_program->empty()) return;
  const NameFacts* found = _names.find(upper_into(_key, *call.called_program));
  if (found == nullptr) return;
  const NameFacts& facts = *found;
  // With VALUE 'PGMB' and a MOVE of 'PGMA' to the same name, the CALL gets PGMA and PGMB, in the
  // order of the set. Without values only the mark below can be written.
  if (!facts.values.empty()) call.set_possible_values({facts.values.begin(), facts.values.end()});
  if (facts.incomplete) call.set_metadata("possible_values_incomplete", true);
}

}  // namespace ostrevan::analysis::ylmaret
