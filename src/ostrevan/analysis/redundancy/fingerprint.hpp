#pragma once

// Structural fingerprints of paragraphs, the keys on which clone groups are formed.
//
// A statement's fingerprint is one of five shapes (texts normalized in the fingerprinter's mode):
//   IF              ("IF", condition, (then...), (else...))
//   EVALUATE        ("EVALUATE", (subject...), (((selector...), (stmt...))...), (other...) | None)
//   SEARCH          ("SEARCH", ((condition | None, (stmt...))...), (at end...))
//   inline PERFORM  ("PERFORM_INLINE", perform_type, until text | "", (body...)); only with a
//                   non-empty body
//   anything else   (tag, (operand...)), a leaf; the tag is statement_type (absent stays absent)
//                   or, for a node that is no statement, its class name; the operands are
//                   `operands`, then the texts of leaf_operands.hpp
// A paragraph's fingerprint is the sequence of its statements' fingerprints. Statements nested in
// a leaf (handlers of CALL, AT END of READ, ...) neither enter nor count.
//
// In type-2 mode every identifier-shaped token outside quoted literals that is not a reserved
// word becomes "ID<n>", numbered per paragraph in the order of the descent: an IF's condition
// before its branches, an EVALUATE's subjects, then each WHEN's selectors and statements, then
// WHEN OTHER; a SEARCH's WHEN conditions and statements, then AT END; an inline PERFORM's body
// before its UNTIL condition.
//
// The value is held flat: one byte string that encodes the nested value injectively, so that
// hashing, comparing and releasing it never recurse however deeply the statements nest. The
// descent uses an explicit stack; a statement met again inside its own body is a ValueError.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/models/ast_base.hpp"
#include "ostrevan/models/program.hpp"
#include "ostrevan/models/statements_flow.hpp"

namespace ostrevan::analysis::redundancy::detail {

// The two patterns the normalization scans with (hand scanners implement them).
inline constexpr std::string_view QUOTED_TEXT_RE = R"('[^']*'|"[^"]*")";
inline constexpr std::string_view IDENTIFIER_TOKEN_RE = "[A-Za-z][A-Za-z0-9-]*";

// Upper-cased identifier token to its placeholder ("ID1", "ID2", ... in insertion order). A
// paragraph holds few names, so they sit in one buffer, searched in turn while there are few and
// through a hash index past that; clear() keeps the storage, so a map reused from paragraph to
// paragraph allocates nothing once it has grown.
class IdMap {
 public:
  // The placeholder of `key`, or null; valid until the next add().
  const std::string* find(std::string_view key) const;
  // Gives `key`, which must not be present, the next placeholder and returns it.
  const std::string& add(std::string_view key);
  // The placeholder of `key`; throws std::out_of_range when it has none.
  const std::string& at(std::string_view key) const;
  // Forgets every key; numbering starts again at "ID1".
  void clear();

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }

 private:
  static constexpr std::size_t kSearchedInTurn = 16;

  std::string_view key_at(std::size_t position) const {
    return std::string_view(keys_).substr(spans_[position].first, spans_[position].second);
  }
  void index(std::size_t position);

  // The keys one after another, and each one's offset and length in insertion order.
  std::string keys_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  // "ID1", "ID2", ...: as many as the largest map held, kept across clear().
  std::vector<std::string> placeholders_;
  // Positions in spans_ plus one (0: empty slot), by hash of the key; built past
  // kSearchedInTurn entries.
  std::vector<std::uint32_t> slots_;
};

// The text unchanged when it is absent or empty or type2 is false; otherwise every identifier
// token outside quoted runs replaced: reserved words kept as written, other tokens by their
// placeholder in `id_map`, new ones numbered on (entries added to `id_map`).
std::optional<std::string> _normalize_text(const std::optional<std::string>& text, bool type2,
                                           IdMap& id_map);

// "RANGE:start..end", "COND:text", or "type:value"; a missing value reads "None" (a Condition
// without text gives "COND:").
std::string _selector_text(const models::WhenSelector& selector);

// The expression's rendered text, the word itself, or "None" for a null expression.
std::string _subject_text(const models::EvaluateSubject& subject);

// Appends the text _selector_text and _subject_text return.
void append_selector_text(std::string& out, const models::WhenSelector& selector);
void append_subject_text(std::string& out, const models::EvaluateSubject& subject);

// Starts loading the first two cache lines of a node, where its class and its first members sit.
inline void prefetch_node(const models::ASTNode* node) {
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const char*>(node) + 64);
}

// A fingerprint value, immutable once built.
class Fingerprint {
 public:
  Fingerprint() = default;
  explicit Fingerprint(std::string encoded) : encoded_(std::move(encoded)) {}

  // The hash of an encoding, as hash() gives it.
  static std::size_t hash_of(std::string_view encoded) {
    return std::hash<std::string_view>()(encoded);
  }

  // The flat encoding: "T" length ":" bytes for a text, "N" for the absent value, "(" items ")"
  // for a sequence.
  const std::string& encoded() const { return encoded_; }
  std::size_t hash() const { return hash_of(encoded_); }

  // The value written like a tuple, for tests: ("MOVE", ("ID1", "ID2")); None for absent.
  std::string debug_string() const;

  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;

 private:
  std::string encoded_;
};

struct FingerprintHash {
  std::size_t operator()(const Fingerprint& fingerprint) const { return fingerprint.hash(); }
};

// The state of one paragraph's fingerprint computation; one instance serves one paragraph.
class Fingerprinter {
 public:
  explicit Fingerprinter(bool type2) : _type2(type2) {}

  // The fingerprint of the paragraph's statements; adds their leaves to leaf_count.
  Fingerprint fingerprint_paragraph(const models::CobolParagraph& para);

  // One statement's fingerprint, with the same numbering and counting as above.
  Fingerprint _fp(const models::ASTNode& stmt);

  // _normalize_text in this fingerprinter's mode and with its placeholder map.
  std::optional<std::string> _norm(const std::optional<std::string>& text);

  // Leaf statements fingerprinted so far.
  std::int64_t leaf_count = 0;

  const IdMap& id_map() const { return _id_map; }

 private:
  bool _type2;
  IdMap _id_map;
};

// The encoding of the paragraph's fingerprint as Fingerprinter(type2) gives it, without building
// a Fingerprint; adds the leaves to leaf_count. The view stays valid until the next fingerprint on
// the same thread.
std::string_view encode_paragraph(const models::CobolParagraph& para, bool type2,
                                  std::int64_t& leaf_count);

}  // namespace ostrevan::analysis::redundancy::detail
