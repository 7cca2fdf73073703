#include "ostrevan/lexer_parallel.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "ostrevan/core/parallel.hpp"
#include "ostrevan/lexer_scanner.hpp"

namespace ostrevan::lexer::detail {

namespace {

constexpr std::size_t kPieceMinimumBytes = std::size_t{128} << 10;
constexpr unsigned kPiecesPerWorker = 4;
// Lines after a nominal cut searched for one that ends a sentence.
constexpr int kCutSearchLines = 200;
// Rounds that lex every mismatched piece again at once; the rest go one after the other.
constexpr int kParallelRounds = 3;

// Lines that end in [begin, end): a line ends at a line feed, at a carriage return not followed
// by one, and at U+0085 (as the lexer splits lines).
int line_ends(std::string_view source, std::size_t begin, std::size_t end) {
  const char* data = source.data();
  auto count = static_cast<int>(std::count(data + begin, data + end, '\n'));
  for (const void* at = std::memchr(data + begin, '\r', end - begin); at != nullptr;) {
    const auto i = static_cast<std::size_t>(static_cast<const char*>(at) - data);
    if (i + 1 >= source.size() || data[i + 1] != '\n') ++count;
    at = i + 1 < end ? std::memchr(data + i + 1, '\r', end - i - 1) : nullptr;
  }
  for (const void* at = std::memchr(data + begin, '\xC2', end - begin); at != nullptr;) {
    const auto i = static_cast<std::size_t>(static_cast<const char*>(at) - data);
    if (i + 1 < end && data[i + 1] == '\x85') ++count;
    at = i + 1 < end ? std::memchr(data + i + 1, '\xC2', end - i - 1) : nullptr;
  }
  return count;
}

// The division the last upper-case header of `text` names; kNone when there is none. A guess:
// headers in comments and literals count too.
Division last_division_header(std::string_view text) {
  constexpr std::string_view kDivision = "DIVISION";
  Division found = Division::kNone;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (const void* hit =
             ::memmem(at, static_cast<std::size_t>(end - at), kDivision.data(), kDivision.size())) {
    const auto header = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    at = static_cast<const char*>(hit) + kDivision.size();
    std::size_t word_end = header;
    while (word_end > 0 && text[word_end - 1] == ' ')
      --word_end;
    std::size_t word_begin = word_end;
    while (word_begin > 0 && is_word_char(text[word_begin - 1]))
      --word_begin;
    const std::string_view word = text.substr(word_begin, word_end - word_begin);
    if (word == "PROCEDURE") {
      found = Division::kProcedure;
    } else if (word == "DATA") {
      found = Division::kData;
    } else if (word == "ENVIRONMENT") {
      found = Division::kEnvironment;
    } else if (word == "IDENTIFICATION" || word == "ID") {
      found = Division::kIdentification;
    }
  }
  return found;
}

// The line [begin, end) ends with a period and the line after it continues nothing.
bool ends_sentence(std::string_view source, std::size_t begin, std::size_t end, bool free) {
  std::string_view line = source.substr(begin, end - begin);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!free) {
    constexpr std::size_t kIndicator = 6;
    constexpr std::size_t kMargin = 72;
    if (line.size() <= kIndicator || line[kIndicator] != ' ') return false;
    line = line.substr(0, kMargin);
    const std::size_t next_indicator = end + 1 + kIndicator;
    if (next_indicator < source.size() && source[next_indicator] == '-') return false;
  }
  line = trim(line);
  return !line.empty() && line.back() == '.';
}

// The first line start at or after `from` that follows a sentence's end within the search; the
// first line start otherwise (source.size() when none).
std::size_t cut_near(std::string_view source, std::size_t from, bool free) {
  const char* data = source.data();
  const auto* first =
      static_cast<const char*>(std::memchr(data + from, '\n', source.size() - from));
  if (first == nullptr) return source.size();
  std::size_t line_begin = static_cast<std::size_t>(first - data) + 1;
  for (int searched = 0; searched < kCutSearchLines && line_begin < source.size(); ++searched) {
    const auto* end =
        static_cast<const char*>(std::memchr(data + line_begin, '\n', source.size() - line_begin));
    if (end == nullptr) break;
    const auto line_end = static_cast<std::size_t>(end - data);
    if (ends_sentence(source, line_begin, line_end, free)) return line_end + 1;
    line_begin = line_end + 1;
  }
  return static_cast<std::size_t>(first - data) + 1;
}

struct Piece {
  std::size_t begin = 0;
  std::size_t stop = 0;
  int lines_before = 0;
  bool directives = false;  // some line of it may hold a >>SOURCE directive
  // The division in force at its start by the headers before it (first its own last header).
  Division division = Division::kNone;
  Carry start;
  Carry end;
  LexResult result;
  std::size_t seeded = 0;
  // The run met a division header, a format directive.
  bool division_named = false;
  bool format_named = false;
};

class PieceLexer {
 public:
  PieceLexer(std::string_view source, const LexOptions& options, std::vector<std::size_t> starts,
             unsigned workers)
      : source_(source), options_(options), workers_(workers) {
    std::sort(starts.begin(), starts.end());
    pieces_.emplace_back();
    for (const std::size_t start : starts) {
      if (start == 0 || start >= source.size() || source[start - 1] != '\n' ||
          start <= pieces_.back().begin)
        continue;
      pieces_.back().stop = start;
      pieces_.emplace_back().begin = start;
    }
    pieces_.back().stop = source.size();
  }

  LexResult run(std::shared_ptr<TokenTextStore> store) {
    survey();
    std::vector<std::size_t> all(pieces_.size());
    for (std::size_t i = 0; i < all.size(); ++i)
      all[i] = i;
    std::vector<Carry> guesses(pieces_.size());
    for (std::size_t i = 0; i < pieces_.size(); ++i)
      guesses[i] = i == 0 ? initial() : speculative(pieces_[i]);
    lex(all, guesses);
    for (int round = 1; round < kParallelRounds; ++round) {
      const std::vector<std::size_t> stale = plan(guesses);
      if (stale.empty()) break;
      lex(stale, guesses);
    }
    settle();
    return assemble(std::move(store));
  }

 private:
  // Line counts, directive marks and the divisions the pieces probably start in.
  void survey() {
    core::run_parallel(pieces_.size(), workers_, [this](std::size_t i) {
      Piece& piece = pieces_[i];
      piece.lines_before = line_ends(source_, piece.begin, piece.stop);
      const std::string_view text = source_.substr(piece.begin, piece.stop - piece.begin);
      piece.directives = text.find(">>") != std::string_view::npos;
      piece.division = last_division_header(text);
    });
    int lines = 0;
    Division division = Division::kNone;
    for (Piece& piece : pieces_) {
      const int in_piece = piece.lines_before;
      piece.lines_before = lines;
      lines += in_piece;
      directives_ = directives_ || piece.directives;
      const Division own = piece.division;
      piece.division = division;
      if (own != Division::kNone) division = own;
    }
  }

  Carry initial() const {
    Carry state;
    state.free = options_.format_changes.empty() && options_.free_format;
    return state;
  }

  // The state after a sentence's end, in the division the headers before the piece name.
  Carry speculative(const Piece& piece) const {
    Carry state = initial();
    state.offset = piece.begin;
    state.line = piece.lines_before;
    state.previous_line_has_text = true;
    state.division = piece.division;
    state.last_tokens[0].type = TokenType::PERIOD;
    state.last_token_count = 1;
    return state;
  }

  // The state a piece starts in when `before`, lexed from its start state, began in `guess`
  // instead: the end state, except that what the piece left as it found takes the guess's value.
  static Carry follow(const Piece& before, const Carry& guess) {
    Carry next = before.end;
    const Carry& from = before.start;
    if (!before.format_named) next.free = guess.free;
    if (!before.division_named) next.division = guess.division;
    if (before.end.decimal_comma == from.decimal_comma) next.decimal_comma = guess.decimal_comma;
    if (before.end.pseudo_text_unclosed_from == from.pseudo_text_unclosed_from)
      next.pseudo_text_unclosed_from = guess.pseudo_text_unclosed_from;
    if (before.end.exec_unclosed_from == from.exec_unclosed_from)
      next.exec_unclosed_from = guess.exec_unclosed_from;
    return next;
  }

  // The pieces whose start state is not the one their predecessor's run leads to; `guesses`
  // gets each piece's best start state.
  std::vector<std::size_t> plan(std::vector<Carry>& guesses) const {
    std::vector<std::size_t> stale;
    guesses[0] = initial();
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      if (i > 0) guesses[i] = follow(pieces_[i - 1], guesses[i - 1]);
      if (!same_carry(guesses[i], pieces_[i].start)) stale.push_back(i);
    }
    return stale;
  }

  void lex(const std::vector<std::size_t>& which, const std::vector<Carry>& guesses) {
    core::run_parallel(which.size(), workers_, [&](std::size_t n) {
      const std::size_t i = which[n];
      lex_piece(pieces_[i], guesses[i]);
    });
  }

  void lex_piece(Piece& piece, const Carry& start) const {
    Lexer lexer(source_, options_, start, piece.stop, directives_);
    lexer.lex_lines();
    piece.start = start;
    piece.end = lexer.carry();
    piece.seeded = lexer.seeded();
    piece.division_named = lexer.division_named();
    piece.format_named = lexer.format_named();
    piece.result = std::move(lexer.result());
  }

  // Lexes again, in order, every piece still not started where its predecessor ended.
  void settle() {
    for (std::size_t i = 1; i < pieces_.size(); ++i) {
      if (!same_carry(pieces_[i - 1].end, pieces_[i].start))
        lex_piece(pieces_[i], pieces_[i - 1].end);
    }
  }

  // Joins the pieces in order. Each piece's tokens are freed once copied, so that the tokens
  // are held twice over one piece at most.
  LexResult assemble(std::shared_ptr<TokenTextStore> store) {
    LexResult out;
    std::size_t total = 0;
    for (const Piece& piece : pieces_)
      total += piece.result.tokens.size() - piece.seeded;
    std::vector<Token>& tokens = out.tokens.vector();
    tokens.reserve(total);
    advise_huge_pages(out.tokens);
    if (!store) store = std::make_shared<TokenTextStore>();
    for (Piece& piece : pieces_) {
      LexResult& result = piece.result;
      std::vector<Token>& own = result.tokens.vector();
      tokens.insert(tokens.end(), own.begin() + static_cast<std::ptrdiff_t>(piece.seeded),
                    own.end());
      std::vector<Token>().swap(own);
      store->adopt(result.tokens.text_store());
      std::move(result.diagnostics.begin(), result.diagnostics.end(),
                std::back_inserter(out.diagnostics));
      out.decimal_point_is_comma.insert(out.decimal_point_is_comma.end(),
                                        result.decimal_point_is_comma.begin(),
                                        result.decimal_point_is_comma.end());
      out.free_format_lines = out.free_format_lines || result.free_format_lines;
    }
    out.tokens.use_store(std::move(store));
    return out;
  }

  std::string_view source_;
  const LexOptions& options_;
  unsigned workers_;
  bool directives_ = false;
  std::vector<Piece> pieces_;
};

}  // namespace

std::vector<std::size_t> piece_starts(std::string_view source, const LexOptions& options,
                                      unsigned workers) {
  const std::size_t pieces =
      std::clamp<std::size_t>(source.size() / kPieceMinimumBytes, 1, workers * kPiecesPerWorker);
  std::vector<std::size_t> starts;
  for (std::size_t i = 1; i < pieces; ++i) {
    const std::size_t from =
        std::max(source.size() / pieces * i, starts.empty() ? 0 : starts.back());
    const std::size_t cut = cut_near(source, from, options.free_format);
    if (cut >= source.size()) break;
    starts.push_back(cut);
  }
  return starts;
}

LexResult tokenize_in_pieces(std::string_view source, const LexOptions& options,
                             std::vector<std::size_t> starts, unsigned workers,
                             std::shared_ptr<TokenTextStore> store) {
  return PieceLexer(source, options, std::move(starts), workers).run(std::move(store));
}

}  // namespace ostrevan::lexer::detail
