/*
 * Builds a COBOL program line by line from a seeded random stream. generate_cobol_program hands an
 * empty result to ProgramBuilder, whose build() writes the header, the data division and then the
 * procedure division through one Writer, which lays out the columns and keeps the line count that
 * ends both loops. The order matters: the data division leaves behind how many fields of each kind
 * it declared, and the statements pick field names within those ranges. A COPY statement also adds
 * its member's text to the result the first time that member is named.
 */
#include "support/cobol_generator.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace ostrevan::bench {

namespace {

constexpr std::size_t kCodeWidth = 65;  // columns 8-72

// A 32-bit xorshift generator. Zero would map to zero for ever, so a zero seed is swapped for a
// fixed nonzero state.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Gives 0 to bound - 1. A bound of 0 gives 0 without dividing or advancing the state, so a
  // copy_every of 0 turns every such draw into a COPY.
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : next() % bound; }

 private:
  std::uint32_t state_;
};

// Pads to at least four digits: 7 gives 0007, while 12345 keeps all five, so names stay distinct
// in large programs.
std::string numbered(const char* prefix, std::size_t n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%04zu", prefix, n);
  return buffer;
}

// Writes reference-format lines and counts them.
class Writer {
 public:
  Writer(std::string& out, bool sequence_numbers, std::string tag)
      : out_(out), sequence_numbers_(sequence_numbers), tag_(std::move(tag)) {}

  void line(std::string_view code, char indicator = ' ') {
    ++count_;
    if (sequence_numbers_) {
      char sequence[16];
      std::snprintf(sequence, sizeof sequence, "%06zu", (count_ * 100) % 1000000);
      out_ += sequence;
    } else {
      out_ += "      ";
    }
    out_ += indicator;
    out_ += code;
    if (sequence_numbers_) {
      // Padding to 65 puts the tag in column 73; six digits, the indicator and an 8-character tag
      // then make 80 columns. Longer code is not cut and would push the tag to the right.
      if (code.size() < kCodeWidth) out_.append(kCodeWidth - code.size(), ' ');
      out_ += tag_;
    }
    out_ += '\n';
  }

  void comment(std::string_view text) { line(text, '*'); }
  std::size_t count() const { return count_; }

 private:
  std::string& out_;
  bool sequence_numbers_;
  std::string tag_;
  std::size_t count_ = 0;
};

std::string data_copybook(std::size_t index, bool replacing, bool sequence_numbers) {
  std::string text;
  Writer w(text, sequence_numbers, numbered("CPYD", index));
  // With replacing, the placeholder lets each COPY give the fields its own prefix; otherwise the
  // member number is built in, as in CD0003.
  const std::string prefix = replacing ? ":TAG:" : numbered("CD", index);
  w.comment(" Record layout generated for benchmarks.");
  w.line(" 01  " + prefix + "-REC.");
  w.line("     05  " + prefix + "-KEY          PIC X(10).");
  w.line("     05  " + prefix + "-NAME         PIC X(30) VALUE SPACES.");
  w.line("     05  " + prefix + "-AMOUNT       PIC S9(9)V99 COMP-3 VALUE ZERO.");
  w.line("     05  " + prefix + "-STATUS       PIC X.");
  w.line("         88  " + prefix + "-ACTIVE   VALUE 'A'.");
  w.line("         88  " + prefix + "-CLOSED   VALUE 'C'.");
  w.line("     05  " + prefix + "-DATES OCCURS 4 TIMES.");
  w.line("         10  " + prefix + "-DATE     PIC 9(8).");
  return text;
}

std::string procedure_copybook(std::size_t index, bool replacing, bool sequence_numbers) {
  std::string text;
  Writer w(text, sequence_numbers, numbered("CPYP", index));
  // The first text and count fields are declared before any random entry, so these names resolve
  // wherever the copybook is used.
  const std::string target = replacing ? ":TAG:" : "WS-TEXT-0001";
  w.comment(" Shared statements generated for benchmarks.");
  w.line("     MOVE SPACES TO " + target);
  w.line("     ADD 1 TO WS-COUNT-0001");
  w.line("     IF WS-COUNT-0001 > 1000");
  w.line("        MOVE ZERO TO WS-COUNT-0001");
  w.line("     END-IF");
  return text;
}

class ProgramBuilder {
 public:
  ProgramBuilder(const CobolGeneratorOptions& options, GeneratedProgram& out)
      : options_(options),
        out_(out),
        random_(options.seed),
        w_(out.source, options.sequence_numbers, "BENCHPGM"),
        copybooks_(std::max<std::size_t>(options.copybook_count, 1)) {}

  void build() {
    out_.source.reserve(options_.lines * (options_.sequence_numbers ? 81 : 48));
    const double share = std::clamp(options_.data_division_share, 0.0, 1.0);
    const auto data_target = static_cast<std::size_t>(static_cast<double>(options_.lines) * share);
    header();
    data_division(data_target);
    out_.data_division_lines = w_.count();
    procedure_division();
    out_.line_count = w_.count();
  }

 private:
  void header() {
    w_.line(" IDENTIFICATION DIVISION.");
    w_.line(" PROGRAM-ID. BENCHPGM.");
    w_.line(" AUTHOR. BENCHMARK GENERATOR.");
    w_.line(" ENVIRONMENT DIVISION.");
    w_.line(" INPUT-OUTPUT SECTION.");
    w_.line(" FILE-CONTROL.");
    w_.line("     SELECT IN-FILE ASSIGN TO INFILE");
    w_.line("         ORGANIZATION IS SEQUENTIAL.");
  }

  void data_division(std::size_t target) {
    w_.line(" DATA DIVISION.");
    w_.line(" FILE SECTION.");
    w_.line(" FD  IN-FILE.");
    w_.line(" 01  IN-REC                       PIC X(80).");
    w_.line(" WORKING-STORAGE SECTION.");
    if (!options_.plain_cobol) w_.line("     EXEC SQL INCLUDE SQLCA END-EXEC.");
    // The fields every procedure statement may use.
    group();
    text_field();
    number_field();
    count_field();
    if (options_.dynamic_calls)
      w_.line("     05  WS-PGM-NAME               PIC X(8) VALUE 'SUBPGM01'.");
    // The lines above are written even when they already pass the target, and a two-line entry may
    // end one line past it.
    while (w_.count() < target) {
      if (options_.with_copy && random_.below(options_.copy_every) == 0) {
        copy_statement(true);
        continue;
      }
      switch (random_.below(12)) {
        case 0:
          group();
          break;
        case 1:
        case 2:
        case 3:
          text_field();
          break;
        case 4:
        case 5:
          number_field();
          break;
        case 6:
          count_field();
          break;
        case 7:
          w_.line("     05  " + numbered("WS-FLAG-", ++flags_) + "            PIC X VALUE 'N'.");
          w_.line("         88  " + numbered("WS-FLAG-ON-", flags_) + "       VALUE 'Y'.");
          break;
        case 8:
          w_.line("     05  " + numbered("WS-TABLE-", ++tables_) + " OCCURS 10 TIMES");
          w_.line("                                  PIC X(8).");
          break;
        case 9:
          w_.line("     05  " + numbered("WS-EDIT-", ++edits_) + "            PIC ZZ,ZZ9.99-.");
          break;
        case 10:
          continued_literal();
          break;
        default:
          w_.comment(" Working storage for the generated program.");
          break;
      }
    }
  }

  void group() {
    w_.line(" 01  " + numbered("WS-GROUP-", ++groups_) + ".");
    if (options_.plain_cobol) text_field();
  }

  void text_field() {
    w_.line("     05  " + numbered("WS-TEXT-", ++texts_) + "            PIC X(20) VALUE SPACES.");
  }

  void number_field() {
    w_.line("     05  " + numbered("WS-AMOUNT-", ++numbers_) +
            "          PIC S9(7)V99 COMP-3 VALUE 0.");
  }

  void count_field() {
    w_.line("     05  " + numbered("WS-COUNT-", ++counts_) + "           PIC 9(4) COMP VALUE 0.");
  }

  // A VALUE literal that runs through column 72 and goes on in a continuation line.
  void continued_literal() {
    // With WS-MSG-0001 the text up to the opening quote takes 38 characters, so 27 letters fill it
    // to 65. The literal stays open and must reach column 72, or blanks up to there would become
    // part of it. The next line reopens it with a quote; 27 + 29 characters fit in PIC X(90).
    std::string first = "     05  " + numbered("WS-MSG-", ++messages_) + " PIC X(90) VALUE '";
    while (first.size() < kCodeWidth)
      first += static_cast<char>('A' + first.size() % 26);
    w_.line(first);
    w_.line("    'CONTINUED TEXT OF THE MESSAGE'.", '-');
  }

  void copy_statement(bool data) {
    // Members are taken in turn, with one counter for both divisions: with 8 copybooks, three data
    // copies use CPYD0001 to CPYD0003 and the first procedure copy then names CPYP0004.
    const std::size_t index = next_copybook_++ % copybooks_ + 1;
    const std::string member = numbered(data ? "CPYD" : "CPYP", index);
    std::string statement = (data ? " COPY " : "     COPY ") + member;
    if (options_.with_replacing) {
      // Data copies get a fresh prefix so that a repeated member declares different names; a
      // procedure copy needs a field that already exists.
      const std::string by = data ? numbered("CP", ++copies_) : pick("WS-TEXT-", texts_);
      statement += " REPLACING ==:TAG:== BY ==" + by + "==";
    } else {
      ++copies_;
    }
    w_.line(statement + ".");
    ++out_.copy_statements;
    const bool known = std::any_of(out_.copybooks.begin(), out_.copybooks.end(),
                                   [&](const auto& entry) { return entry.first == member; });
    if (!known) {
      out_.copybooks.emplace_back(
          member,
          data ? data_copybook(index, options_.with_replacing, options_.sequence_numbers)
               : procedure_copybook(index, options_.with_replacing, options_.sequence_numbers));
    }
  }

  // Names a declared field: a count of 5 gives suffixes 0001 to 0005. The count must be at least
  // 1, or the name would have no declaration.
  std::string pick(const char* prefix, std::size_t count) {
    return numbered(prefix, random_.below(count) + 1);
  }

  void procedure_division() {
    w_.line(" PROCEDURE DIVISION.");
    w_.line(" 0000-MAIN.");
    w_.line("     OPEN INPUT IN-FILE");
    w_.line("     PERFORM " + numbered("1000-PARA-", 1) + " THRU " + numbered("1000-PARA-", 1) +
            "-EXIT");
    w_.line("     CLOSE IN-FILE");
    w_.line("     GOBACK.");
    // 0000-MAIN performs the first paragraph, so one is written even when the line target is
    // already met.
    while (w_.count() < options_.lines || paragraphs_ == 0) {
      const std::size_t paragraph = ++paragraphs_;
      const std::string name = numbered(" 1000-PARA-", paragraph);
      w_.line(name + ".");
      const std::size_t statements = 3 + random_.below(6);
      // The limit is checked between statements: a five-line one begun at lines - 1 ends at lines
      // + 4, and the three closing lines bring the total to lines + 7.
      for (std::size_t i = 0; i < statements && w_.count() < options_.lines; ++i)
        statement();
      // The generated statements carry no period, so this one ends the sentence; it also keeps the
      // paragraph from being empty when no statement fitted.
      w_.line("     CONTINUE.");
      w_.line(name + "-EXIT.");
      w_.line("     EXIT.");
    }
  }

  void statement() {
    if (options_.with_copy && random_.below(options_.copy_every) == 0) {
      copy_statement(false);
      return;
    }
    switch (random_.below(10)) {
      case 0:
      case 1:
        w_.line("     MOVE " + pick("WS-TEXT-", texts_) + " TO " + pick("WS-TEXT-", texts_));
        break;
      case 2:
        w_.line("     MOVE 'GENERATED VALUE' TO " + pick("WS-TEXT-", texts_));
        break;
      case 3:
        w_.line("     IF " + pick("WS-COUNT-", counts_) + " > 100");
        w_.line("        MOVE " + pick("WS-AMOUNT-", numbers_) + " TO " +
                pick("WS-AMOUNT-", numbers_));
        w_.line("     ELSE");
        w_.line("        ADD 1 TO " + pick("WS-COUNT-", counts_));
        w_.line("     END-IF");
        break;
      case 4:
        // Draws from the paragraphs up to the current one, which all get an -EXIT. That target
        // holds only EXIT, so the PERFORM cannot recurse.
        w_.line("     PERFORM " + numbered("1000-PARA-", random_.below(paragraphs_) + 1) + "-EXIT");
        break;
      case 5:
        if (options_.dynamic_calls && random_.below(2) == 0) {
          w_.line("     MOVE '" + numbered("SUB", random_.below(20) + 1) + "' TO WS-PGM-NAME");
          w_.line("     CALL WS-PGM-NAME USING BY REFERENCE " + pick("WS-TEXT-", texts_));
        } else {
          w_.line("     CALL 'SUBPGM01' USING BY REFERENCE " + pick("WS-TEXT-", texts_));
        }
        w_.line("                           BY CONTENT " + pick("WS-COUNT-", counts_));
        w_.line("         ON EXCEPTION DISPLAY 'CALL FAILED'");
        w_.line("     END-CALL");
        break;
      case 6:
        if (options_.plain_cobol) {
          w_.line("     MOVE " + pick("WS-COUNT-", counts_) + " TO " +
                  pick("WS-AMOUNT-", numbers_));
          break;
        }
        w_.line("     EXEC SQL");
        w_.line("         SELECT CUST_NAME, CUST_AMOUNT");
        w_.line("           INTO :" + pick("WS-TEXT-", texts_) +
                ", :" + pick("WS-AMOUNT-", numbers_));
        w_.line("           FROM CUSTOMER WHERE CUST_ID = :" + pick("WS-COUNT-", counts_));
        w_.line("     END-EXEC");
        break;
      case 7:
        w_.line("     COMPUTE " + pick("WS-AMOUNT-", numbers_) + " = " +
                pick("WS-AMOUNT-", numbers_) + " * 1.05 + 3");
        break;
      case 8:
        w_.line("     DISPLAY 'TOTAL: ' " + pick("WS-AMOUNT-", numbers_) + " UPON CONSOLE");
        break;
      default:
        w_.comment(" Business rule generated for the benchmark.");
        break;
    }
  }

  const CobolGeneratorOptions& options_;
  GeneratedProgram& out_;
  Random random_;
  Writer w_;
  std::size_t copybooks_;
  std::size_t next_copybook_ = 0;
  std::size_t copies_ = 0;
  std::size_t paragraphs_ = 0;
  // Each counter is both the last suffix given out and the number of such names declared, which is
  // what lets pick() use it as an upper bound.
  std::size_t groups_ = 0, texts_ = 0, numbers_ = 0, counts_ = 0, flags_ = 0, tables_ = 0,
              edits_ = 0, messages_ = 0;
};

}  // namespace

GeneratedProgram generate_cobol_program(const CobolGeneratorOptions& options) {
  GeneratedProgram program;
  ProgramBuilder(options, program).build();
  return program;
}

}  // namespace ostrevan::bench
