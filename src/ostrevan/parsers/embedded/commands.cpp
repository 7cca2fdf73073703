/*
 * Turns the text of EXEC CICS and EXEC DLI blocks into statement nodes. A tokenizer cuts the text
 * into views, the leading words become the command or function, and the rest is read as options of
 * the form NAME or NAME(argument). The arguments are then tokenized again to collect the data
 * names they mention, with exceptions for arguments that hold labels, segment names or field
 * names. The tokens point into the command text, so that text is moved into the node as the last
 * step.
 */
#include "ostrevan/parsers/embedded/commands.hpp"

#include <algorithm>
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

using models::ExecOption;
using models::ExecOptions;

// Just the kinds that the readers tell apart; operators, commas and periods are `other` and mostly
// skipped.
enum class Kind { word, literal, open, close, other };

// One token of command text: a byte range of the text.
struct CommandToken {
  Kind kind;
  // A view into the tokenized text, not a copy: the text must outlive the token and stay unmoved.
  // read_options also relies on this to turn a token back into an offset.
  std::string_view text;
};

// The hyphen counts, so WS-REC is one word. Bytes from 0x80 up count too, which keeps a multi-byte
// character whole inside a name.
bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || u >= 0x80;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Words (COBOL names and numbers), literals (a doubled quote inside stays part of it),
// parentheses; any other character is a token of its own.
std::vector<CommandToken> tokenize(std::string_view text) {
  std::vector<CommandToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // At least the current character belongs to the token, so the loop advances even on a
    // character it does not know.
    std::size_t end = i + 1;
    Kind kind = Kind::other;
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      kind = Kind::literal;
      // A doubled quote is stepped over as a pair: 'IT''S' gives one literal, not two. A literal
      // without a closing quote runs to the end of the text.
      while (end < text.size()) {
        if (text[end] != c) {
          ++end;
        } else if (end + 1 < text.size() && text[end + 1] == c) {
          end += 2;
        } else {
          ++end;
          break;
        }
      }
    } else if (is_word_byte(c)) {
      kind = Kind::word;
      while (end < text.size() && is_word_byte(text[end]))
        ++end;
    } else if (c == '(') {
      kind = Kind::open;
    } else if (c == ')') {
      kind = Kind::close;
    }
    tokens.push_back({kind, text.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

std::string upper(std::string_view text) {
  return core::text::ascii_upper(text);
}

template <std::size_t N>
bool is_one_of(std::string_view upper_word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), upper_word) != words.end();
}

// The index of the parenthesis that closes the one at `open`, or tokens.size().
std::size_t matching_close(const std::vector<CommandToken>& tokens, std::size_t open) {
  // Expects tokens[open] to be an opening parenthesis; the depth is then at least 1 whenever a
  // closing one is met and cannot wrap below zero. For A(B(1)) with `open` at the first
  // parenthesis, the depth goes 1, 2, 1, 0 and the last token is returned.
  std::size_t depth = 0;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    if (tokens[i].kind == Kind::open) ++depth;
    if (tokens[i].kind == Kind::close && --depth == 0) return i;
  }
  return tokens.size();
}

// A lone hyphen passes as well, so the minus sign in "WS-A - 1" does not end up as a data name. An
// empty string would also pass, but tokens have at least one byte.
bool is_number(std::string_view word) {
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

bool is_figurative(std::string_view upper_word) {
  static constexpr std::array<std::string_view, 14> kFigurative = {
      "ZERO",       "ZEROS",       "ZEROES", "SPACE",  "SPACES", "LOW-VALUE", "LOW-VALUES",
      "HIGH-VALUE", "HIGH-VALUES", "QUOTE",  "QUOTES", "NULL",   "NULLS",     "ALL"};
  return is_one_of(upper_word, kFigurative);
}

// Collects the data names of argument text as written, in order.
class DataNames {
 public:
  // Keeps a reference to the caller's list and appends to it; the list must outlive this object.
  // Repeated names are kept.
  explicit DataNames(std::vector<std::string>& out) : out_(out) {}

  // The data-name words of tokens [begin, end): not literals, numbers, figurative constants,
  // the words of LENGTH OF, ADDRESS OF, OF and IN, a function name after FUNCTION, or the
  // arguments of DFHRESP and DFHVALUE.
  void add_words(const std::vector<CommandToken>& tokens, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (tokens[i].kind != Kind::word) continue;
      const std::string word = upper(tokens[i].text);
      // LENGTH and ADDRESS are dropped just when OF follows, so "LENGTH OF WS-REC" yields WS-REC,
      // while a data item called LENGTH is still collected.
      const bool before_of = i + 1 < end && upper(tokens[i + 1].text) == "OF";
      if ((word == "DFHRESP" || word == "DFHVALUE") && i + 1 < end &&
          tokens[i + 1].kind == Kind::open) {
        // Jumps to the closing parenthesis, so NORMAL in DFHRESP(NORMAL) is not taken for a data
        // name. Without a closing one the index becomes tokens.size() and the loop ends.
        i = matching_close(tokens, i + 1);
        continue;
      }
      if (word == "FUNCTION") {
        // Skips the function's name, while its arguments are still read: FUNCTION TRIM(WS-A)
        // yields WS-A.
        ++i;
        continue;
      }
      if (word == "OF" || word == "IN" || ((word == "LENGTH" || word == "ADDRESS") && before_of) ||
          is_number(word) || is_figurative(word))
        continue;
      out_.emplace_back(tokens[i].text);
    }
  }

  void add_argument(std::string_view argument) {
    const std::vector<CommandToken> tokens = tokenize(argument);
    add_words(tokens, 0, tokens.size());
  }

 private:
  std::vector<std::string>& out_;
};

// Options from tokens[i] on: NAME or NAME(argument), the argument as written between the
// outer parentheses.
ExecOptions read_options(std::string_view text, const std::vector<CommandToken>& tokens,
                         std::size_t i) {
  ExecOptions options;
  while (i < tokens.size()) {
    // Stray punctuation or a literal between options is passed over, which lets odd text through
    // without an error.
    if (tokens[i].kind != Kind::word) {
      ++i;
      continue;
    }
    ExecOption option{upper(tokens[i].text), std::nullopt};
    ++i;
    if (i < tokens.size() && tokens[i].kind == Kind::open) {
      const std::size_t close = matching_close(tokens, i);
      // Offsets are computed by pointer difference, so `tokens` must have been made from this very
      // `text`. Cutting the original text keeps the blanks and case inside the argument; joining
      // tokens would lose them.
      const std::size_t from = static_cast<std::size_t>(tokens[i].text.data() - text.data()) + 1;
      const std::size_t to = close < tokens.size()
                                 ? static_cast<std::size_t>(tokens[close].text.data() - text.data())
                                 : text.size();
      option.argument = std::string(core::text::strip(text.substr(from, to - from)));
      // With no closing parenthesis the argument takes the rest of the text, and this index lies
      // past the end, which stops the loop.
      i = close + 1;
    }
    options.push_back(std::move(option));
  }
  return options;
}

// True when the CICS command `first` takes `second` as its second command word.
bool is_command_pair(std::string_view first, std::string_view second) {
  struct Pair {
    std::string_view first;
    std::string_view second;
  };
  // Pairs are listed one by one where the second word might otherwise be an ordinary option: WRITE
  // OPERATOR is a command, but in WRITE FILE('F') the word FILE is an option of WRITE. Both words
  // are expected in upper case.
  static constexpr Pair kPairs[] = {
      {"SEND", "MAP"},        {"SEND", "TEXT"},        {"SEND", "CONTROL"},
      {"SEND", "PAGE"},       {"SEND", "PARTNSET"},    {"RECEIVE", "MAP"},
      {"RECEIVE", "PARTN"},   {"HANDLE", "CONDITION"}, {"HANDLE", "ABEND"},
      {"HANDLE", "AID"},      {"IGNORE", "CONDITION"}, {"PUSH", "HANDLE"},
      {"POP", "HANDLE"},      {"WRITEQ", "TS"},        {"WRITEQ", "TD"},
      {"READQ", "TS"},        {"READQ", "TD"},         {"DELETEQ", "TS"},
      {"DELETEQ", "TD"},      {"WRITE", "OPERATOR"},   {"WRITE", "JOURNALNAME"},
      {"GET", "CONTAINER"},   {"GET", "COUNTER"},      {"GET", "DCOUNTER"},
      {"PUT", "CONTAINER"},   {"MOVE", "CONTAINER"},   {"DELETE", "CONTAINER"},
      {"DELETE", "COUNTER"},  {"DELETE", "DCOUNTER"},  {"DUMP", "TRANSACTION"},
      {"WAIT", "EVENT"},      {"WAIT", "EXTERNAL"},    {"WAIT", "JOURNALNAME"},
      {"CHANGE", "PASSWORD"}, {"CHANGE", "TASK"},      {"VERIFY", "PASSWORD"},
      {"QUERY", "SECURITY"},  {"QUERY", "CHANNEL"},    {"QUERY", "COUNTER"},
      {"ENTER", "TRACENUM"},  {"START", "BROWSE"},     {"BIF", "DEEDIT"},
      {"BIF", "DIGEST"},
  };
  // System and web commands always name their object in the second word.
  static constexpr std::array<std::string_view, 11> kAlwaysPaired = {
      "INQUIRE",  "SET",    "CREATE",  "DISCARD", "ISSUE",  "WEB",
      "DOCUMENT", "ENABLE", "DISABLE", "COLLECT", "EXTRACT"};
  if (is_one_of(first, kAlwaysPaired)) return true;
  return std::any_of(std::begin(kPairs), std::end(kPairs), [&](const Pair& pair) {
    return pair.first == first && pair.second == second;
  });
}

// The arguments of the options that have one, in order.
std::vector<std::string> arguments(const ExecOptions& options) {
  std::vector<std::string> out;
  for (const ExecOption& option : options) {
    // Tests for presence, not content: NAME() contributes an empty string, a bare NAME contributes
    // nothing.
    if (option.argument) out.push_back(*option.argument);
  }
  return out;
}

}  // namespace

// For READ FILE('CUST') INTO(WS-REC) the command is READ, the operands are 'CUST' and WS-REC, and
// the sole data reference is WS-REC. Text that does not begin with a word leaves the command
// unset, and its options are read from the first token.
models::ExecCICSStatementPtr parse_cics(std::string text,
                                        std::optional<models::SourceLocation> location) {
  auto statement = core::create_node<models::ExecCICSStatement>(location);
  statement->statement_type = "EXEC CICS";
  const std::vector<CommandToken> tokens = tokenize(text);
  std::size_t options_from = 0;
  if (!tokens.empty() && tokens[0].kind == Kind::word) {
    statement->command = upper(tokens[0].text);
    options_from = 1;
    if (tokens.size() > 1 && tokens[1].kind == Kind::word &&
        is_command_pair(statement->command, upper(tokens[1].text))) {
      statement->command += ' ' + upper(tokens[1].text);
      // A second word with an argument (MAP(M), CONTAINER(C)) is an option as well.
      options_from = tokens.size() > 2 && tokens[2].kind == Kind::open ? 1 : 2;
    }
  }
  statement->options = read_options(text, tokens, options_from);

  // The arguments of these commands are paragraph labels, as in HANDLE CONDITION NOTFND(PARA-1).
  // They stay in the operands but must not be reported as data references.
  const std::string& command = statement->command;
  const bool labels_only =
      command == "HANDLE CONDITION" || command == "IGNORE CONDITION" || command == "HANDLE AID";
  statement->operands = arguments(statement->options);
  DataNames names(statement->data_references);
  for (const ExecOption& option : statement->options) {
    if (!option.argument || labels_only) continue;
    if (command == "HANDLE ABEND" && option.name == "LABEL") continue;
    names.add_argument(*option.argument);
  }
  // Must come after the last use of `tokens`, whose views point into `text`. The options and data
  // references hold copies and are unaffected.
  statement->command_text = std::move(text);
  return statement;
}

// Works like parse_cics but takes a single function word: GU SEGMENT(CUST) INTO(WS-CUST) has
// function GU, two options and the data reference WS-CUST.
models::ExecDLIStatementPtr parse_dli(std::string text,
                                      std::optional<models::SourceLocation> location) {
  auto statement = core::create_node<models::ExecDLIStatement>(location);
  statement->statement_type = "EXEC DLI";
  const std::vector<CommandToken> tokens = tokenize(text);
  std::size_t options_from = 0;
  if (!tokens.empty() && tokens[0].kind == Kind::word) {
    statement->function = upper(tokens[0].text);
    options_from = 1;
  }
  statement->options = read_options(text, tokens, options_from);

  statement->operands = arguments(statement->options);
  DataNames names(statement->data_references);
  for (const ExecOption& option : statement->options) {
    if (!option.argument) continue;
    const std::string_view argument = *option.argument;
    if (option.name == "SEGMENT" || option.name == "PSB") {
      // SEGMENT(name) names the segment itself; SEGMENT((area)) holds it in a data item.
      if (argument.starts_with('(')) names.add_argument(argument);
      continue;
    }
    if (option.name != "WHERE") {
      names.add_argument(argument);
      continue;
    }
    // field op value [AND|OR field op value]...: the values, not the segment's field names.
    const std::vector<CommandToken> where = tokenize(argument);
    // Tells a field name from a value by position. In CUSTNO EQ WS-NO AND TYPE = 'A', CUSTNO is a
    // field, EQ is an operator and WS-NO is collected; AND then makes TYPE a field, and the
    // literal is ignored.
    bool expect_field = true;
    for (std::size_t i = 0; i < where.size(); ++i) {
      const std::string word = upper(where[i].text);
      const bool connector =
          word == "AND" || word == "OR" || word == "&" || word == "|" || word == "*" || word == "+";
      if (connector) {
        expect_field = true;
      } else if (where[i].kind == Kind::word && expect_field) {
        expect_field = false;
      } else if (where[i].kind == Kind::word &&
                 !is_one_of(word,
                            std::array<std::string_view, 6>{"EQ", "NE", "GT", "GE", "LT", "LE"})) {
        // Passes one token at a time, so add_words still filters out numbers, figurative constants
        // and OF.
        names.add_words(where, i, i + 1);
      }
    }
  }
  statement->command_text = std::move(text);
  return statement;
}

}  // namespace ostrevan::parsers::embedded
