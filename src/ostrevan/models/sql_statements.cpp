/*
 * Writes column and table declarations as JSON and masks SQL text. The masking is a single
 * left-to-right pass in which the first opener met decides how far to go, so a quote inside a
 * comment, or dashes inside a literal, open nothing.
 */
#include "ostrevan/models/sql_statements.hpp"

namespace ostrevan::models {

nlohmann::ordered_json DB2ColumnDefinition::to_dict() const {
  nlohmann::ordered_json fields = nlohmann::ordered_json::array();
  for (const CobolField& field : cobol_group_fields) {
    // Wrapping the text in ordered_json gives both branches of the conditional one type, so that
    // an absent picture becomes JSON null.
    fields.push_back({{"picture", field.picture ? nlohmann::ordered_json(*field.picture) : nullptr},
                      {"usage", field.usage}});
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = name;
  out["sql_type"] = sql_type;
  out["nullable"] = nullable;
  out["cobol_picture"] = cobol_picture ? nlohmann::ordered_json(*cobol_picture) : nullptr;
  out["cobol_usage"] = cobol_usage;
  out["cobol_group_fields"] = std::move(fields);
  return out;
}

nlohmann::ordered_json DeclareTableStatement::to_dict() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DB2ColumnDefinition& column : columns)
    list.push_back(column.to_dict());
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["table_name"] = table_name ? nlohmann::ordered_json(*table_name) : nullptr;
  out["columns"] = std::move(list);
  return out;
}

std::string _strip_sql_literals_and_comments(std::string_view sql_text) {
  std::string out(sql_text);
  const std::size_t size = out.size();
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (out[i] != '\n' && out[i] != '\r') out[i] = ' ';
    }
  };
  std::size_t i = 0;
  while (i < size) {
    const char c = out[i];
    if (c == '\'') {
      std::size_t end = i + 1;
      // A doubled quote is stepped over as a pair. In 'it''s' the pair at 3 and 4 moves end to 5,
      // the quote at 6 closes, and bytes 0 to 6 are blanked.
      while (end < size) {
        if (out[end] != '\'') {
          ++end;
        } else if (end + 1 < size && out[end + 1] == '\'') {
          end += 2;
        } else {
          ++end;
          break;
        }
      }
      blank(i, end);
      i = end;
    } else if (c == '"') {
      // A doubled quote inside a delimited name needs no case of its own: it ends one skip and
      // starts the next.
      const std::size_t close = out.find('"', i + 1);
      i = close == std::string::npos ? size : close + 1;
    } else if (c == '-' && i + 1 < size && out[i + 1] == '-') {
      std::size_t end = i;
      while (end < size && out[end] != '\n')
        ++end;
      blank(i, end);
      i = end;
    } else if (c == '/' && i + 1 < size && out[i + 1] == '*') {
      // Searching from i + 2 keeps the opener's own star from being taken as part of the closer.
      const std::size_t close = out.find("*/", i + 2);
      const std::size_t end = close == std::string::npos ? size : close + 2;
      blank(i, end);
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace ostrevan::models
