/*
 * Collects the names that a statement mentions into a hash set, so that later lookups can tell
 * whether a name is used. A statement's operands, data references and class-specific members pass
 * through Sink to insert_words, which cuts each text into words outside quotes and stores the hash
 * of each upper-cased word that holds a letter. NameSet keeps only 64-bit hashes in an
 * open-addressed table, never the names, so two names with equal hashes count as the same one.
 * Insertion and lookup must therefore hash in exactly the same way.
 */
#include "ostrevan/analysis/unused_variables/name_uses.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"
#include "ostrevan/models/sql_statements.hpp"
#include "ostrevan/models/statements.hpp"

namespace ostrevan::analysis::unused_variables {

namespace {

using namespace models;

// Byte classes: a word byte (letter, digit, hyphen, underscore or beyond ASCII) and, among
// them, a name byte (letter or beyond ASCII).
constexpr std::uint8_t kWordByte = 1;
constexpr std::uint8_t kNameByte = 2;

// Built at compile time, one entry per byte value. For example 'A' gets 3 (word and name), '7' and
// '-' get 1 (word only), and a space gets 0, which ends a word.
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
    const bool word = letter || (c >= '0' && c <= '9') || c == '-' || c == '_';
    classes[static_cast<std::size_t>(c)] =
        static_cast<std::uint8_t>((word ? kWordByte : 0) | (letter ? kNameByte : 0));
  }
  return classes;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
// index.
std::uint8_t class_of(char c) {
  return kByteClasses[static_cast<unsigned char>(c)];
}

// FNV-1a over the bytes, then a final mix so that the low bits used for the slot spread well.
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ULL;

std::uint64_t fnv_step(std::uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
}

// Zero marks a free slot in the table, so a hash that comes out as zero is replaced by 1.
std::uint64_t finish_hash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h == 0 ? 1 : h;
}

// The words of the texts handed to it go into one name set.
struct Sink {
  // Borrowed from the caller, which must keep the set alive while the sink is in use.
  NameSet& names;

  // The overloads let callers hand over a member whatever its type. An absent text, a null
  // condition or an empty list adds nothing.
  void operator()(std::string_view text) const { add_words(text, names); }
  void operator()(const std::string& text) const { add_words(text, names); }
  void operator()(const std::optional<std::string>& text) const {
    if (text) add_words(*text, names);
  }
  void operator()(const std::vector<std::string>& texts) const {
    for (const std::string& text : texts)
      add_words(text, names);
  }
  void operator()(const ConditionPtr& condition) const {
    if (condition) expression(*condition);
  }
  // The text and the listed data names may overlap; the set drops the repeats.
  void expression(const Expression& expression) const {
    add_words(expression.text(), names);
    (*this)(expression.referenced_data_names());
  }
  void selectors(const std::vector<WhenSelector>& selectors) const {
    for (const WhenSelector& selector : selectors) {
      (*this)(selector.value);
      (*this)(selector.start);
      (*this)(selector.end);
      (*this)(selector.text);
    }
  }
};

// SORT and MERGE keep their operands in members of the same names.
template <class SortOrMerge>
void add_sort_names(const SortOrMerge& statement, const Sink& add) {
  add(statement.file_name);
  for (const SortKey& key : statement.keys)
    add(key.field);
  add(statement.using_files);
  add(statement.giving_files);
}

// The names in the members of the statement classes that keep operands of their own; the
// classes are unrelated, so a statement is at most one of them.
void add_class_names(const ASTNode& node, const Sink& add) {
  // The result is the position of the node's class in this list, and the case numbers below depend
  // on it. Inserting a class anywhere but at the end shifts the later numbers, and the
  // static_casts would then treat nodes as the wrong class.
  switch (models::class_index<IfStatement, EvaluateStatement, PerformStatement, GoStatement,
                              SearchStatement, EntryStatement, CancelStatement, UseStatement,
                              MoveStatement, InitializeStatement, InspectStatement, StringStatement,
                              UnstringStatement, IOAcceptStatement, CallStatement, SortStatement,
                              MergeStatement, IOOpenStatement, IOUnlockStatement, AllocateStatement,
                              FreeStatement, ExecSQLStatement>(node)) {
    case 0: {
      const auto* s = static_cast<const IfStatement*>(&node);
      add(s->condition);
      break;
    }
    case 1: {
      const auto* s = static_cast<const EvaluateStatement*>(&node);
      for (const EvaluateSubject& subject : s->subjects)
        add(subject_text(subject));
      for (const WhenClause& clause : s->when_clauses)
        add.selectors(clause.selectors);
      break;
    }
    case 2: {
      const auto* s = static_cast<const PerformStatement*>(&node);
      // Operands such as this one may be a number or a name; a plain number like "5" has no
      // letter, so the word scan drops it.
      add(s->times);
      add(s->until_condition);
      for (const PerformVarying& varying : s->varying) {
        add(varying.variable);
        add(varying.from);
        add(varying.by);
        add(varying.until);
      }
      break;
    }
    case 3: {
      const auto* s = static_cast<const GoStatement*>(&node);
      add(s->depending_on_variable);
      break;
    }
    case 4: {
      const auto* s = static_cast<const SearchStatement*>(&node);
      add(s->table_name);
      add(s->varying_index);
      for (const SearchWhenClause& clause : s->when_clauses)
        add(clause.condition);
      break;
    }
    case 5: {
      const auto* s = static_cast<const EntryStatement*>(&node);
      add(s->using_parameters);
      break;
    }
    case 6: {
      const auto* s = static_cast<const CancelStatement*>(&node);
      add(s->program_names);
      break;
    }
    case 7: {
      const auto* s = static_cast<const UseStatement*>(&node);
      add(s->targets);
      break;
    }
    case 8: {
      const auto* s = static_cast<const MoveStatement*>(&node);
      add(s->source);
      add(s->targets);
      break;
    }
    case 9: {
      const auto* s = static_cast<const InitializeStatement*>(&node);
      add(s->targets);
      for (const InitializeReplacing& replacing : s->replacing_clauses)
        add(replacing.value);
      break;
    }
    case 10: {
      const auto* s = static_cast<const InspectStatement*>(&node);
      add(s->target);
      for (const InspectTallyingClause& clause : s->tallying_clauses) {
        add(clause.counter);
        add(clause.value);
        add(clause.before);
        add(clause.after);
      }
      for (const InspectReplacingClause& clause : s->replacing_clauses) {
        add(clause.from_value);
        add(clause.to_value);
        add(clause.before);
        add(clause.after);
      }
      add(s->converting_from);
      add(s->converting_to);
      break;
    }
    case 11: {
      const auto* s = static_cast<const StringStatement*>(&node);
      add(s->operands);
      add(s->delimiters);
      add(s->into_target);
      add(s->pointer_variable);
      break;
    }
    case 12: {
      const auto* s = static_cast<const UnstringStatement*>(&node);
      add(s->source);
      add(s->delimiters);
      for (const UnstringTarget& target : s->into_targets) {
        add(target.name);
        add(target.delimiter_in);
        add(target.count_in);
      }
      add(s->pointer_variable);
      add(s->tallying_variable);
      break;
    }
    case 13: {
      const auto* s = static_cast<const IOAcceptStatement*>(&node);
      add(s->target);
      break;
    }
    case 14: {
      const auto* s = static_cast<const CallStatement*>(&node);
      // Quoted text is skipped by the word scan, so a program named by a quoted literal adds
      // nothing, while an unquoted one counts as a name.
      add(s->called_program);
      for (const CallParameter& parameter : s->using_parameters)
        add(parameter.name);
      add(s->returning_parameter);
      add(s->giving_parameter);
      break;
    }
    case 15: {
      const auto* s = static_cast<const SortStatement*>(&node);
      add_sort_names(*s, add);
      break;
    }
    case 16: {
      const auto* s = static_cast<const MergeStatement*>(&node);
      add_sort_names(*s, add);
      break;
    }
    case 17: {
      const auto* s = static_cast<const IOOpenStatement*>(&node);
      add(s->file_names);
      break;
    }
    case 18: {
      const auto* s = static_cast<const IOUnlockStatement*>(&node);
      add(s->file_name);
      break;
    }
    case 19: {
      const auto* s = static_cast<const AllocateStatement*>(&node);
      add(s->size_expr);
      add(s->data_item);
      add(s->returning_target);
      break;
    }
    case 20: {
      const auto* s = static_cast<const FreeStatement*>(&node);
      add(s->pointer_names);
      break;
    }
    case 21: {
      const auto* s = static_cast<const ExecSQLStatement*>(&node);
      // The whole SQL text is scanned, so SQL keywords enter the set along with the names. A colon
      // is not a word byte, so ":WS-ID" yields WS-ID.
      add(s->sql_text);
      break;
    }
    // Other statements contribute only the operands and data references that add_statement_names
    // has already added.
    default:
      break;
  }
}

}  // namespace

// Expects text that is already upper-cased and hashes it unchanged; "abc" would not match a stored
// "ABC".
std::uint64_t NameSet::hash(std::string_view text) {
  return hash_upper_cased(text, false);
}

// Folding during hashing avoids building an upper-cased copy. With `fold` set, "ws-x" gives the
// same hash as "WS-X" does without it.
std::uint64_t NameSet::hash_upper_cased(std::string_view text, bool fold) {
  std::uint64_t h = kFnvStart;
  for (const char c : text)
    h = fnv_step(h, fold ? core::text::ascii_upper_char(c) : c);
  return finish_hash(h);
}

// The capacity starts at 64 and doubles, so it stays a power of two and `size - 1` works as a bit
// mask for the slot. The stored hashes are enough to place the entries again, and as they are
// distinct no duplicate check is needed.
void NameSet::grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint64_t h : old) {
    if (h == 0) continue;
    std::size_t slot = h & mask;
    while (slots_[slot] != 0)
      slot = (slot + 1) & mask;
    slots_[slot] = h;
  }
}

void NameSet::insert(std::string_view upper_name) {
  insert_hash(hash(upper_name));
}

void NameSet::insert_upper_cased(std::string_view name) {
  insert_hash(hash_upper_cased(name, true));
}

void NameSet::insert_hash(std::uint64_t h) {
  // Keeps the table at most half full, so that probing always meets a free slot and ends. With 64
  // slots, 32 entries fit; the next insertion gives 33 * 2 = 66 > 64 and doubles the table first.
  // An empty table gets its first slots here too.
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = h & mask;
  while (slots_[slot] != 0) {
    // Already present: the size stays as it is, so repeated names do not use up capacity.
    if (slots_[slot] == h) return;
    slot = (slot + 1) & mask;
  }
  slots_[slot] = h;
  ++size_;
}

bool NameSet::contains(std::string_view upper_name) const {
  return contains_hash(hash(upper_name));
}

bool NameSet::contains_upper_cased(std::string_view name) const {
  return contains_hash(hash_upper_cased(name, true));
}

bool NameSet::contains_hash(std::uint64_t h) const {
  // Without slots the mask would wrap around to the largest value and the probe would read outside
  // the vector.
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  // Follows the same linear probe as insert_hash. Nothing in this code removes single entries, so
  // the first free slot proves that the hash is absent.
  for (std::size_t slot = h & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (slots_[slot] == h) return true;
  }
  return false;
}

// Adds the words of a text, skipping quoted parts. For "MOVE 'A B' TO WS-X(3)" it stores MOVE, TO
// and WS-X: the quoted part is jumped over, the parentheses separate words, and 3 has no letter.
void NameSet::insert_words(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // Only the same kind of quote closes the literal, so an apostrophe between double quotes is
      // passed over. A doubled quote, as in 'IT''S', reads as two adjacent literals, and both are
      // skipped.
      const std::size_t close = text.find(c, i + 1);
      // An unclosed quote hides nothing: the words after it still count.
      i = close == std::string_view::npos ? i + 1 : close + 1;
      continue;
    }
    if ((class_of(c) & kWordByte) == 0) {
      ++i;
      continue;
    }
    // The word is hashed, upper-cased, as it is scanned: the same hash as insert_upper_cased.
    std::uint8_t seen = 0;
    std::uint64_t h = kFnvStart;
    for (std::uint8_t byte_class; i < n && ((byte_class = class_of(text[i])) & kWordByte); ++i) {
      seen |= byte_class;
      h = fnv_step(h, core::text::ascii_upper_char(text[i]));
    }
    // Words made only of digits, hyphens and underscores, such as "100" or a lone "-", are
    // dropped; one letter anywhere is enough to keep a word.
    if (seen & kNameByte) insert_hash(finish_hash(h));
  }
}

void add_words(std::string_view text, NameSet& names) {
  names.insert_words(text);
}

// Nodes that are not statements add nothing. Only the node's own members are read here, and names
// are added to whatever the set already holds, so one set can gather many statements.
void add_statement_names(const ASTNode& node, NameSet& names) {
  const auto* statement = models::node_cast<Statement>(&node);
  if (statement == nullptr) return;
  const Sink add{names};
  if (statement->operands) add(*statement->operands);
  add(statement->data_references);
  add_class_names(node, add);
}

}  // namespace ostrevan::analysis::unused_variables
