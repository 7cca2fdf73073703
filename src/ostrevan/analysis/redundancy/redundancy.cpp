#include "ostrevan/analysis/redundancy/redundancy.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/analysis/redundancy/fingerprint.hpp"
#include "ostrevan/analysis/redundancy/name_set.hpp"
#include "ostrevan/core/numeric.hpp"
#include "ostrevan/core/parallel.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::analysis::redundancy {

namespace {

using Json = nlohmann::ordered_json;

double ratio(std::size_t count, std::int64_t total) {
  if (total == 0) return 0.0;
  return static_cast<double>(count) / static_cast<double>(total);
}

// Distinct fingerprints, with ids handed out densely in the order they are first met. Open
// addressing by hash, each slot holding 32 bits of its fingerprint's hash beside the id, so that
// a probe reads an entry only when the hashes may agree, and growing reads no entry at all. An
// entry keeps a paragraph that has its fingerprint rather than the bytes: they are written, by
// encoding that paragraph again, only once another paragraph's fingerprint agrees in hash and
// length, so that the many fingerprints met once cost no memory beyond their entry and slot.
class EncodingTable {
 public:
  // Sized for `expected` fingerprints; it grows past them.
  EncodingTable(std::size_t expected, bool type2)
      : type2_(type2), slots_(std::max<std::size_t>(16, std::bit_ceil(expected * 2))) {
    entries_.reserve(expected);
  }

  // The id of `paragraph`'s fingerprint, whose encoding is `encoded` (in the fingerprint
  // workspace, which this may overwrite).
  std::uint32_t intern(std::string_view encoded, const models::CobolParagraph& paragraph) {
    return intern(encoded, detail::Fingerprint::hash_of(encoded), paragraph);
  }

  // As above, with the encoding's hash already computed.
  std::uint32_t intern(std::string_view encoded, std::size_t hash,
                       const models::CobolParagraph& paragraph) {
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    const auto short_hash = static_cast<std::uint32_t>(hash);
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = short_hash & mask;
    bool held = false;
    for (; slots_[slot].id_plus_one != 0; slot = (slot + 1) & mask) {
      if (slots_[slot].hash != short_hash) continue;
      const std::uint32_t id = slots_[slot].id_plus_one - 1;
      Entry& candidate = entries_[id];
      if (candidate.hash != hash || candidate.length != encoded.size()) continue;
      if (!candidate.written) {
        if (!held) {
          held_.assign(encoded);
          encoded = held_;
          held = true;
        }
        write(candidate);
      }
      if (candidate.bytes == encoded) return id;
    }
    entries_.push_back(Entry{hash, encoded.size(), &paragraph, {}, false});
    slots_[slot] = Slot{short_hash, static_cast<std::uint32_t>(entries_.size())};
    return static_cast<std::uint32_t>(entries_.size() - 1);
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::size_t hash;
    std::size_t length;
    const models::CobolParagraph* paragraph;
    std::string_view bytes;
    bool written;
  };
  struct Slot {
    std::uint32_t hash = 0;
    // 0 marks an empty slot.
    std::uint32_t id_plus_one = 0;
  };
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

  void write(Entry& entry) {
    std::int64_t leaves = 0;
    const std::string_view encoded = detail::encode_paragraph(*entry.paragraph, type2_, leaves);
    if (encoded.size() > block_free_) {
      const std::size_t size = std::max(kBlockBytes, encoded.size());
      blocks_.push_back(std::make_unique<char[]>(size));
      block_next_ = blocks_.back().get();
      block_free_ = size;
    }
    std::copy(encoded.begin(), encoded.end(), block_next_);
    entry.bytes = std::string_view(block_next_, encoded.size());
    entry.written = true;
    block_next_ += encoded.size();
    block_free_ -= encoded.size();
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& kept : old) {
      if (kept.id_plus_one == 0) continue;
      std::size_t slot = kept.hash & mask;
      while (slots_[slot].id_plus_one != 0)
        slot = (slot + 1) & mask;
      slots_[slot] = kept;
    }
  }

  bool type2_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  // The encoding being interned, once writing an entry would overwrite the workspace.
  std::string held_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_next_ = nullptr;
  std::size_t block_free_ = 0;
};

// A paragraph that takes part in clone detection: where its upper-cased name sits among the
// names, its location, and the ids of its two fingerprints.
struct Fingerprinted {
  std::size_t name_offset;
  std::uint32_t name_length;
  std::uint32_t verbatim;
  std::uint32_t renamed;
  std::optional<core::SourceLocation> location;
};

// Appends `text` upper-cased as core::text::upper does it.
void append_upper(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (static_cast<unsigned char>(out[i]) >= 0x80) {
      out.resize(start);
      out.append(core::text::upper(text));
      return;
    }
    out[i] = core::text::ascii_upper_char(out[i]);
  }
}

// Starts loading what fingerprinting paragraphs[index] reads first, in three steps ahead of the
// walk: the paragraph node, then its statement array, then its first statements. A walk over a
// tree larger than the caches thus waits for several paragraphs at once instead of one after
// another.
void prefetch_ahead(const std::vector<const models::CobolParagraph*>& paragraphs,
                    std::size_t index) {
  constexpr std::size_t kNodeAhead = 8;
  constexpr std::size_t kListAhead = 4;
  constexpr std::size_t kStatementsAhead = 2;
  constexpr std::size_t kStatementsPrefetched = 8;
  if (index + kNodeAhead < paragraphs.size() && paragraphs[index + kNodeAhead] != nullptr)
    detail::prefetch_node(paragraphs[index + kNodeAhead]);
  if (index + kListAhead < paragraphs.size() && paragraphs[index + kListAhead] != nullptr)
    __builtin_prefetch(paragraphs[index + kListAhead]->statements.data());
  if (index + kStatementsAhead < paragraphs.size() &&
      paragraphs[index + kStatementsAhead] != nullptr) {
    const models::StatementList& statements = paragraphs[index + kStatementsAhead]->statements;
    const std::size_t count = std::min(statements.size(), kStatementsPrefetched);
    for (std::size_t i = 0; i < count; ++i) {
      if (statements[i]) detail::prefetch_node(statements[i].get());
    }
  }
}

bool takes_part(const models::CobolParagraph* paragraph) {
  return paragraph != nullptr && !paragraph->paragraph_name.empty();
}

// The fingerprints of a run of paragraphs, written by one worker into buffers of its own with
// the paragraphs' upper-cased names and locations. A renamed fingerprint is written only for a
// paragraph whose verbatim one is new within the run; one the merge needs but finds missing (its
// encoding failed, or the verbatim fingerprint only looked new) is computed by the merge, in
// paragraph order.
struct EncodedRun {
  struct Paragraph {
    std::size_t verbatim_offset = 0;
    std::size_t verbatim_length = 0;
    std::size_t verbatim_hash = 0;
    std::size_t renamed_offset = 0;
    std::size_t renamed_length = 0;
    std::size_t renamed_hash = 0;
    std::size_t name_offset = 0;
    std::size_t name_length = 0;
    std::int64_t leaf_count = 0;
    bool has_renamed = false;
    std::optional<core::SourceLocation> location;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::string bytes;
  std::string names;
  // One per paragraph of the run; leaf_count 0 for one that takes no part.
  std::vector<Paragraph> paragraphs;
  // The verbatim fingerprints met in the run: position in `paragraphs` plus one, by hash.
  std::vector<std::uint32_t> seen;
  // What encoding paragraphs[failed_at] raised; later paragraphs are not encoded.
  std::exception_ptr failure;
  std::size_t failed_at = kNone;

  std::string_view view(std::size_t offset, std::size_t length) const {
    return std::string_view(bytes).substr(offset, length);
  }

  // Never raises: a failure is kept for the merge.
  void encode(const std::vector<const models::CobolParagraph*>& candidates, std::size_t begin,
              std::size_t end) noexcept {
    bytes.clear();
    names.clear();
    failure = nullptr;
    failed_at = kNone;
    std::size_t index = begin;
    try {
      paragraphs.assign(end - begin, Paragraph{});
      seen.assign(std::bit_ceil((end - begin) * 2), 0);
      for (; index < end; ++index) {
        prefetch_ahead(candidates, index);
        if (takes_part(candidates[index])) encode_one(*candidates[index], index - begin);
      }
    } catch (...) {
      failure = std::current_exception();
      failed_at = index - begin;
    }
  }

 private:
  void encode_one(const models::CobolParagraph& paragraph, std::size_t position) {
    Paragraph& out = paragraphs[position];
    const std::string_view encoded =
        detail::encode_paragraph(paragraph, /*type2=*/false, out.leaf_count);
    if (out.leaf_count == 0) return;
    out.verbatim_offset = bytes.size();
    out.verbatim_length = encoded.size();
    out.verbatim_hash = detail::Fingerprint::hash_of(encoded);
    bytes.append(encoded);
    out.name_offset = names.size();
    append_upper(names, paragraph.paragraph_name);
    out.name_length = names.size() - out.name_offset;
    out.location = paragraph.location;
    if (!first_in_run(position)) return;
    try {
      std::int64_t leaves = 0;
      const std::string_view renamed = detail::encode_paragraph(paragraph, /*type2=*/true, leaves);
      out.renamed_offset = bytes.size();
      out.renamed_length = renamed.size();
      out.renamed_hash = detail::Fingerprint::hash_of(renamed);
      bytes.append(renamed);
      out.has_renamed = true;
    } catch (...) {
      // Left to the merge, which raises it in paragraph order if the paragraph needs it.
    }
  }

  // True when no earlier paragraph of the run has the same verbatim fingerprint.
  bool first_in_run(std::size_t position) {
    const Paragraph& entry = paragraphs[position];
    const std::string_view encoded = view(entry.verbatim_offset, entry.verbatim_length);
    const std::size_t mask = seen.size() - 1;
    for (std::size_t slot = entry.verbatim_hash & mask;; slot = (slot + 1) & mask) {
      if (seen[slot] == 0) {
        seen[slot] = static_cast<std::uint32_t>(position + 1);
        return true;
      }
      const Paragraph& other = paragraphs[seen[slot] - 1];
      if (other.verbatim_hash == entry.verbatim_hash &&
          view(other.verbatim_offset, other.verbatim_length) == encoded)
        return false;
    }
  }
};

// Both fingerprints of every named paragraph holding a leaf statement. Equal verbatim
// fingerprints have equal renamed ones (the placeholders depend on the texts alone), so the
// renamed fingerprint is computed only for a paragraph whose verbatim one is new, right after it,
// while the paragraph is still in the cache. Names and locations are copied out while the
// paragraph is read, so that grouping reads them from one dense buffer rather than from the tree.
//
// With several workers the paragraphs are encoded in runs, a wave of runs at a time, and the
// runs of each wave are interned in paragraph order by one task while the next wave is encoded:
// ids, groups and the first error raised are those of the one-thread pass.
struct Fingerprints {
  std::vector<Fingerprinted> paragraphs;
  std::string names;
  // The leaf statements of a paragraph of each verbatim id.
  std::vector<std::int64_t> leaf_counts;
  EncodingTable verbatim;
  EncodingTable renamed;
  // The renamed id of each verbatim id.
  std::vector<std::uint32_t> renamed_of;

  Fingerprints(const std::vector<const models::CobolParagraph*>& candidates,
               const FingerprintThreads& threads)
      : verbatim(candidates.size(), /*type2=*/false), renamed(0, /*type2=*/true) {
    paragraphs.reserve(candidates.size());
    const unsigned workers = core::worker_count(threads.workers);
    if (workers > 1 && candidates.size() >= threads.min_paragraphs) {
      encode_in_waves(candidates, workers, std::max<std::size_t>(1, threads.chunk));
      return;
    }
    for (std::size_t index = 0; index < candidates.size(); ++index) {
      prefetch_ahead(candidates, index);
      const models::CobolParagraph* paragraph = candidates[index];
      if (!takes_part(paragraph)) continue;
      std::int64_t leaf_count = 0;
      const std::string_view encoded =
          detail::encode_paragraph(*paragraph, /*type2=*/false, leaf_count);
      if (leaf_count == 0) continue;
      const std::uint32_t exact = verbatim.intern(encoded, *paragraph);
      if (exact == renamed_of.size()) {
        std::int64_t leaves = 0;
        add_verbatim_id(renamed.intern(detail::encode_paragraph(*paragraph, /*type2=*/true, leaves),
                                       *paragraph),
                        leaf_count);
      }
      const std::size_t name_offset = names.size();
      append_upper(names, paragraph->paragraph_name);
      add(name_offset, exact, paragraph->location);
    }
  }

  std::string_view name_of(const Fingerprinted& entry) const {
    return std::string_view(names).substr(entry.name_offset, entry.name_length);
  }

 private:
  void add_verbatim_id(std::uint32_t renamed_id, std::int64_t leaf_count) {
    renamed_of.push_back(renamed_id);
    leaf_counts.push_back(leaf_count);
  }

  // Records a paragraph of verbatim id `exact` whose name was appended from `name_offset` on.
  void add(std::size_t name_offset, std::uint32_t exact,
           const std::optional<core::SourceLocation>& location) {
    paragraphs.push_back(Fingerprinted{name_offset,
                                       static_cast<std::uint32_t>(names.size() - name_offset),
                                       exact, renamed_of[exact], location});
  }

  struct Wave {
    std::vector<EncodedRun> runs;
    std::size_t start = 0;
    std::size_t run_count = 0;
  };

  void encode_in_waves(const std::vector<const models::CobolParagraph*>& candidates,
                       unsigned workers, std::size_t run_length) {
    // Enough runs per wave to keep every worker busy while the runs differ in cost.
    std::array<Wave, 2> waves;
    for (Wave& wave : waves)
      wave.runs.resize(static_cast<std::size_t>(workers) * 4);
    const std::size_t wave_length = waves[0].runs.size() * run_length;
    Wave* encoded = nullptr;
    Wave* next = &waves[0];
    for (std::size_t start = 0; start < candidates.size(); start += wave_length) {
      const std::size_t end = std::min(candidates.size(), start + wave_length);
      next->start = start;
      next->run_count = (end - start + run_length - 1) / run_length;
      // Task 0 merges the wave encoded last, if any; the others encode this one's runs.
      const std::size_t merging = encoded != nullptr ? 1 : 0;
      core::run_parallel(next->run_count + merging, workers, [&](std::size_t task) {
        if (task < merging) {
          merge(*encoded, candidates, run_length);
          return;
        }
        const std::size_t run = task - merging;
        const std::size_t begin = start + run * run_length;
        next->runs[run].encode(candidates, begin, std::min(end, begin + run_length));
      });
      encoded = next;
      next = next == &waves[0] ? &waves[1] : &waves[0];
    }
    if (encoded != nullptr) merge(*encoded, candidates, run_length);
  }

  void merge(const Wave& wave, const std::vector<const models::CobolParagraph*>& candidates,
             std::size_t run_length) {
    for (std::size_t index = 0; index < wave.run_count; ++index)
      merge(wave.runs[index], candidates, wave.start + index * run_length);
  }

  void merge(const EncodedRun& run, const std::vector<const models::CobolParagraph*>& candidates,
             std::size_t begin) {
    for (std::size_t position = 0; position < run.paragraphs.size(); ++position) {
      if (position == run.failed_at) std::rethrow_exception(run.failure);
      const EncodedRun::Paragraph& entry = run.paragraphs[position];
      if (entry.leaf_count == 0) continue;
      const models::CobolParagraph& paragraph = *candidates[begin + position];
      const std::uint32_t exact = verbatim.intern(
          run.view(entry.verbatim_offset, entry.verbatim_length), entry.verbatim_hash, paragraph);
      if (exact == renamed_of.size()) {
        std::uint32_t renamed_id = 0;
        if (entry.has_renamed) {
          renamed_id = renamed.intern(run.view(entry.renamed_offset, entry.renamed_length),
                                      entry.renamed_hash, paragraph);
        } else {
          std::int64_t leaves = 0;
          renamed_id = renamed.intern(detail::encode_paragraph(paragraph, /*type2=*/true, leaves),
                                      paragraph);
        }
        add_verbatim_id(renamed_id, entry.leaf_count);
      }
      const std::size_t name_offset = names.size();
      names.append(run.names, entry.name_offset, entry.name_length);
      add(name_offset, exact, entry.location);
    }
  }
};

// Which paragraphs a pass groups, and how many of them have each fingerprint id.
struct Pass {
  const Fingerprints& fingerprints;
  bool type2;
  // Paragraphs the pass leaves out (none when null).
  const std::vector<bool>* withheld = nullptr;
  std::vector<std::uint32_t> member_counts = {};

  Pass(const Fingerprints& fingerprints_, bool type2_, const std::vector<bool>* withheld_ = nullptr)
      : fingerprints(fingerprints_),
        type2(type2_),
        withheld(withheld_),
        member_counts((type2 ? fingerprints.renamed : fingerprints.verbatim).size(), 0) {
    for (std::size_t index = 0; index < fingerprints.paragraphs.size(); ++index) {
      if (taking_part(index)) ++member_counts[id_of(fingerprints.paragraphs[index])];
    }
  }

  std::uint32_t id_of(const Fingerprinted& entry) const {
    return type2 ? entry.renamed : entry.verbatim;
  }
  bool taking_part(std::size_t index) const { return withheld == nullptr || !(*withheld)[index]; }
  // The members of the group `entry`'s fingerprint forms in this pass.
  std::uint32_t group_size(const Fingerprinted& entry) const { return member_counts[id_of(entry)]; }

  // The groups of _group_by_fingerprint that have at least `min_members` members and
  // `min_statements` leaves; the others are never built, nor sorted.
  std::vector<CloneGroup> groups(std::size_t min_members, std::int64_t min_statements) const {
    constexpr std::uint32_t unassigned = static_cast<std::uint32_t>(-1);
    std::vector<std::uint32_t> group_of(member_counts.size(), unassigned);
    std::vector<CloneGroup> out;
    for (std::size_t index = 0; index < fingerprints.paragraphs.size(); ++index) {
      if (!taking_part(index)) continue;
      const Fingerprinted& entry = fingerprints.paragraphs[index];
      const std::uint32_t id = id_of(entry);
      const std::int64_t statement_count = fingerprints.leaf_counts[entry.verbatim];
      if (member_counts[id] < min_members || statement_count < min_statements) continue;
      if (group_of[id] == unassigned) {
        group_of[id] = static_cast<std::uint32_t>(out.size());
        out.push_back(CloneGroup{type2 ? "TYPE_2" : "TYPE_1", statement_count, {}});
        out.back().members.reserve(member_counts[id]);
      }
      out[group_of[id]].members.push_back(
          CloneMember{std::string(fingerprints.name_of(entry)), entry.location});
    }
    std::stable_sort(out.begin(), out.end(), [](const CloneGroup& a, const CloneGroup& b) {
      if (a.members.size() != b.members.size()) return a.members.size() > b.members.size();
      return a.members.front().name < b.members.front().name;
    });
    return out;
  }
};

// The paragraphs the type-2 pass leaves out: those whose name a member of a type-1 group of two
// or more bears, whatever the group's size; empty when there are none.
std::vector<bool> withheld_from_type2(const Pass& type1) {
  const Fingerprints& fingerprints = type1.fingerprints;
  NameSet exact_members;
  for (const Fingerprinted& entry : fingerprints.paragraphs) {
    if (type1.group_size(entry) >= 2) exact_members.insert(fingerprints.name_of(entry));
  }
  if (exact_members.empty()) return {};
  std::vector<bool> withheld;
  withheld.reserve(fingerprints.paragraphs.size());
  for (const Fingerprinted& entry : fingerprints.paragraphs) {
    withheld.push_back(type1.group_size(entry) >= 2 ||
                       exact_members.contains(fingerprints.name_of(entry)));
  }
  return withheld;
}

// Calls `add` with the paragraph list of every section in section order, then with the
// division's top-level one.
template <class Add>
void each_paragraph_list(const models::CobolDivision& proc_division, Add add) {
  for (const models::SectionPtr& section : proc_division.sections()) {
    if (section) add(section->paragraphs);
  }
  add(proc_division.paragraphs);
}

std::vector<const models::CobolParagraph*> paragraph_nodes(
    const models::CobolDivision& proc_division) {
  std::vector<const models::CobolParagraph*> paragraphs;
  each_paragraph_list(proc_division, [&paragraphs](const std::vector<models::ParagraphPtr>& list) {
    for (const models::ParagraphPtr& paragraph : list)
      paragraphs.push_back(paragraph.get());
  });
  return paragraphs;
}

// The report over results the caller no longer needs: their items move into it.
RedundancyReport report_of(const models::CobolProgram& ast, dead_code::DeadCodeResult&& dead,
                           unused_variables::UnusedVariableResult&& unused,
                           int min_clone_statements) {
  RedundancyReport report;
  report.program_name = ast.program_name;
  report.dead_items = std::move(dead.dead_items);
  report.total_procedures = dead.total_procedures;
  report.unused_items = std::move(unused.unused_items);
  report.total_variables = unused.total_variables;
  if (ast.procedure_division) {
    report.clone_groups =
        RedundancyAnalyzer::_find_clone_groups(*ast.procedure_division, min_clone_statements);
  }
  return report;
}

template <class Item>
Json dict_list(const std::vector<Item>& items) {
  Json out = Json::array();
  for (const Item& item : items)
    out.push_back(item.to_dict());
  return out;
}

}  // namespace

// Built member by member: an initializer list would copy every nested value once more.
Json CloneMember::to_dict() const {
  Json out = Json::object();
  out["name"] = name;
  out["location"] = location ? location->to_dict() : Json(nullptr);
  return out;
}

Json CloneGroup::to_dict() const {
  Json out = Json::object();
  out["clone_type"] = clone_type;
  out["statement_count"] = statement_count;
  out["members"] = dict_list(members);
  return out;
}

double RedundancyReport::dead_ratio() const {
  return ratio(dead_items.size(), total_procedures);
}

double RedundancyReport::unused_ratio() const {
  return ratio(unused_items.size(), total_variables);
}

std::int64_t RedundancyReport::cloned_statement_count() const {
  std::int64_t total = 0;
  for (const CloneGroup& group : clone_groups)
    total += group.statement_count * static_cast<std::int64_t>(group.members.size());
  return total;
}

Json RedundancyReport::to_dict() const {
  Json out = Json::object();
  out["program_name"] = program_name ? Json(*program_name) : Json(nullptr);
  out["dead_code"] = dict_list(dead_items);
  out["unused_variables"] = dict_list(unused_items);
  out["clone_groups"] = dict_list(clone_groups);
  out["summary"] = summary_to_dict();
  return out;
}

Json RedundancyReport::summary_to_dict() const {
  return Json{
      {"total_procedures", total_procedures},
      {"dead_procedure_count", static_cast<std::int64_t>(dead_items.size())},
      {"dead_ratio", core::numeric::py_round(dead_ratio(), 4)},
      {"total_variables", total_variables},
      {"unused_variable_count", static_cast<std::int64_t>(unused_items.size())},
      {"unused_ratio", core::numeric::py_round(unused_ratio(), 4)},
      {"clone_group_count", static_cast<std::int64_t>(clone_groups.size())},
      {"cloned_statement_count", cloned_statement_count()},
  };
}

RedundancyReport RedundancyAnalyzer::analyze(const models::CobolProgram& ast,
                                             int min_clone_statements) const {
  return report_of(ast, dead_code::DeadCodeAnalyzer().analyze(ast),
                   unused_variables::UnusedVariableAnalyzer().analyze(ast), min_clone_statements);
}

RedundancyReport RedundancyAnalyzer::analyze(const models::CobolProgram& ast,
                                             const program_flow::ProgramFlowReport& flow_report,
                                             int min_clone_statements) const {
  return report_of(ast, dead_code::DeadCodeAnalyzer().analyze(ast, &flow_report),
                   unused_variables::UnusedVariableAnalyzer().analyze(ast), min_clone_statements);
}

RedundancyReport RedundancyAnalyzer::analyze(const models::CobolProgram& ast,
                                             const dead_code::DeadCodeResult& dead,
                                             const unused_variables::UnusedVariableResult& unused,
                                             int min_clone_statements) const {
  return report_of(ast, dead_code::DeadCodeResult(dead),
                   unused_variables::UnusedVariableResult(unused), min_clone_statements);
}

std::vector<models::ParagraphPtr> RedundancyAnalyzer::_collect_paragraphs(
    const models::CobolDivision& proc_division) {
  std::vector<models::ParagraphPtr> paragraphs;
  each_paragraph_list(proc_division, [&paragraphs](const std::vector<models::ParagraphPtr>& list) {
    paragraphs.insert(paragraphs.end(), list.begin(), list.end());
  });
  return paragraphs;
}

std::vector<CloneGroup> RedundancyAnalyzer::_find_clone_groups(
    const models::CobolDivision& proc_division, int min_clone_statements,
    const FingerprintThreads& threads) {
  const Fingerprints fingerprints(paragraph_nodes(proc_division), threads);
  // Groups of one are never reported and withhold nothing, so they are not built.
  const Pass type1(fingerprints, /*type2=*/false);
  std::vector<CloneGroup> reported = type1.groups(2, min_clone_statements);
  const std::vector<bool> withheld = withheld_from_type2(type1);
  std::vector<CloneGroup> type2 =
      Pass(fingerprints, /*type2=*/true, withheld.empty() ? nullptr : &withheld)
          .groups(2, min_clone_statements);
  reported.insert(reported.end(), std::make_move_iterator(type2.begin()),
                  std::make_move_iterator(type2.end()));
  return reported;
}

std::vector<CloneGroup> RedundancyAnalyzer::_group_by_fingerprint(
    const std::vector<models::ParagraphPtr>& paragraphs, bool type2) {
  std::vector<const models::CobolParagraph*> candidates;
  candidates.reserve(paragraphs.size());
  for (const models::ParagraphPtr& paragraph : paragraphs)
    candidates.push_back(paragraph.get());
  const Fingerprints fingerprints(candidates, FingerprintThreads{});
  return Pass(fingerprints, type2).groups(1, std::numeric_limits<std::int64_t>::min());
}

}  // namespace ostrevan::analysis::redundancy
