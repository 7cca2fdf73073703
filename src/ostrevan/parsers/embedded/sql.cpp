/*
 * Reads the text of an EXEC SQL block into a statement node: its kind, cursor, tables, host
 * variables and, for DECLARE TABLE, the columns with matching COBOL pictures. The text is first
 * stripped of literals and comments, then tokenized, and SqlReader answers questions about the
 * token list. The statement kind is found first because the searches for cursors and tables depend
 * on it. This is pattern matching on keywords, not a full SQL grammar, so unfamiliar statements
 * still give a node with whatever was recognised.
 */
#include "ostrevan/parsers/embedded/sql.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrevan/core/ast_factory.hpp"
#include "ostrevan/core/text.hpp"

namespace ostrevan::parsers::embedded {

namespace {

using models::DB2ColumnDefinition;

enum class Kind { word, host, open, close, comma, other };

// One token of scrubbed SQL text. For a host variable, `text` is the name without its colon.
struct SqlToken {
  Kind kind;
  // A view into the scrubbed text, which must stay alive and unchanged as long as the token is
  // used.
  std::string_view text;
};

// Numbers are made of these bytes too and come out as words; is_name tells them apart by the first
// character. The hyphen is missing on purpose of the tokenizer, which accepts it just between word
// bytes.
bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '#' || c == '@' || c == '$' || u >= 0x80;
}

// A byte of a COBOL data name.
bool is_host_name_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || u >= 0x80;
}

// Words (qualified names and delimited identifiers as one word), host variables, parentheses,
// commas; every other character is `other`. Blanks separate and make no token.
std::vector<SqlToken> tokenize(std::string_view text) {
  std::vector<SqlToken> tokens;
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == ':' && i + 1 < size && is_host_name_byte(text[i + 1]) && text[i + 1] != '-') {
      // Follows qualified names, so :WS-REC.WS-ID is one host variable. A period counts when a
      // name byte comes right after it.
      std::size_t end = i + 1;
      for (;;) {
        while (end < size && is_host_name_byte(text[end]))
          ++end;
        if (end + 1 < size && text[end] == '.' && is_host_name_byte(text[end + 1])) {
          ++end;
          continue;
        }
        break;
      }
      // Gives back trailing hyphens, which cannot end a COBOL name: in ":WS-A-:WS-B" the hyphen is
      // a minus sign, and the host variables are WS-A and WS-B. The byte after the colon is not a
      // hyphen, so the name is not empty.
      std::size_t last = end;
      while (last > i + 1 && text[last - 1] == '-')
        --last;
      tokens.push_back({Kind::host, text.substr(i + 1, last - i - 1)});
      i = end;
    } else if (is_word_byte(c) || c == '"') {
      // Alternates between delimited and plain parts joined by periods, so "MY SCHEMA".ORDERS
      // becomes one word with its quotes kept. The loop also covers a name that starts plain and
      // goes on with a delimited part.
      std::size_t end = i;
      for (;;) {
        if (end < size && text[end] == '"') {
          const std::size_t close = text.find('"', end + 1);
          // An unclosed delimited name takes the rest of the text, which guarantees that the scan
          // ends.
          end = close == std::string_view::npos ? size : close + 1;
        }
        // COBOL programs give cursors and statements names with hyphens.
        while (end < size && (is_word_byte(text[end]) ||
                              (text[end] == '-' && end + 1 < size && is_word_byte(text[end + 1]))))
          ++end;
        if (end + 1 < size && text[end] == '.' &&
            (is_word_byte(text[end + 1]) || text[end + 1] == '"')) {
          ++end;
          continue;
        }
        break;
      }
      tokens.push_back({Kind::word, text.substr(i, end - i)});
      i = end;
    } else {
      const Kind kind = c == '('   ? Kind::open
                        : c == ')' ? Kind::close
                        : c == ',' ? Kind::comma
                                   : Kind::other;
      tokens.push_back({kind, text.substr(i, 1)});
      ++i;
    }
  }
  return tokens;
}

// Folds ASCII letters of `text` alone, so `upper_word` has to be given in upper case. Comparing in
// place avoids building a string for each keyword test.
bool equals_upper(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper_word[i]) return false;
  }
  return true;
}

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view word : words) {
    if (equals_upper(text, word)) return true;
  }
  return false;
}

// The tokens of one statement with the queries that the readers below share.
class SqlReader {
 public:
  // Steps over leading parentheses so that a statement such as (SELECT ...) UNION (SELECT ...) is
  // still recognised by its first keyword. The string behind `scrubbed` must outlive the reader,
  // as the tokens point into it.
  explicit SqlReader(std::string_view scrubbed) : tokens_(tokenize(scrubbed)) {
    while (first_ < tokens_.size() && tokens_[first_].kind == Kind::open)
      ++first_;
  }

  const std::vector<SqlToken>& tokens() const { return tokens_; }
  std::size_t first() const { return first_; }
  bool has_keyword() const { return is_word(first_); }

  // The index queries check the range themselves, which lets callers look ahead without testing
  // for the end of the statement.
  bool is_word(std::size_t i) const { return i < tokens_.size() && tokens_[i].kind == Kind::word; }
  bool is_keyword(std::size_t i, std::string_view upper_word) const {
    return is_word(i) && equals_upper(tokens_[i].text, upper_word);
  }
  bool is_kind(std::size_t i, Kind kind) const {
    return i < tokens_.size() && tokens_[i].kind == kind;
  }
  // A word that can name a table or cursor: not a number.
  bool is_name(std::size_t i) const {
    return is_word(i) && !(tokens_[i].text[0] >= '0' && tokens_[i].text[0] <= '9');
  }

  // Gives the first word, extended where that word alone would be ambiguous: DECLARE C1 CURSOR FOR
  // SELECT ... gives "DECLARE CURSOR". Absent when the statement does not start with a word. The
  // other readers compare against these exact strings.
  std::optional<std::string> sql_type() const {
    if (!has_keyword()) return std::nullopt;
    const std::string head = core::text::ascii_upper(tokens_[first_].text);
    if (head == "DECLARE") {
      if (is_keyword(first_ + 1, "GLOBAL")) return "DECLARE GLOBAL TEMPORARY TABLE";
      // The deciding word can follow several others, as in DECLARE C1 SENSITIVE STATIC CURSOR, so
      // the scan goes on to it. It stops at a parenthesis or FOR, behind which words belong to a
      // column list or a query.
      for (std::size_t i = first_ + 1; i < tokens_.size() && tokens_[i].kind != Kind::open; ++i) {
        if (is_keyword(i, "FOR")) break;
        if (is_keyword(i, "SECTION") && i == first_ + 1) break;
        if (is_word(i) &&
            is_one_of(tokens_[i].text,
                      std::array<std::string_view, 4>{"CURSOR", "TABLE", "STATEMENT", "VARIABLE"}))
          return "DECLARE " + core::text::ascii_upper(tokens_[i].text);
      }
      return head;
    }
    if ((head == "BEGIN" || head == "END") && is_keyword(first_ + 1, "DECLARE") &&
        is_keyword(first_ + 2, "SECTION"))
      return head + " DECLARE SECTION";
    return head;
  }

  std::optional<std::string> cursor_name(std::string_view type) const {
    const std::size_t next = first_ + 1;
    if (type == "DECLARE CURSOR" || type == "OPEN" || type == "CLOSE")
      return is_name(next) ? std::optional<std::string>(tokens_[next].text) : std::nullopt;
    if (type == "FETCH") return fetch_cursor();
    // Covers positioned statements such as UPDATE T SET A = 1 WHERE CURRENT OF C1, which gives C1.
    for (std::size_t i = first_; i + 2 < tokens_.size(); ++i) {
      if (is_keyword(i, "CURRENT") && is_keyword(i + 1, "OF") && is_name(i + 2))
        return std::string(tokens_[i + 2].text);
    }
    return std::nullopt;
  }

  std::vector<std::string> tables(std::string_view type) const {
    std::vector<std::string> out;
    // Drops repeats regardless of case and keeps the first spelling: FROM Orders ... JOIN ORDERS
    // lists Orders once. Words starting with a digit are refused here for the callers below.
    auto add = [&](std::size_t i) {
      if (!is_name(i)) return;
      const std::string_view name = tokens_[i].text;
      for (const std::string& known : out) {
        if (core::text::ascii_upper(known) == core::text::ascii_upper(name)) return;
      }
      out.emplace_back(name);
    };
    const std::size_t next = first_ + 1;
    // Returns at once, since the names in the column list are not tables.
    if (type == "DECLARE TABLE") {
      add(next);
      return out;
    }
    if ((type == "INSERT" || type == "MERGE") && is_keyword(next, "INTO")) add(next + 1);
    if (type == "UPDATE" && !is_kind(next + 1, Kind::open)) add(next);
    if (type == "LOCK" && is_keyword(next, "TABLE")) add(next + 1);
    // In FETCH NEXT FROM C1 the word after FROM is a cursor, so the FROM scan would report it as a
    // table.
    if (type != "FETCH") collect_from_tables(add);
    return out;
  }

  // The host variables after the first INTO that a host variable follows.
  std::vector<std::string> into_variables() const {
    std::vector<std::string> out;
    for (std::size_t i = first_; i + 1 < tokens_.size(); ++i) {
      // INSERT INTO T is passed over because a word follows INTO, not a host variable.
      if (!is_keyword(i, "INTO") || !is_kind(i + 1, Kind::host)) continue;
      std::size_t j = i + 1;
      while (j < tokens_.size()) {
        // Indicator variables are collected along with the targets: INTO :A:IA, :B gives A, IA and
        // B. A comma or INDICATOR is stepped over when a host variable follows; otherwise the list
        // has ended, for instance at FROM.
        if (is_kind(j, Kind::host)) {
          out.emplace_back(tokens_[j].text);
          ++j;
        } else if ((is_keyword(j, "INDICATOR") || is_kind(j, Kind::comma)) &&
                   is_kind(j + 1, Kind::host)) {
          ++j;
        } else {
          break;
        }
      }
      break;
    }
    return out;
  }

  std::vector<std::string> host_variables() const {
    std::vector<std::string> out;
    for (const SqlToken& token : tokens_) {
      if (token.kind == Kind::host) out.emplace_back(token.text);
    }
    return out;
  }

 private:
  std::optional<std::string> fetch_cursor() const {
    static constexpr std::array<std::string_view, 14> kOrientation = {
        "NEXT",   "PRIOR",     "FIRST",       "LAST", "CURRENT",  "BEFORE",   "AFTER",
        "ROWSET", "SENSITIVE", "INSENSITIVE", "WITH", "CONTINUE", "STARTING", "AT"};
    // FROM settles the question, so it is looked for first: FETCH NEXT FROM C1 INTO :A gives C1.
    // The search stops at INTO.
    for (std::size_t i = first_ + 1; i < tokens_.size() && !is_keyword(i, "INTO"); ++i) {
      if (is_keyword(i, "FROM"))
        return is_name(i + 1) ? std::optional<std::string>(tokens_[i + 1].text) : std::nullopt;
    }
    // Without FROM, the cursor is the first name that is not a positioning word. In FETCH ABSOLUTE
    // 5 C1 INTO :A, ABSOLUTE and 5 are skipped and C1 is returned.
    for (std::size_t i = first_ + 1; i < tokens_.size() && !is_keyword(i, "INTO"); ++i) {
      if (is_keyword(i, "ABSOLUTE") || is_keyword(i, "RELATIVE")) {
        ++i;  // the position that follows
        continue;
      }
      if (is_word(i) && is_one_of(tokens_[i].text, kOrientation)) continue;
      if (is_name(i)) return std::string(tokens_[i].text);
    }
    return std::nullopt;
  }

  // Tables after FROM and JOIN in every query of the statement, subqueries included; FROM inside
  // a function's parentheses (EXTRACT(YEAR FROM D)) is not a query's.
  template <class Add>
  void collect_from_tables(Add& add) const {
    static constexpr std::array<std::string_view, 7> kNotTables = {
        "LATERAL", "TABLE", "FINAL", "NEW", "OLD", "UNNEST", "XMLTABLE"};
    // These words end the table list, so that commas after them are not read as table separators.
    // In ORDER BY A, B the name B would otherwise be reported as a table; after UNION the same
    // goes for the next select list.
    static constexpr std::array<std::string_view, 13> kClauseEnds = {
        "WHERE",     "GROUP", "HAVING",   "ORDER",   "FETCH", "UNION", "EXCEPT",
        "INTERSECT", "FOR",   "OPTIMIZE", "QUERYNO", "SKIP",  "WITH"};
    // One entry per open parenthesis, plus one for the statement itself. `query` tells whether
    // FROM and JOIN have their query meaning there, and `in_from` whether a comma introduces
    // another table.
    struct Context {
      bool query;
      bool in_from;
    };
    // In SELECT A FROM T1 X, T2 WHERE K IN (SELECT K FROM T3), FROM announces T1, the comma
    // announces T2, WHERE closes the list, and the parenthesis opens a context in which T3 is
    // found.
    std::vector<Context> contexts{{true, false}};
    bool expect_table = false;
    for (std::size_t i = first_; i < tokens_.size(); ++i) {
      const SqlToken& token = tokens_[i];
      if (expect_table) {
        // The expectation lasts for one token. If that token is not a plain table name it still
        // goes through the switch, so the parenthesis of a derived table opens its own context.
        expect_table = false;
        if (token.kind == Kind::word && !is_one_of(token.text, kNotTables) &&
            !is_kind(i + 1, Kind::open)) {
          add(i);
          continue;
        }
      }
      switch (token.kind) {
        case Kind::open:
          contexts.push_back({is_keyword(i + 1, "SELECT") || is_keyword(i + 1, "WITH"), false});
          break;
        case Kind::close:
          // The statement's own entry is kept even when there are more closing parentheses than
          // counted ones, which happens when the constructor skipped leading ones. contexts.back()
          // therefore stays valid.
          if (contexts.size() > 1) contexts.pop_back();
          break;
        case Kind::comma:
          expect_table = contexts.back().query && contexts.back().in_from;
          break;
        case Kind::word:
          if (!contexts.back().query) break;
          if (equals_upper(token.text, "FROM")) {
            contexts.back().in_from = true;
            expect_table = true;
          } else if (equals_upper(token.text, "JOIN")) {
            expect_table = true;
          } else if (is_one_of(token.text, kClauseEnds)) {
            contexts.back().in_from = false;
          }
          break;
        default:
          break;
      }
    }
  }

  std::vector<SqlToken> tokens_;
  std::size_t first_ = 0;
};

// The type text of tokens [begin, end): words upper-cased and joined by one blank, no blank
// next to a parenthesis or comma inside parentheses.
std::string type_text(const std::vector<SqlToken>& tokens, std::size_t begin, std::size_t end) {
  std::string out;
  // True when the next word must follow without a blank: at the start and after an opening
  // parenthesis or comma. The tokens of "timestamp ( 6 ) with time zone" give "TIMESTAMP(6) WITH
  // TIME ZONE".
  bool glue = true;
  for (std::size_t i = begin; i < end; ++i) {
    const SqlToken& token = tokens[i];
    if (token.kind == Kind::open || token.kind == Kind::close || token.kind == Kind::comma) {
      out += token.text;
      glue = token.kind != Kind::close;
      continue;
    }
    if (!glue) out += ' ';
    out += core::text::ascii_upper(token.text);
    glue = false;
  }
  return out;
}

// The columns of DECLARE name TABLE ( ... ); `i` indexes the token after TABLE.
std::vector<DB2ColumnDefinition> read_columns(const SqlReader& reader, std::size_t i) {
  static constexpr std::array<std::string_view, 10> kConstraints = {
      "NOT",       "NULL",       "DEFAULT",    "PRIMARY", "UNIQUE",
      "GENERATED", "CONSTRAINT", "REFERENCES", "CHECK",   "IMPLICITLY"};
  static constexpr std::array<std::string_view, 5> kTableConstraints = {
      "PRIMARY", "UNIQUE", "FOREIGN", "CHECK", "CONSTRAINT"};
  const std::vector<SqlToken>& tokens = reader.tokens();
  std::vector<DB2ColumnDefinition> columns;
  if (!reader.is_kind(i, Kind::open)) return columns;
  ++i;
  while (i < tokens.size() && tokens[i].kind != Kind::close) {
    const bool is_column = reader.is_word(i) && !is_one_of(tokens[i].text, kTableConstraints);
    DB2ColumnDefinition column;
    if (is_column) column.name = std::string(tokens[i].text);
    // Counts parentheses within the entry, so the comma in DECIMAL(9,2) does not end the column.
    std::size_t depth = 0;
    std::size_t type_begin = i + 1;
    std::optional<std::size_t> type_end;
    std::size_t j = is_column ? i + 1 : i;
    for (; j < tokens.size(); ++j) {
      const SqlToken& token = tokens[j];
      if (token.kind == Kind::open) {
        ++depth;
      } else if (token.kind == Kind::close) {
        if (depth == 0) break;
        --depth;
      } else if (depth == 0 && token.kind == Kind::comma) {
        break;
      } else if (depth == 0 && token.kind == Kind::word && !type_end) {
        // The type ends at the first constraint word outside parentheses. WITH ends it too, as in
        // WITH DEFAULT, unless TIME follows, because WITH TIME ZONE is part of the type.
        const bool with_clause =
            equals_upper(token.text, "WITH") && !reader.is_keyword(j + 1, "TIME");
        if (with_clause || is_one_of(token.text, kConstraints)) type_end = j;
      }
      if (depth == 0 && reader.is_keyword(j, "NOT") && reader.is_keyword(j + 1, "NULL"))
        column.nullable = false;
    }
    if (is_column) {
      // Without a constraint the type runs to the comma or parenthesis at `j`. The type must be
      // set before map_db2_type, which reads it.
      column.sql_type = type_text(tokens, type_begin, type_end.value_or(j));
      map_db2_type(column);
      columns.push_back(std::move(column));
    }
    // Moves past the entry; stepping over the comma also keeps the loop going forward on an empty
    // entry.
    i = j;
    if (reader.is_kind(i, Kind::comma)) ++i;
  }
  return columns;
}

// The leading words of a type ("CHARACTER VARYING"), the numbers of its first parentheses, and
// whether WITH TIME ZONE follows.
struct TypeParts {
  std::string base;
  std::vector<std::string> arguments;
  bool with_time_zone = false;
};

// DECIMAL(9,2) gives the base DECIMAL and the arguments 9 and 2; CHAR FOR BIT DATA gives the base
// CHAR and no arguments. The base can consist of several words, which the caller reduces to one
// name.
TypeParts split_type(std::string_view type) {
  TypeParts parts;
  std::size_t i = 0;
  while (i < type.size() && type[i] != '(') {
    if (type.substr(i).starts_with(" FOR ") || type.substr(i).starts_with(" CCSID ") ||
        type.substr(i).starts_with(" WITH") || type.substr(i).starts_with(" WITHOUT"))
      break;
    ++i;
  }
  parts.base = std::string(core::text::strip(type.substr(0, i)));
  if (i < type.size() && type[i] == '(') {
    const std::size_t close = type.find(')', i);
    const std::string_view inside =
        type.substr(i + 1, (close == std::string_view::npos ? type.size() : close) - i - 1);
    std::size_t from = 0;
    // The comparison includes the end, so an empty argument, as in "()" or after a last comma, is
    // recorded as an empty string. The caller can then tell it from a type without parentheses.
    while (from <= inside.size()) {
      const std::size_t comma = inside.find(',', from);
      const std::size_t to = comma == std::string_view::npos ? inside.size() : comma;
      parts.arguments.emplace_back(core::text::strip(inside.substr(from, to - from)));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  parts.with_time_zone = type.find("WITH TIME ZONE") != std::string_view::npos;
  return parts;
}

// A small decimal number, or absent.
std::optional<int> small_number(const std::vector<std::string>& arguments, std::size_t index) {
  if (index >= arguments.size()) return std::nullopt;
  const std::string& text = arguments[index];
  // Six digits at most keep the value within int. Text such as 32K is absent too, which callers
  // treat differently from a missing argument.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string repeated(char symbol, int count) {
  return std::string(1, symbol) + "(" + std::to_string(count) + ")";
}

}  // namespace

// Derives the COBOL declaration from `column.sql_type`, expected in upper case as type_text writes
// it. Elementary types get a picture, a usage or both; varying types get a group of two fields. A
// type that fits no branch is left without a mapping.
void map_db2_type(DB2ColumnDefinition& column) {
  // Clears earlier results first, so an unrecognised type does not keep the mapping of a previous
  // call.
  column.cobol_picture.reset();
  column.cobol_usage.clear();
  column.cobol_group_fields.clear();
  TypeParts parts = split_type(column.sql_type);
  std::string base = parts.base;
  // Reduces synonyms to one name, so that the branches below need to test just that.
  if (base == "CHARACTER") base = "CHAR";
  if (base == "CHAR VARYING" || base == "CHARACTER VARYING") base = "VARCHAR";
  if (base == "BINARY VARYING") base = "VARBINARY";
  if (base == "INT") base = "INTEGER";
  if (base == "DEC" || base == "NUMERIC") base = "DECIMAL";
  if (base == "DOUBLE PRECISION") base = "DOUBLE";
  if (base == "CHAR LARGE OBJECT" || base == "CHARACTER LARGE OBJECT") base = "CLOB";
  if (base == "BINARY LARGE OBJECT") base = "BLOB";
  // Absent both when there is no argument and when it is not a small number; `no_arguments`
  // separates the two. CHAR gets the default length 1, while CHAR with an unreadable length stays
  // unmapped.
  const std::optional<int> first = small_number(parts.arguments, 0);
  const bool no_arguments = parts.arguments.empty();
  auto elementary = [&](std::optional<std::string> picture, std::string usage) {
    column.cobol_picture = std::move(picture);
    column.cobol_usage = std::move(usage);
  };
  // A varying column needs a length field before its data: VARCHAR(20) becomes S9(4) COMP followed
  // by X(20) DISPLAY.
  auto varying = [&](std::string data_picture, std::string data_usage) {
    column.cobol_usage = "DISPLAY";
    column.cobol_group_fields = {{"S9(4)", "COMP"},
                                 {std::move(data_picture), std::move(data_usage)}};
  };

  if ((base == "CHAR" || base == "BINARY") && (no_arguments || first)) {
    elementary(repeated('X', first.value_or(1)), "DISPLAY");
  } else if (base == "GRAPHIC" && (no_arguments || first)) {
    elementary(repeated('G', first.value_or(1)), "DISPLAY-1");
  } else if ((base == "VARCHAR" || base == "VARBINARY") && first) {
    varying(repeated('X', *first), "DISPLAY");
  } else if (base == "VARGRAPHIC" && first) {
    varying(repeated('G', *first), "DISPLAY-1");
  } else if (base == "SMALLINT") {
    elementary("S9(4)", "COMP");
  } else if (base == "INTEGER") {
    elementary("S9(9)", "COMP");
  } else if (base == "BIGINT") {
    elementary("S9(18)", "COMP");
  } else if (base == "DECIMAL") {
    // Plain DECIMAL counts as precision 5 and scale 0. An unreadable number becomes -1, which the
    // range check below rejects.
    const int precision = no_arguments ? 5 : first.value_or(-1);
    const int scale =
        parts.arguments.size() > 1 ? small_number(parts.arguments, 1).value_or(-1) : 0;
    if (precision > 0 && scale >= 0 && scale <= precision) {
      std::string picture = "S";
      // Leaves out a part with no digits: DECIMAL(9,2) gives S9(7)V9(2), DECIMAL(5) gives S9(5),
      // and DECIMAL(2,2) gives SV9(2).
      if (precision > scale) picture += repeated('9', precision - scale);
      if (scale > 0) picture += "V" + repeated('9', scale);
      elementary(std::move(picture), "COMP-3");
    }
  } else if (base == "REAL" || (base == "FLOAT" && first && *first <= 21)) {
    elementary(std::nullopt, "COMP-1");
  } else if (base == "DOUBLE" || (base == "FLOAT" && (no_arguments || first))) {
    elementary(std::nullopt, "COMP-2");
  } else if (base == "DATE") {
    elementary("X(10)", "DISPLAY");
  } else if (base == "TIME") {
    elementary("X(8)", "DISPLAY");
  } else if (base == "TIMESTAMP" && (no_arguments || first)) {
    const int fraction = first.value_or(6);
    // Date and time down to the second take 19 characters; a fraction adds a point and its digits,
    // and a time zone adds six more. TIMESTAMP gives 26, TIMESTAMP(0) gives 19, and TIMESTAMP(6)
    // WITH TIME ZONE gives 32.
    const int length = (fraction > 0 ? 20 + fraction : 19) + (parts.with_time_zone ? 6 : 0);
    elementary(repeated('X', length), "DISPLAY");
  } else if (base == "BLOB" || base == "CLOB" || base == "DBCLOB" || base == "ROWID" ||
             base == "XML") {
    // Keeps the arguments as written, since a size such as 1M is not a plain number: CLOB(1M)
    // becomes SQL TYPE IS CLOB(1M).
    std::string usage = "SQL TYPE IS " + base;
    if (!no_arguments) {
      usage += '(';
      for (std::size_t i = 0; i < parts.arguments.size(); ++i)
        usage += (i > 0 ? "," : "") + parts.arguments[i];
      usage += ')';
    }
    elementary(std::nullopt, std::move(usage));
  }
}

// Returns a node for text of unknown form as well; when no leading word is found, the node has its
// text and type name but no cursor, tables or variables.
models::ExecSQLStatementPtr parse_sql(std::string sql_text,
                                      std::optional<models::SourceLocation> location) {
  // A separate string that lives until the return, because the reader's tokens point into it.
  const std::string scrubbed = models::_strip_sql_literals_and_comments(sql_text);
  const SqlReader reader(scrubbed);
  const std::optional<std::string> type = reader.sql_type();
  models::ExecSQLStatementPtr statement;
  if (type && *type == "DECLARE TABLE") {
    auto table = core::create_node<models::DeclareTableStatement>(location);
    const std::size_t name = reader.first() + 1;
    if (reader.is_name(name)) table->table_name = std::string(reader.tokens()[name].text);
    // Looks for the keyword instead of assuming a fixed position; the column list is expected
    // right after it.
    std::size_t after = name;
    while (after < reader.tokens().size() && !reader.is_keyword(after, "TABLE"))
      ++after;
    table->columns = read_columns(reader, after + 1);
    statement = table;
  } else {
    statement = core::create_node<models::ExecSQLStatement>(location);
  }
  statement->statement_type = "EXEC SQL";
  statement->sql_type = type;
  if (type) {
    statement->cursor_name = reader.cursor_name(*type);
    if (std::vector<std::string> tables = reader.tables(*type); !tables.empty())
      statement->tables = std::move(tables);
    if (*type == "INCLUDE" && reader.is_name(reader.first() + 1))
      statement->include_member = std::string(reader.tokens()[reader.first() + 1].text);
    // The target in WHENEVER SQLERROR GO TO :ERR-PARA is a paragraph name, so its colon does not
    // mark a data item.
    if (*type != "WHENEVER") {
      statement->into_variables = reader.into_variables();
      statement->host_variables = reader.host_variables();
    }
  }
  statement->operands = statement->host_variables;
  for (const std::string& name : statement->host_variables) {
    // A qualified host variable ("A.B") refers to both names.
    std::size_t from = 0;
    // Splits at each period: WS-REC.WS-ID adds WS-REC here and WS-ID after the loop. A name
    // without a period goes straight to the last step and is added whole.
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', from)) {
      statement->data_references.push_back(name.substr(from, dot - from));
      from = dot + 1;
    }
    statement->data_references.push_back(name.substr(from));
  }
  // Stores the text as received, with its literals and comments, not the scrubbed copy.
  statement->sql_text = std::move(sql_text);
  return statement;
}

}  // namespace ostrevan::parsers::embedded
