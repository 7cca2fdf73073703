/*
 * Does the bookkeeping of one copybook expansion: where each output line came from, which files
 * are being expanded, and which finished expansions can be reused. The line map is either a table
 * or a plain identity over one file, and lookups go through line_ref, which hides the difference.
 * The context pairs two ordered containers with hash indexes, the file stack with its counts and
 * the cache list with its iterators. Each pair must change together, or lookups give wrong
 * answers.
 */
#include "ostrevan/preprocess/models.hpp"

#include <utility>

namespace ostrevan::preprocess {

std::int32_t SourceLocationMap::file_index(const std::string& file) {
  // The table's size before the insertion is the next free index, so the third distinct file gets
  // 2; a known name keeps its index.
  const auto [it, inserted] = index_.try_emplace(file, static_cast<std::int32_t>(files_.size()));
  if (inserted) files_.push_back(file);
  return it->second;
}

std::optional<LineRef> SourceLocationMap::line_ref(std::size_t expanded_line) const {
  // Refusing 0 here also keeps expanded_line - 1 below from wrapping round.
  if (expanded_line == 0 || expanded_line > size()) return std::nullopt;
  if (unchanged_) return LineRef{unchanged_file_, static_cast<std::int64_t>(expanded_line)};
  return lines_[expanded_line - 1];
}

std::optional<SourceLineOrigin> SourceLocationMap::origin(std::size_t expanded_line) const {
  const std::optional<LineRef> ref = line_ref(expanded_line);
  if (!ref) return std::nullopt;
  // at() throws std::out_of_range for a line whose file index is not in this map's table.
  return SourceLineOrigin{files_.at(static_cast<std::size_t>(ref->file)), ref->line};
}

void SourceLocationMap::set_lines(std::vector<LineRef> lines) {
  lines_ = std::move(lines);
  unchanged_ = false;
}

void SourceLocationMap::set_unchanged(std::int32_t file, std::size_t count) {
  lines_.clear();
  lines_.shrink_to_fit();
  unchanged_ = true;
  unchanged_file_ = file;
  unchanged_count_ = count;
}

ExpansionContext::ExpansionContext(std::string current_file,
                                   std::vector<std::string> expansion_stack,
                                   std::int64_t current_depth,
                                   std::map<std::string, std::string> defined_symbols)
    : current_file(std::move(current_file)),
      current_depth(current_depth),
      defined_symbols(std::move(defined_symbols)),
      expansion_stack_(std::move(expansion_stack)) {
  // Counts from the member, since the parameter of nearly the same name has been moved from.
  for (const auto& file : expansion_stack_)
    ++stack_counts_[file];
}

// A key is present only while its count is above zero, which is why stack_pop erases it at zero.
bool ExpansionContext::stack_contains(const std::string& file) const {
  return stack_counts_.find(file) != stack_counts_.end();
}

void ExpansionContext::stack_push(const std::string& file) {
  expansion_stack_.push_back(file);
  ++stack_counts_[file];
}

void ExpansionContext::stack_pop() {
  if (expansion_stack_.empty()) return;
  const auto it = stack_counts_.find(expansion_stack_.back());
  // A file pushed twice stays contained until its second pop.
  if (--it->second == 0) stack_counts_.erase(it);
  expansion_stack_.pop_back();
}

std::string ExpansionContext::get_cache_key(std::string_view path,
                                            const std::vector<ReplacingClause>& clauses) {
  // Every part is length-prefixed, so no path or operand text can imitate another key.
  std::string key;
  const auto add = [&key](std::string_view part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  };
  add(path);
  for (const auto& clause : clauses) {
    // The mode is one digit from 0 to 2, so a FULL clause A BY BC adds "01:A2:BC".
    key += static_cast<char>('0' + static_cast<int>(clause.mode));
    add(clause.pattern);
    add(clause.replacement);
  }
  return key;
}

std::shared_ptr<const CachedExpansion> ExpansionContext::cache_get(const std::string& key) {
  const auto it = cache_index_.find(key);
  if (it == cache_index_.end()) return nullptr;
  // splice relinks the node without copying it, so the iterator kept in cache_index_ stays valid.
  cache_.splice(cache_.begin(), cache_, it->second);
  return it->second->second;
}

void ExpansionContext::cache_put(const std::string& key,
                                 std::shared_ptr<const CachedExpansion> expansion) {
  // A capacity of zero or less turns the cache off, and keeps the eviction loop below from calling
  // back() on an empty list.
  if (max_cache_size <= 0) return;
  const auto it = cache_index_.find(key);
  if (it != cache_index_.end()) {
    it->second->second = std::move(expansion);
    cache_.splice(cache_.begin(), cache_, it->second);
    return;
  }
  // Makes room for one entry; it loops because max_cache_size is public and may have been lowered
  // since the last call.
  while (static_cast<std::int64_t>(cache_index_.size()) >= max_cache_size) {
    // The index entry goes first, because its key is read from the list node that pop_back
    // destroys.
    cache_index_.erase(cache_.back().first);
    cache_.pop_back();
  }
  cache_.emplace_front(key, std::move(expansion));
  cache_index_.emplace(key, cache_.begin());
}

void ExpansionContext::cache_put(const std::string& key, std::string text) {
  auto expansion = std::make_shared<CachedExpansion>();
  expansion->text = std::move(text);
  cache_put(key, std::move(expansion));
}

std::vector<std::string> warning_texts(const std::vector<core::Diagnostic>& diagnostics) {
  std::vector<std::string> texts;
  texts.reserve(diagnostics.size());
  for (const core::Diagnostic& diagnostic : diagnostics)
    texts.push_back(diagnostic.text());
  return texts;
}

core::json::Value ExpansionStatistics::to_dict() const {
  core::json::Value out = core::json::Value::object();
  out["file_count"] = file_count;
  out["total_bytes_processed"] = total_bytes_processed;
  out["parse_time_ms"] = parse_time_ms;
  out["total_lines"] = total_lines;
  out["warnings"] = warning_texts(warnings);
  if (!missing_copybooks.empty()) out["missing_copybooks"] = missing_copybooks;
  return out;
}

}  // namespace ostrevan::preprocess
