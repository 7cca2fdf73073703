/*
 * Turns a statement tree into one flat byte string, so that two paragraphs can be compared by
 * comparing bytes. encode() resets a thread-local workspace and runs a descent that pops tasks
 * from an explicit stack, writes opening brackets and texts at once and queues nested bodies and
 * closing brackets. Leaves receive further operands through a callback from member_operands(), and
 * in type-2 mode texts pass through the quote-aware normalizer, which numbers identifiers in an
 * IdMap. The encoding sits in the shared workspace, so callers must copy it or finish with it
 * before the next descent on that thread. debug_string() parses the same format back into readable
 * tuples.
 */
#include "ostrevan/analysis/redundancy/fingerprint.hpp"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "ostrevan/analysis/redundancy/leaf_operands.hpp"
#include "ostrevan/analysis/unused_variables/reserved_words.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/text.hpp"
#include "ostrevan/models/node_class.hpp"

namespace ostrevan::analysis::redundancy::detail {

namespace {

// Plain range tests do not depend on the locale, and bytes outside ASCII count as neither letters
// nor token characters.
constexpr bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool is_token_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-';
}

// Appends `piece` (no quoted run inside) with its identifier tokens replaced.
void replace_identifiers(std::string& out, std::string_view piece, IdMap& id_map) {
  // COBOL words are at most 30 characters; a longer token is upper-cased on the heap.
  constexpr std::size_t kShortToken = 64;
  // Left uninitialized, since only the first token.size() bytes are written and read. A token of
  // exactly 64 characters still fits; 65 goes to long_key.
  char short_key[kShortToken];
  std::string long_key;
  std::size_t i = 0;
  while (i < piece.size()) {
    std::size_t start = i;
    // Copies everything before the next letter unchanged. Digits and hyphens continue a token but
    // cannot start one: "12AB-C" gives "12" as it stands and then the token "AB-C".
    while (i < piece.size() && !is_ascii_letter(piece[i]))
      ++i;
    out.append(piece.substr(start, i - start));
    // Without this exit, a piece ending in a non-letter would go on with an empty token, which
    // would then be looked up as a name.
    if (i == piece.size()) break;
    start = i;
    while (i < piece.size() && is_token_char(piece[i]))
      ++i;
    const std::string_view token = piece.substr(start, i - start);
    char* key_bytes = short_key;
    if (token.size() > kShortToken) {
      long_key.resize(token.size());
      key_bytes = long_key.data();
    }
    for (std::size_t k = 0; k < token.size(); ++k)
      key_bytes[k] = core::text::ascii_upper_char(token[k]);
    const std::string_view key(key_bytes, token.size());
    // The tests use the upper-cased key, so "ws-a" and "WS-A" share one placeholder. A reserved
    // word is copied from the token instead and keeps the case it was written in.
    if (unused_variables::is_non_identifier_word(key)) {
      out.append(token);
    } else if (const std::string* found = id_map.find(key)) {
      out.append(*found);
    } else {
      // Reached only after find() returned null, which meets add()'s condition that the key is not
      // present yet. The returned reference is consumed before another add() can invalidate it.
      out.append(id_map.add(key));
    }
  }
}

// Appends the type-2 form of `text`: quoted runs as they stand, identifiers replaced elsewhere.
// A quote without a closing partner opens no run; once one quote character has none, no later
// one of that character has either, so each text is scanned once.
void normalize_into(std::string& out, std::string_view text, IdMap& id_map) {
  // One flag per quote character, because a lone apostrophe says nothing about double quotes. The
  // first failed search clears the flag, which avoids rescanning the rest of the text for later
  // quotes of that kind.
  bool closable_single = true;
  bool closable_double = true;
  std::size_t piece_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    bool* closable = c == '\'' ? &closable_single : c == '"' ? &closable_double : nullptr;
    if (closable == nullptr || !*closable) {
      ++i;
      continue;
    }
    // The search looks only for the character that opened the run, so the other quote inside it is
    // plain content. A doubled quote needs no special case: 'IT''S' is read as the adjacent runs
    // 'IT' and 'S' and comes out unchanged.
    const std::size_t close = text.find(c, i + 1);
    if (close == std::string_view::npos) {
      *closable = false;
      // piece_start stays where it is, so the unmatched quote remains in the current piece and is
      // copied there as an ordinary non-letter, while names after it are still replaced.
      ++i;
      continue;
    }
    replace_identifiers(out, text.substr(piece_start, i - piece_start), id_map);
    out.append(text.substr(i, close + 1 - i));
    i = close + 1;
    piece_start = i;
  }
  // Handles the tail after the last run, or the whole text if there was none. When a run ends the
  // text, piece_start equals its size and substr() gives an empty piece.
  replace_identifiers(out, text.substr(piece_start), id_map);
}

// One pending step of the descent. Bodies are pushed in reverse so that they pop in order.
enum class TaskKind {
  close,          // ")"
  close_perform,  // "]"
  absent,         // the absent value
  list,           // a StatementList; null gives the empty sequence
  statement,      // one statement node
  evaluate_when,  // a WhenClause: (selectors, statements)
  search_when,    // a SearchWhenClause: (condition, statements)
  until,          // an inline PERFORM's UNTIL text, after its body
  leave,          // the statement's descent is done
};

// `item` is a borrowed pointer whose real type is fixed by `kind`; step() casts it back
// accordingly, so the kind and the pointer pushed together must agree.
struct Task {
  TaskKind kind;
  const void* item = nullptr;
};

// The compound statements being descended, outermost first. Statements are left in the reverse
// order of entering, so the path is a stack; a shallow one is searched in turn, a deep one also
// through a hash set, so that the test stays cheap at any depth and allocates nothing in the
// usual case.
class DescentPath {
 public:
  // False when `node` is on the path already.
  bool push(const models::ASTNode* node) {
    if (contains(node)) return false;
    path_.push_back(node);
    // The set is filled with the entire path when the 33rd node arrives and then gains one node
    // per push. The invariant is that deep_ mirrors path_ above 32 entries and is empty otherwise,
    // which contains() relies on to choose its search.
    if (path_.size() == kSearchedInTurn + 1) {
      deep_.insert(path_.begin(), path_.end());
    } else if (path_.size() > kSearchedInTurn + 1) {
      deep_.insert(node);
    }
    return true;
  }

  void pop() {
    // The size is tested before the removal. Going from 33 entries to 32 empties the set, since
    // from there on the vector is searched again and a later 33rd push refills the set.
    if (path_.size() > kSearchedInTurn) {
      deep_.erase(path_.back());
      if (path_.size() == kSearchedInTurn + 1) deep_.clear();
    }
    path_.pop_back();
  }

  void clear() {
    path_.clear();
    if (!deep_.empty()) deep_.clear();
  }

 private:
  static constexpr std::size_t kSearchedInTurn = 32;

  bool contains(const models::ASTNode* node) const {
    if (path_.size() > kSearchedInTurn) return deep_.contains(node);
    for (const models::ASTNode* entered : path_) {
      if (entered == node) return true;
    }
    return false;
  }

  std::vector<const models::ASTNode*> path_;
  std::unordered_set<const models::ASTNode*> deep_;
};

// The buffers of the descents on one thread, kept between paragraphs.
struct Workspace {
  std::vector<Task> work;
  // The encoding being written; a Fingerprint takes a copy of its final size.
  std::string encoded;
  // Holds a normalized text until its length is known, because the encoding writes the length in
  // front of the bytes.
  std::string scratch;
  // Holds selector, subject and leaf operand texts joined from pieces. It must stay separate from
  // `scratch`, since normalized() reads from this buffer while it fills the other.
  std::string composed;
  DescentPath on_path;
  // The placeholders of encode_paragraph's paragraph.
  IdMap id_map;

  // Empty again, also after a descent that ended in an error.
  void reset() {
    // After an error, `work` and `on_path` still hold pointers into the failed tree, which the
    // next descent would otherwise follow. id_map is not touched here because the descent may be
    // using a Fingerprinter's map instead; encode_paragraph clears it itself.
    work.clear();
    encoded.clear();
    on_path.clear();
  }
};

// One set of buffers per thread needs no locking, but it allows only one descent at a time on a
// thread: starting a second from within the first would reset the buffers in use.
Workspace& workspace() {
  thread_local Workspace buffers;
  return buffers;
}

// A null condition becomes an empty view, which normalized() writes as "T0:", the same bytes as a
// condition with empty text.
std::string_view condition_text(const models::Expression* condition) {
  return condition ? std::string_view(condition->text()) : std::string_view();
}

// The explicit-stack descent of one fingerprint. An inline PERFORM is written "[" tag
// perform_type body until "]": its body is normalized before its UNTIL text, and the fixed order
// keeps the encoding injective; debug_string() shows the elements in tuple order.
class Descent : private OperandSink {
 public:
  Descent(Workspace& buffers, bool type2, IdMap& id_map, std::int64_t& leaf_count)
      : type2_(type2),
        out_(buffers.encoded),
        id_map_(id_map),
        leaf_count_(leaf_count),
        work_(buffers.work),
        scratch_(buffers.scratch),
        composed_(buffers.composed),
        on_path_(buffers.on_path) {}

  void run(Task first) {
    work_.push_back(first);
    while (!work_.empty()) {
      // The task is copied out before step() runs, because step() pushes onto the same vector and
      // may move its storage.
      const Task task = work_.back();
      work_.pop_back();
      step(task);
    }
  }

 private:
  // The stack is last in, first out, so what must be written last is pushed first: a closing
  // bracket goes on before the contents it follows.
  void step(const Task& task) {
    switch (task.kind) {
      case TaskKind::close:
        raw(')');
        return;
      case TaskKind::close_perform:
        raw(']');
        return;
      case TaskKind::absent:
        raw('N');
        return;
      case TaskKind::list:
        open_list(static_cast<const models::StatementList*>(task.item));
        return;
      case TaskKind::statement:
        statement(static_cast<const models::ASTNode*>(task.item));
        return;
      case TaskKind::evaluate_when: {
        const auto& clause = *static_cast<const models::WhenClause*>(task.item);
        // Opens the clause and its selector list together. Selectors hold no statements, so they
        // are written on the spot and only the body is queued; a clause with an empty body and one
        // selector text X gives "((X)())", X standing for the encoded text.
        raw("((");
        for (const auto& selector : clause.selectors) {
          composed_.clear();
          append_selector_text(composed_, selector);
          normalized(composed_);
        }
        raw(')');
        push(TaskKind::close);
        push(TaskKind::list, &clause.statements);
        return;
      }
      case TaskKind::search_when: {
        const auto& clause = *static_cast<const models::SearchWhenClause*>(task.item);
        raw('(');
        if (clause.condition)
          normalized(*clause.condition);
        else
          raw('N');
        push(TaskKind::close);
        push(TaskKind::list, &clause.statements);
        return;
      }
      case TaskKind::until: {
        const auto& perform = *static_cast<const models::PerformStatement*>(task.item);
        if (perform.until_condition && !perform.until_condition->empty())
          normalized(condition_text(perform.until_condition.get()));
        else
          text("");
        return;
      }
      case TaskKind::leave:
        // The task's item is not needed: whatever was entered above this statement has been left
        // by now, so it is the top of the path.
        on_path_.pop();
        return;
    }
  }

  void push(TaskKind kind, const void* item = nullptr) { work_.push_back(Task{kind, item}); }

  // For statements A, B, C the stack receives the close, C, B, A, so A is written first and the
  // bracket last. A null list still yields "()", keeping the number of elements in the enclosing
  // sequence fixed.
  void open_list(const models::StatementList* statements) {
    raw('(');
    push(TaskKind::close);
    if (statements == nullptr) return;
    for (auto it = statements->rbegin(); it != statements->rend(); ++it) {
      // Null entries are skipped without a trace, so a list with one encodes like the same list
      // without it.
      if (!*it) continue;
      prefetch_node(it->get());
      push(TaskKind::statement, it->get());
    }
  }

  // Compound statements call enter() before pushing their parts, which places the leave task
  // beneath them. An IF with condition A and empty branches gives "(T2:IFT1:A()())" in type-1
  // mode: tag, condition, then-list, else-list.
  void statement(const models::ASTNode* node) {
    const Shape shape = shape_of(*node);
    if (shape == Shape::if_statement) {
      const auto* if_stmt = static_cast<const models::IfStatement*>(node);
      enter(*node);
      raw('(');
      text("IF");
      normalized(condition_text(if_stmt->condition.get()));
      push(TaskKind::close);
      push(TaskKind::list, &if_stmt->else_statements);
      push(TaskKind::list, &if_stmt->then_statements);
      return;
    }
    if (shape == Shape::evaluate) {
      const auto* evaluate = static_cast<const models::EvaluateStatement*>(node);
      enter(*node);
      raw('(');
      text("EVALUATE");
      raw('(');
      for (const auto& subject : evaluate->subjects) {
        composed_.clear();
        append_subject_text(composed_, subject);
        normalized(composed_);
      }
      // Ends the subject list and opens the WHEN list. From here the pushes run backwards: the
      // outer close, the WHEN OTHER part, the close of the WHEN list, then the clauses from last
      // to first.
      raw(")(");
      push(TaskKind::close);
      // A missing WHEN OTHER is written "N" and an empty one "()", so the two give different
      // fingerprints.
      if (evaluate->default_when)
        push(TaskKind::list, &evaluate->default_when->statements);
      else
        push(TaskKind::absent);
      push(TaskKind::close);
      for (auto it = evaluate->when_clauses.rbegin(); it != evaluate->when_clauses.rend(); ++it)
        push(TaskKind::evaluate_when, &*it);
      return;
    }
    if (shape == Shape::search) {
      const auto* search = static_cast<const models::SearchStatement*>(node);
      enter(*node);
      raw('(');
      text("SEARCH");
      raw('(');
      push(TaskKind::close);
      // Unlike EVALUATE's default, a missing AT END becomes a null list and encodes as "()", just
      // like an empty one.
      push(TaskKind::list, search->at_end_clause ? &*search->at_end_clause : nullptr);
      push(TaskKind::close);
      for (auto it = search->when_clauses.rbegin(); it != search->when_clauses.rend(); ++it)
        push(TaskKind::search_when, &*it);
      return;
    }
    const auto* perform =
        shape == Shape::perform ? static_cast<const models::PerformStatement*>(node) : nullptr;
    // A PERFORM without inline statements falls through to leaf(), where it is counted and does
    // not enter the path.
    if (perform != nullptr && !perform->inline_statements.empty()) {
      enter(*node);
      raw('[');
      text("PERFORM_INLINE");
      optional_text(perform->perform_type);
      push(TaskKind::close_perform);
      // Pushed before the body so that it pops after it. Identifiers are numbered in the order
      // they are written, so swapping these two pushes would change the placeholders as well as
      // the layout.
      push(TaskKind::until, perform);
      push(TaskKind::list, &perform->inline_statements);
      return;
    }
    leaf(*node, shape);
  }

  // With the tag MOVE and operands A and B, a type-1 leaf reads "(T4:MOVE(T1:AT1:B))". An absent
  // operand list and an empty one both leave the inner brackets to member_operands().
  void leaf(const models::ASTNode& node, Shape shape) {
    ++leaf_count_;
    raw('(');
    const models::Statement* stmt = node.as_statement();
    if (stmt != nullptr)
      optional_text(stmt->statement_type);
    else
      text(node.class_name());
    raw('(');
    if (stmt != nullptr && stmt->operands) {
      for (const std::string& operand : *stmt->operands)
        normalized(operand);
    }
    // Calls back into operator() below for each text it finds. composed_ is lent as its joining
    // buffer, which works because normalized() writes only to scratch_ and out_.
    if (stmt != nullptr) member_operands(*stmt, shape, composed_, *this);
    raw("))");
  }

  // A member operand of the leaf being written.
  void operator()(std::string_view operand) override { normalized(operand); }

  // Marks a compound statement as being descended; queues the mark's removal below its parts.
  void enter(const models::ASTNode& node) {
    // Only a node that is still open counts as a cycle. A node shared by two sibling bodies
    // passes, since its leave task has removed it before the second visit.
    if (!on_path_.push(&node)) {
      const std::string line =
          node.location ? std::to_string(node.location->line) : std::string("unknown");
      throw core::exceptions::ValueError("cyclic statement tree at line " + line + ": the " +
                                         std::string(node.class_name()) +
                                         " holds itself in its own body");
    }
    push(TaskKind::leave, &node);
  }

  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view bytes) { out_.append(bytes); }

  // The length prefix makes escaping unnecessary: brackets, colons or a "T" inside the value are
  // skipped by count when the encoding is read. `value` must not point into out_, whose storage
  // the resize may move.
  void text(std::string_view value) {
    // Large enough for "T", the 20 digits of the largest 64-bit size and the colon. to_chars is
    // given one byte less than the array so that room for the colon remains.
    char header[24];
    header[0] = 'T';
    char* end = header + 1;
    if (value.size() < 10)
      *end++ = static_cast<char>('0' + value.size());
    else
      end = std::to_chars(end, std::end(header) - 1, value.size()).ptr;
    *end++ = ':';
    // One size check and two copies instead of two appends.
    const std::size_t start = out_.size();
    const auto header_size = static_cast<std::size_t>(end - header);
    out_.resize(start + header_size + value.size());
    char* at = out_.data() + start;
    std::memcpy(at, header, header_size);
    // An empty view may carry a null data pointer, as condition_text() returns for a null
    // condition, and memcpy must not be given null even for zero bytes.
    if (!value.empty()) std::memcpy(at + header_size, value.data(), value.size());
  }

  void optional_text(const std::optional<std::string>& value) {
    if (value)
      text(*value);
    else
      raw('N');
  }

  // A text in the fingerprinter's mode; texts are never absent here.
  void normalized(std::string_view value) {
    if (!type2_ || value.empty()) {
      text(value);
      return;
    }
    scratch_.clear();
    normalize_into(scratch_, value, id_map_);
    text(scratch_);
  }

  bool type2_;
  std::string& out_;
  IdMap& id_map_;
  std::int64_t& leaf_count_;
  std::vector<Task>& work_;
  std::string& scratch_;
  std::string& composed_;
  DescentPath& on_path_;
};

// The encoding of one fingerprint, in the workspace until the next descent on this thread.
std::string_view encode(Workspace& buffers, Task first, bool type2, IdMap& id_map,
                        std::int64_t& leaf_count) {
  // The placeholder map is left as it is, so numbering continues over several calls that pass the
  // same map, and leaf_count is added to, not restarted.
  buffers.reset();
  Descent(buffers, type2, id_map, leaf_count).run(first);
  return buffers.encoded;
}

}  // namespace

namespace {
// Shared by find() and index(), which must agree on the hash or stored keys could not be found
// again.
std::size_t key_hash(std::string_view key) {
  return std::hash<std::string_view>()(key);
}
}  // namespace

const std::string* IdMap::find(std::string_view key) const {
  if (slots_.empty()) {
    for (std::size_t position = 0; position < spans_.size(); ++position) {
      if (key_at(position) == key) return &placeholders_[position];
    }
    return nullptr;
  }
  // The table size is a power of two, 64 doubled as needed, so the mask replaces a modulo. Probing
  // steps to the next slot and ends at an empty one, which exists because add() keeps at least
  // half the table free.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = key_hash(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t position = slots_[slot] - 1;
    if (key_at(position) == key) return &placeholders_[position];
  }
  return nullptr;
}

const std::string& IdMap::add(std::string_view key) {
  // The offset is recorded before the key is appended, while keys_.size() is still where the key
  // will start. Offsets stay valid when the buffer moves; pointers would not.
  spans_.emplace_back(keys_.size(), key.size());
  keys_.append(key);
  // Entry n of placeholders_ holds "ID" followed by n + 1 whatever the key, so names left from
  // before a clear() are reused and a new one is built only beyond the largest count so far.
  if (placeholders_.size() < spans_.size())
    placeholders_.push_back("ID" + std::to_string(spans_.size()));
  // Keeps the table at most half full: with 64 slots the 33rd key doubles it to 128. Slots depend
  // on the mask, so the old positions are hashed in again together with the new one.
  if (!slots_.empty() && spans_.size() * 2 > slots_.size()) {
    slots_.assign(slots_.size() * 2, 0);
    for (std::size_t position = 0; position < spans_.size(); ++position)
      index(position);
  } else if (!slots_.empty()) {
    index(spans_.size() - 1);
  } else if (spans_.size() > kSearchedInTurn) {
    slots_.assign(64, 0);
    for (std::size_t position = 0; position < spans_.size(); ++position)
      index(position);
  }
  return placeholders_[spans_.size() - 1];
}

const std::string& IdMap::at(std::string_view key) const {
  if (const std::string* found = find(key)) return *found;
  throw std::out_of_range("no placeholder for " + std::string(key));
}

// placeholders_ is left alone on purpose, as its names depend only on position. Emptying slots_
// also switches find() back to the search in turn.
void IdMap::clear() {
  keys_.clear();
  spans_.clear();
  slots_.clear();
}

// Needs a built table with a free slot, or the probe would not end. It does not look for an equal
// key, so calling it twice for one position would store it twice.
void IdMap::index(std::size_t position) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = key_hash(key_at(position)) & mask;
  while (slots_[slot] != 0)
    slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(position + 1);
}

std::optional<std::string> _normalize_text(const std::optional<std::string>& text, bool type2,
                                           IdMap& id_map) {
  if (!text || text->empty() || !type2) return text;
  std::string out;
  out.reserve(text->size());
  normalize_into(out, *text, id_map);
  return out;
}

// The descent normalizes the composed text as a whole, so in type-2 mode the prefix is scanned for
// identifier tokens too. A Range from 1 to 5 reads "RANGE:1..5".
void append_selector_text(std::string& out, const models::WhenSelector& selector) {
  const auto value_text = [&out](const std::optional<std::string>& value) {
    out.append(value ? std::string_view(*value) : std::string_view("None"));
  };
  if (selector.type == "Range") {
    out.append("RANGE:");
    value_text(selector.start);
    out.append("..");
    value_text(selector.end);
  } else if (selector.type == "Condition") {
    out.append("COND:");
    if (selector.text) out.append(*selector.text);
  } else {
    out.append(selector.type);
    out.push_back(':');
    value_text(selector.value);
  }
}

void append_subject_text(std::string& out, const models::EvaluateSubject& subject) {
  if (const auto* expression = std::get_if<models::ExpressionPtr>(&subject)) {
    out.append(*expression ? std::string_view((*expression)->text()) : std::string_view("None"));
    return;
  }
  out.append(std::get<std::string>(subject));
}

std::string _selector_text(const models::WhenSelector& selector) {
  std::string out;
  append_selector_text(out, selector);
  return out;
}

std::string _subject_text(const models::EvaluateSubject& subject) {
  std::string out;
  append_subject_text(out, subject);
  return out;
}

// Works in two passes, both with explicit stacks so that deep nesting cannot exhaust the call
// stack: the first parses the bytes into a table of nodes linked by index, the second writes that
// table out.
std::string Fingerprint::debug_string() const {
  struct Node {
    char kind;  // 'T', 'N' or '('
    std::string_view text;
    std::vector<std::size_t> items;
  };
  std::vector<Node> nodes;
  // Indexes of the sequences not yet closed, innermost last. Indexes are used instead of pointers
  // because nodes grows during the parse.
  std::vector<std::size_t> open;
  std::vector<std::size_t> perform_tuples;
  const std::string_view encoded = encoded_;
  std::size_t i = 0;
  while (i < encoded.size()) {
    const char c = encoded[i];
    if (c == ')' || c == ']') {
      if (!open.empty()) open.pop_back();
      ++i;
      continue;
    }
    Node node{c == '[' ? '(' : c, {}, {}};
    if (c == 'T') {
      const std::size_t colon = encoded.find(':', i);
      const std::size_t length = std::stoul(std::string(encoded.substr(i + 1, colon - i - 1)));
      node.text = encoded.substr(colon + 1, length);
      // Jumps over the text by its length, so a bracket inside it is not taken for structure. For
      // "T4:MOVE" the colon is 2 bytes after the T and reading resumes 7 bytes after it.
      i = colon + 1 + length;
    } else {
      ++i;
    }
    const std::size_t index = nodes.size();
    if (!open.empty()) nodes[open.back()].items.push_back(index);
    nodes.push_back(std::move(node));
    if (c == '(' || c == '[') open.push_back(index);
    if (c == '[') perform_tuples.push_back(index);
  }
  // An inline PERFORM is stored with its body before its UNTIL text.
  for (std::size_t index : perform_tuples) {
    auto& items = nodes[index].items;
    // The stored order is tag, perform_type, body, UNTIL text; the swap exchanges the last two. It
    // waits until parsing is over because the items are incomplete before that.
    if (items.size() == 4) std::swap(items[2], items[3]);
  }
  std::string out;
  struct Frame {
    std::size_t node;
    std::size_t next;
  };
  std::vector<Frame> frames;
  const auto write = [&](std::size_t index) {
    const Node& node = nodes[index];
    if (node.kind == 'N') {
      out.append("None");
    } else if (node.kind == 'T') {
      out.push_back('"');
      for (char c : node.text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
      }
      out.push_back('"');
    } else {
      out.push_back('(');
      frames.push_back(Frame{index, 0});
    }
  };
  if (nodes.empty()) return out;
  write(0);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const auto& items = nodes[frame.node].items;
    if (frame.next < items.size()) {
      if (frame.next > 0) out.append(", ");
      // The child is read and `next` advanced before write(), because write() may push a frame and
      // so invalidate the reference `frame`.
      const std::size_t child = items[frame.next++];
      write(child);
      continue;
    }
    // A sequence of one gets a trailing comma, as in a Python tuple: ("X",).
    if (items.size() == 1) out.push_back(',');
    out.push_back(')');
    frames.pop_back();
  }
  return out;
}

Fingerprint Fingerprinter::fingerprint_paragraph(const models::CobolParagraph& para) {
  return Fingerprint(std::string(
      encode(workspace(), Task{TaskKind::list, &para.statements}, _type2, _id_map, leaf_count)));
}

Fingerprint Fingerprinter::_fp(const models::ASTNode& stmt) {
  // Uses the same map as earlier calls on this instance, so a name seen in one statement keeps its
  // placeholder in the next.
  return Fingerprint(std::string(
      encode(workspace(), Task{TaskKind::statement, &stmt}, _type2, _id_map, leaf_count)));
}

std::optional<std::string> Fingerprinter::_norm(const std::optional<std::string>& text) {
  return _normalize_text(text, _type2, _id_map);
}

std::string_view encode_paragraph(const models::CobolParagraph& para, bool type2,
                                  std::int64_t& leaf_count) {
  Workspace& buffers = workspace();
  // Numbering must restart for each paragraph, and the workspace reset does not cover this map.
  // Without the clear, equal paragraphs could get different placeholders depending on what came
  // before them.
  buffers.id_map.clear();
  return encode(buffers, Task{TaskKind::list, &para.statements}, type2, buffers.id_map, leaf_count);
}

}  // namespace ostrevan::analysis::redundancy::detail
