// The one-pass survey against the separate searches it stands for, whole and in pieces of every
// small size; the corpus also on several threads.

#include "ostrevan/preprocess/source_survey.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrevan/core/text.hpp"
#include "ostrevan/preprocess/reference_format.hpp"
#include "support/carddemo.hpp"

namespace {

namespace fs = std::filesystem;
namespace pp = ostrevan::preprocess;
namespace text = ostrevan::core::text;

// Binary mode, so that CR LF pairs and bytes outside ASCII reach the survey and the searches
// unchanged.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A piece size of 1 puts a cut between all neighbouring bytes, so a word, a ">>" or a CR LF is
// found just if matches carry over from piece to piece. The odd sizes move the cuts through the
// text.
const std::vector<std::size_t> kEveryPieceSize = {
    pp::detail::SURVEY_PIECE_BYTES, 1, 2, 3, 7, 16, 17, 23, 4096};

// The separate searches run once on the whole text and give the expected answers. The survey then
// has to give the same ones for each piece size and number of workers, so neither may influence
// the result.
void expect_as_searched(const std::string& source, const std::string& label,
                        const std::vector<std::size_t>& piece_sizes = kEveryPieceSize,
                        unsigned workers = 1) {
  const bool copy = text::contains_ascii_upper(source, "COPY");
  const bool replace = text::contains_ascii_upper(source, "REPLACE");
  const bool include = text::contains_ascii_upper(source, "INCLUDE");
  const bool directives = source.find(">>") != std::string::npos;
  const std::size_t lines = pp::detail::count_lines(source);
  for (const std::size_t piece : piece_sizes) {
    const pp::detail::SourceSurvey survey = pp::detail::survey_source(source, piece, workers);
    const std::string where = label + " in pieces of " + std::to_string(piece);
    EXPECT_EQ(survey.copy, copy) << where;
    EXPECT_EQ(survey.replace, replace) << where;
    EXPECT_EQ(survey.include, include) << where;
    EXPECT_EQ(survey.directives, directives) << where;
    EXPECT_EQ(survey.lines, lines) << where;
  }
}

// Each word and ">>" at every place of a block and of the text's end, in either case and cut
// short; ">>" also beside 0x1E, which folds onto '>'.
TEST(SourceSurveyTest, FindsWhatTheSearchesFind) {
  // The shortened words and the single '>' must not be found. 0xC2 0xA7 shares its first byte with
  // the line end U+0085 but ends no line.
  const std::vector<std::string> marks = {"COPY",    "copy",     "CoPy",     "COP",     "REPLACE",
                                          "replace", "REPLAC",   "INCLUDE",  "include", "INCLUD",
                                          ">>",      ">",        "\x1e>",    ">\x1e",   "\r",
                                          "\r\n",    "\xC2\x85", "\xC2\xA7", "\n"};
  for (const std::string& mark : marks) {
    // Position 40 appends the mark. At 12 it lands right before a line feed, so a "\r" there forms
    // a CR LF, which counts as one line end.
    for (std::size_t at = 0; at <= 40; ++at) {
      std::string source(40, 'x');
      source[12] = '\n';
      source[33] = '\n';
      source.insert(at, mark);
      expect_as_searched(source, "'" + mark + "' at " + std::to_string(at));
      // Cut directly after the mark, so nothing follows that could complete it.
      expect_as_searched(source.substr(0, at + mark.size()), "'" + mark + "' ending the text");
    }
  }
  // Extremes of length and of line count: no bytes at all, nothing but line ends, and one line of
  // 70000 bytes.
  for (const std::string& source : {std::string(), std::string("\n"), std::string(5000, '\n'),
                                    std::string(70000, 'x') + "\n", std::string(300, 'e')}) {
    expect_as_searched(source, "text of " + std::to_string(source.size()) + " bytes");
  }
}

TEST(SourceSurveyTest, FixturesAndCorpusProgramsAsSearched) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(OSTREVAN_FIXTURES_DIR)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // The corpus is optional; without it the fixtures alone are surveyed.
  if (fs::exists(ostrevan::test_support::carddemo_app())) {
    for (const fs::path& program : ostrevan::test_support::carddemo_programs())
      files.push_back(program);
  }
  std::string all;
  for (const fs::path& file : files) {
    const std::string source = read(file);
    expect_as_searched(source, file.string(), {pp::detail::SURVEY_PIECE_BYTES, 7, 17, 4096}, 4);
    all += source;
  }
  // Long enough for the default pieces to split it.
  while (all.size() <= 3 * pp::detail::SURVEY_PIECE_BYTES)
    all += all + "\n";
  // The text is now longer than three default pieces, so even the default size gives at least
  // four, enough for each of the four workers to have one.
  expect_as_searched(all, "every file together", {pp::detail::SURVEY_PIECE_BYTES, 65536, 100003},
                     4);
}

}  // namespace
