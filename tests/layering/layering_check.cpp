// layering_check SOURCE_ROOT LAYERS_FILE
//
// Reads every .hpp/.cpp under SOURCE_ROOT (the src/ostrevan folder), classifies it by the rows of
// LAYERS_FILE and checks each `#include "ostrevan/..."` line against what the file's layer may
// include. Prints one line per violation and exits 1 when there is any, 2 on a bad table.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One row of the table. The uses are direct ones; reachable() works out the indirect ones. A
// sealed layer is not passed on through other layers, and forbidden_headers holds include names
// that the layer's .hpp files must not contain.
struct Layer {
  std::string name;
  std::vector<std::string> uses;
  bool sealed = false;
  std::vector<std::string> forbidden_headers;
};

struct Pattern {
  std::string text;
  std::string layer;
};

// Patterns stay in file order, which decides ties in layer_of(). read_table() returns a table only
// when each used layer name exists, so later lookups with at() find their key.
struct Table {
  std::map<std::string, Layer> layers;
  std::vector<Pattern> patterns;
};

// A lone "-" stands for an empty cell and yields no word, so a row can say that it uses nothing.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) {
    if (word != "-") out.push_back(word);
  }
  return out;
}

// Empty cells are kept, and a line without a bar gives one cell. A trailing bar therefore adds an
// empty cell: "a | b | c |" has four.
std::vector<std::string> columns(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = line.find('|', start);
    out.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// A row reads name | patterns | uses, with an optional fourth cell "sealed". For example "core |
// core/ lexer | - | sealed" defines the sealed layer core with two patterns and no uses. Any bad
// row prints a message and gives nullopt.
std::optional<Table> read_table(const fs::path& file) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << "layering: cannot read " << file << "\n";
    return std::nullopt;
  }
  Table table;
  // Kept aside until all rows are read, since a forbid line may come before the layer it names.
  std::vector<std::pair<std::string, std::string>> forbids;
  int line_number = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    const std::size_t hash = line.find('#');
    // Cuts off a comment, so a line holding nothing else counts as blank below.
    if (hash != std::string::npos) line.erase(hash);
    if (words(line).empty()) continue;
    const std::vector<std::string> cells = columns(line);
    if (cells.size() == 1) {
      const std::vector<std::string> parts = words(cells[0]);
      if (parts.size() == 3 && parts[0] == "forbid") {
        forbids.emplace_back(parts[1], parts[2]);
        continue;
      }
    }
    const std::vector<std::string> name =
        cells.empty() ? std::vector<std::string>{} : words(cells[0]);
    if (cells.size() < 3 || cells.size() > 4 || name.size() != 1 ||
        (cells.size() == 4 && words(cells[3]) != std::vector<std::string>{"sealed"})) {
      std::cerr << file.string() << ":" << line_number << ": not a layer row\n";
      return std::nullopt;
    }
    Layer layer{name[0], words(cells[2]), cells.size() == 4, {}};
    for (const std::string& pattern : words(cells[1]))
      table.patterns.push_back({pattern, layer.name});
    // emplace leaves the existing entry alone and reports false for a name already taken.
    if (!table.layers.emplace(layer.name, layer).second) {
      std::cerr << file.string() << ":" << line_number << ": layer " << layer.name
                << " defined twice\n";
      return std::nullopt;
    }
  }
  for (const auto& [name, header] : forbids) {
    if (!table.layers.contains(name)) {
      std::cerr << "layering: forbid names an unknown layer " << name << "\n";
      return std::nullopt;
    }
    table.layers[name].forbidden_headers.push_back(header);
  }
  // Checked after the last row because a layer may use one defined further down.
  for (const auto& [name, layer] : table.layers) {
    for (const std::string& used : layer.uses) {
      if (!table.layers.contains(used)) {
        std::cerr << "layering: layer " << name << " uses an unknown layer " << used << "\n";
        return std::nullopt;
      }
    }
  }
  return table;
}

// How long a match of `pattern` against `path` (relative, with '/') is; nullopt when none.
std::optional<std::size_t> match_length(const std::string& pattern, const std::string& path) {
  // The star counts only at the end and stands for any rest, including further folders. Its own
  // character is not part of the length.
  if (pattern.ends_with('*')) {
    const std::string prefix = pattern.substr(0, pattern.size() - 1);
    if (path.starts_with(prefix)) return prefix.size();
    return std::nullopt;
  }
  if (pattern.ends_with('/')) {
    if (path.starts_with(pattern)) return pattern.size();
    return std::nullopt;
  }
  // A plain name matches a folder of that name or a file without its extension. The extra one
  // makes an exact name win over a wildcard: for core/json.hpp, "core/json" scores 10,
  // "core/json*" 9 and "core" 5.
  if (path.starts_with(pattern + "/")) return pattern.size() + 1;
  const std::string stem = fs::path(path).replace_extension().generic_string();
  if (stem == pattern) return pattern.size() + 1;
  return std::nullopt;
}

// The longest match wins, so a row for one file can take it out of its folder's layer.
std::optional<std::string> layer_of(const Table& table, const std::string& path) {
  std::optional<std::string> best;
  std::size_t best_length = 0;
  for (const Pattern& pattern : table.patterns) {
    const std::optional<std::size_t> length = match_length(pattern.text, path);
    // Strictly greater, so of two equally long matches the earlier pattern stays.
    if (length && *length > best_length) {
      best = pattern.layer;
      best_length = *length;
    }
  }
  return best;
}

// Layers `from` may include: itself, those it names, and what those may include; a sealed layer
// only when named directly.
std::set<std::string> reachable(const Table& table, const std::string& from) {
  std::set<std::string> out{from};
  std::vector<std::string> work{from};
  while (!work.empty()) {
    const std::string current = work.back();
    work.pop_back();
    for (const std::string& used : table.layers.at(current).uses) {
      // A sealed layer is accepted while the starting layer's own uses are read, and skipped when
      // it turns up further along.
      if (table.layers.at(used).sealed && current != from) continue;
      // Queues a layer on its first insertion only, so layers that use each other do not loop
      // forever.
      if (out.insert(used).second) work.push_back(used);
    }
  }
  return out;
}

// The target of an `#include "..."` or `#include <...>` line, and whether it was quoted.
std::optional<std::pair<std::string, bool>> included(const std::string& line) {
  // Blanks are allowed before and after the hash and before the name, but the hash must be the
  // first visible character, which rules out lines commented out with slashes.
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
  at = line.find_first_not_of(" \t", at + 7);
  // Anything but an opening quote or bracket ends the attempt, so #include_next and an include
  // through a macro are ignored.
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
  const char close = line[at] == '"' ? '"' : '>';
  const std::size_t end = line.find(close, at + 1);
  if (end == std::string::npos) return std::nullopt;
  return std::make_pair(line.substr(at + 1, end - at - 1), close == '"');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: layering_check SOURCE_ROOT LAYERS_FILE\n";
    return 2;
  }
  const fs::path root = argv[1];
  const std::optional<Table> table = read_table(argv[2]);
  if (!table) return 2;

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".hpp" || extension == ".cpp"))
      files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());

  int violations = 0;
  std::map<std::string, std::set<std::string>> reach;
  for (const fs::path& file : files) {
    const std::string path = fs::relative(file, root).generic_string();
    const std::optional<std::string> layer = layer_of(*table, path);
    if (!layer) {
      std::cout << path << ": in no layer; add it to a row of layers.txt\n";
      ++violations;
      continue;
    }
    // The reachable set is worked out once per layer and reused for its other files.
    if (!reach.contains(*layer)) reach[*layer] = reachable(*table, *layer);
    const Layer& rules = table->layers.at(*layer);
    std::ifstream in(file);
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
      ++line_number;
      const auto target = included(line);
      if (!target) continue;
      const auto& [header, quoted] = *target;
      const std::string where = path + ":" + std::to_string(line_number) + ": ";
      // Forbidden headers apply to .hpp files alone, where an include spreads to everything that
      // includes them. The name must match exactly, in quotes or brackets.
      if (file.extension() == ".hpp") {
        for (const std::string& forbidden : rules.forbidden_headers) {
          if (header == forbidden) {
            std::cout << where << *layer << " header includes " << header << "\n";
            ++violations;
          }
        }
      }
      if (!quoted || !header.starts_with("ostrevan/")) continue;
      // Removes the leading folder so that the target has the same form as a path relative to the
      // root: "ostrevan/core/json.hpp" becomes "core/json.hpp".
      const std::string target_path = header.substr(std::string("ostrevan/").size());
      const std::optional<std::string> target_layer = layer_of(*table, target_path);
      if (!target_layer) {
        std::cout << where << "includes " << header << ", which is in no layer\n";
        ++violations;
      } else if (!reach[*layer].contains(*target_layer)) {
        std::cout << where << *layer << " includes " << header << " (" << *target_layer << ")\n";
        ++violations;
      }
    }
  }
  if (violations > 0) {
    std::cout << violations << " layering violation(s); the rules are in layers.txt\n";
    return 1;
  }
  std::cout << files.size() << " files follow the layers\n";
  return 0;
}
