#pragma once

// Generator of valid fixed-format COBOL programs of any size, for benchmarks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostrevan::bench {

struct CobolGeneratorOptions {
  // Lines of the main program; the result has at least this many and at most a few more.
  std::size_t lines = 10'000;
  // Share of those lines spent in the DATA DIVISION (0 to 1).
  double data_division_share = 0.3;
  // COPY statements in the DATA and PROCEDURE DIVISIONs, and the copybooks they name.
  bool with_copy = true;
  // COPY ... REPLACING ==:TAG:== BY ==...==; the copybooks then carry the :TAG: placeholders.
  bool with_replacing = false;
  // Number of distinct data and procedure copybooks (each at least 1).
  std::size_t copybook_count = 8;
  // Roughly one line in this many is a COPY statement (when with_copy).
  std::size_t copy_every = 200;
  // Sequence numbers in columns 1-6 and a tag in columns 73-80.
  bool sequence_numbers = true;
  // No EXEC SQL blocks and no group without subordinate items, so that a compiler without an SQL
  // preprocessor accepts the program (the statement mix stays the same otherwise).
  bool plain_cobol = false;
  // Half the CALL statements name their program through WS-PGM-NAME, which a VALUE clause and
  // a MOVE before each such CALL give a literal program name.
  bool dynamic_calls = false;
  std::uint32_t seed = 20240601;
};

struct GeneratedProgram {
  std::string source;
  // Copybook member name and text (reference format), in the order first referenced.
  std::vector<std::pair<std::string, std::string>> copybooks;
  std::size_t line_count = 0;
  std::size_t data_division_lines = 0;
  std::size_t copy_statements = 0;
};

GeneratedProgram generate_cobol_program(const CobolGeneratorOptions& options = {});

}  // namespace ostrevan::bench
