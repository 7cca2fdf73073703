// PROCEDURE DIVISION parser throughput on generated programs whose PROCEDURE DIVISION has 100k
// and 1M lines, with the toolkit's statement registry.
//
// The clock covers parse_division and _create_ast_node on tokens lexed beforehand; releasing the
// result is paused out.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/lexer.hpp"
#include "ostrevan/parsers/divisions/procedure.hpp"
#include "ostrevan/parsers/divisions/procedure_registry.hpp"
#include "support/cobol_generator.hpp"

namespace {

using ostrevan::lexer::Token;

// A stream over tokens owned elsewhere, so each run starts without copying them.
class TokenView : public ostrevan::core::ITokenStream {
 public:
  // Keeps a reference to `tokens`, so the list must outlive the view. `start` is the index of the
  // first token handed out.
  TokenView(const ostrevan::lexer::TokenList& tokens, std::size_t start)
      : tokens_(tokens), cursor_(start) {}

  // The pointer refers to an element of the shared list and stays usable after the cursor moves
  // on. At the end the cursor stays put and the result is null.
  const Token* consume() override { return is_empty() ? nullptr : &tokens_[cursor_++]; }
  bool is_empty() const override { return cursor_ >= tokens_.size(); }
  std::size_t position() const override { return cursor_; }
  const Token* previous() const override {
    return cursor_ == 0 || cursor_ > tokens_.size() ? nullptr : &tokens_[cursor_ - 1];
  }
  bool fixed_format() const override { return true; }

 protected:
  const Token* peek_at(std::size_t offset) const override {
    // The offset is compared with the tokens left, not added to the cursor, so a huge offset
    // cannot wrap around. The first test keeps the unsigned difference from going below zero. With
    // 10 tokens and the cursor at 8, offset 1 gives token 9 and offset 2 gives null.
    if (cursor_ >= tokens_.size() || offset >= tokens_.size() - cursor_) return nullptr;
    return &tokens_[cursor_ + offset];
  }

 private:
  const ostrevan::lexer::TokenList& tokens_;
  std::size_t cursor_;
};

// A lexed program kept for all runs of one size, with the place where its PROCEDURE DIVISION body
// begins.
struct Division {
  // The tokens may view the source's text, so the source stays with them.
  std::string source;
  ostrevan::lexer::TokenList tokens;
  // Index of the first token after "PROCEDURE DIVISION.".
  std::size_t start = 0;
  // Source lines after the division header, the figure that the lines/s rate is based on.
  std::size_t lines = 0;
};

// A token without a value matches no text.
bool value_is(const Token& token, std::string_view text) {
  return token.value && *token.value == text;
}

// Generates and lexes each size once, on first request. Map nodes do not move on insertion, so a
// returned reference stays valid when another size is added.
const Division& division_of(std::size_t lines) {
  static std::map<std::size_t, Division> divisions;
  auto found = divisions.find(lines);
  if (found != divisions.end()) return found->second;

  ostrevan::bench::CobolGeneratorOptions options;
  options.lines = lines;
  options.data_division_share = 0.0;
  options.with_copy = false;
  ostrevan::bench::GeneratedProgram program = ostrevan::bench::generate_cobol_program(options);
  Division division;
  division.source = std::move(program.source);
  division.tokens = ostrevan::lexer::tokenize(division.source).tokens;
  // The bound leaves room for the period after the two words, so `start` is at most the token
  // count. The first match ends the search.
  for (std::size_t i = 0; i + 2 < division.tokens.size(); ++i) {
    if (value_is(division.tokens[i], "PROCEDURE") && value_is(division.tokens[i + 1], "DIVISION")) {
      division.start = i + 3;
      const auto& location = division.tokens[i].location;
      division.lines =
          program.line_count - (location ? static_cast<std::size_t>(location->line) : 0);
      break;
    }
  }
  // Moving a string too long for its inline buffer hands over the same heap block, so tokens that
  // view the text still point at it after the move.
  return divisions.emplace(lines, std::move(division)).first->second;
}

void BM_ParseProcedureDivision(benchmark::State& state) {
  const Division& division = division_of(static_cast<std::size_t>(state.range(0)));
  // A header that was found gives a start of at least 3, so 0 can only mean that there was none.
  if (division.start == 0) {
    state.SkipWithError("the generated program has no PROCEDURE DIVISION");
    return;
  }
  ostrevan::parsers::divisions::install_statement_registry_factory();
  ostrevan::parsers::divisions::ProcedureDivisionParser parser;
  std::size_t statements = 0;
  for (auto _ : state) {
    // A new view each time puts the cursor back at the start of the division; the parser object is
    // reused.
    TokenView stream(division.tokens, division.start);
    // The optional, like the node pointer below, can be emptied by hand inside the paused stretch.
    // A plain local would be destroyed at the end of the loop body, with the clock running.
    std::optional<ostrevan::parsers::divisions::DivisionContent> content =
        parser.parse_division(stream);
    ostrevan::models::DivisionPtr node =
        parser._create_ast_node(nullptr, *content, ostrevan::models::SourceLocation(1, 8));
    benchmark::DoNotOptimize(node.get());
    statements = node->metadata["statement_count"].get<std::size_t>();
    state.PauseTiming();
    node.reset();
    content.reset();
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  // kIsRate divides by the measured time of the whole run, hence the multiplication by the
  // iteration count.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(division.lines) * iterations,
                                                 benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(division.lines);
  state.counters["statements"] = static_cast<double>(statements);
}

BENCHMARK(BM_ParseProcedureDivision)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1.0);

}  // namespace

BENCHMARK_MAIN();
