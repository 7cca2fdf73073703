/*
 * Checks a file cache that all callers in the process share: reads through `_cached_read_file`
 * must return the right text and warnings and move the counters by exact amounts. Each test writes
 * small files into its own temporary folder, reads them, and compares the cache's statistics as
 * one value. Expected counters are absolute, so every test depends on the fixture emptying the
 * cache first and on the exact order of its own reads. Later tests cover eviction order, changes
 * of the limit, failed reads and several threads reading at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
#include "test_files.hpp"

namespace ostrevan::preprocess {
namespace {

// A warning the caller's list held before the call.
core::Diagnostic note(const char* text) {
  return core::Diagnostic::warning(core::DiagnosticCode::parser_warning, text);
}

using detail::_cached_read_file;
using testing::TempFolder;

// Member order matters: the tests fill it by position, so `Stats{1, 2048, 0, 1, 0}` means one
// entry, limit 2048, no hits, one miss, no evictions.
struct Stats {
  std::int64_t size, max_size, hits, misses, evictions;
  bool operator==(const Stats&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stats& s) {
  return out << "{size " << s.size << ", max " << s.max_size << ", hits " << s.hits << ", misses "
             << s.misses << ", evictions " << s.evictions << "}";
}

Stats stats() {
  // One call supplies all five numbers, so they describe the same snapshot.
  const auto value = get_file_cache_stats();
  return {value.at("size").get<std::int64_t>(), value.at("max_size").get<std::int64_t>(),
          value.at("hits").get<std::int64_t>(), value.at("misses").get<std::int64_t>(),
          value.at("evictions").get<std::int64_t>()};
}

class FileCache : public ::testing::Test {
 protected:
  // The limit has to be set as well as the cache cleared, because clearing keeps the current limit
  // and a previous test may have lowered it.
  void SetUp() override {
    set_file_cache_size(2048);
    clear_file_cache();
  }
  // Repeated here so that other suites in the same process don't inherit a small limit or leftover
  // entries.
  void TearDown() override {
    set_file_cache_size(2048);
    clear_file_cache();
  }

  std::filesystem::path write(const std::string& name, std::string_view bytes) {
    return folder_.write(name, bytes);
  }

  // Files f0.cpy .. f{n-1}.cpy, each holding its own name.
  std::vector<std::filesystem::path> files(int n) {
    std::vector<std::filesystem::path> out;
    for (int i = 0; i < n; ++i) {
      // The content equals the name, so the returned text alone shows which file was served.
      const std::string name = "f" + std::to_string(i) + ".cpy";
      out.push_back(write(name, name));
    }
    return out;
  }

  TempFolder folder_;
};

TEST_F(FileCache, StatsStartEmptyInTheirKeyOrder) {
  // Comparing the dumped text instead of the separate values also pins the order of the keys.
  EXPECT_EQ(core::json::dumps(get_file_cache_stats()),
            R"({"size": 0, "max_size": 2048, "hits": 0, "misses": 0, "evictions": 0})");
}

TEST_F(FileCache, SecondReadIsAHitThatReplaysTheWarnings) {
  // The byte E9 is not ASCII, so decoding this file produces exactly one warning.
  const auto path = write("latin.cpy", "       MOVE 'caf\xE9' TO X.\n");
  std::vector<core::Diagnostic> first;
  const std::string text = _cached_read_file(path, std::nullopt, &first);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ((stats()), (Stats{1, 2048, 0, 1, 0}));

  // Starting with an entry already in the list shows that a hit appends the stored warnings and
  // does not replace what the caller had.
  std::vector<core::Diagnostic> second = {note("earlier")};
  EXPECT_EQ(_cached_read_file(path, std::nullopt, &second), text);
  EXPECT_EQ(second, (std::vector<core::Diagnostic>{note("earlier"), first[0]}));
  EXPECT_EQ((stats()), (Stats{1, 2048, 1, 1, 0}));
}

TEST_F(FileCache, WarningsOfAReadWithoutListAreKept) {
  const auto path = write("latin.cpy", "       MOVE 'caf\xE9' TO X.\n");
  (void)_cached_read_file(path);
  // The first read had no list to fill, so this hit can only deliver the warning if it was stored
  // along with the text.
  std::vector<core::Diagnostic> warnings;
  (void)_cached_read_file(path, std::nullopt, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].text().find("Lossy decode of '" + path.string() + "' as ascii: 1 byte(s)"),
            std::string::npos);
}

TEST_F(FileCache, OverrideAndPolicyArePartOfTheKey) {
  const auto path = write("ebcdic.cpy", "\xC1\xC2\x40\xC3\x15");
  const std::string detected = _cached_read_file(path);
  const std::string as_cp037 = _cached_read_file(path, "cp037");
  const std::string strict = _cached_read_file(path, std::nullopt, nullptr, "strict");
  // An empty override is a codec name of its own (unknown: ASCII with replacement); it must
  // not share the entry of the absent override, in either order.
  const std::string empty = _cached_read_file(path, "");
  // The last input byte, 15, decodes to U+0085, which is C2 85 in UTF-8.
  EXPECT_EQ(detected, "AB C\xC2\x85");
  EXPECT_EQ(as_cp037, detected);
  EXPECT_EQ(strict, detected);
  // The three bytes above 7F each become U+FFFD (EF BF BD in UTF-8), while 40 is '@' in ASCII and
  // 15 passes through as a control character.
  EXPECT_EQ(empty, "\xEF\xBF\xBD\xEF\xBF\xBD@\xEF\xBF\xBD\x15");
  // One path gives four entries: no override, "cp037", the strict policy and the empty override.
  // Three of them hold equal text and still don't share an entry.
  EXPECT_EQ((stats()), (Stats{4, 2048, 0, 4, 0}));
  EXPECT_EQ(_cached_read_file(path), detected);
  EXPECT_EQ(_cached_read_file(path, ""), empty);
  EXPECT_EQ((stats()), (Stats{4, 2048, 2, 4, 0}));

  // The same two reads in reverse order: the empty override now comes first and must not answer
  // for the absent one.
  clear_file_cache();
  EXPECT_EQ(_cached_read_file(path, ""), empty);
  EXPECT_EQ(_cached_read_file(path), detected);
  // The literal name "auto" is a codec name too, not the absent override.
  EXPECT_THROW((void)_cached_read_file(path, "auto", nullptr, "strict"), EncodingError);
  // Three misses but two entries, because the failing "auto" read is counted and not stored.
  EXPECT_EQ((stats()), (Stats{2, 2048, 0, 3, 0}));
}

TEST_F(FileCache, PathsAreNotNormalized) {
  const auto path = write("a.cpy", "A\n");
  (void)_cached_read_file(path);
  (void)_cached_read_file(path.parent_path() / "." / "a.cpy");
  // Joining with "." leaves it in the path, so two spellings of one file are two keys.
  EXPECT_EQ((stats()), (Stats{2, 2048, 0, 2, 0}));
}

TEST_F(FileCache, LimitOfOneEvictsOnEveryNewKey) {
  const auto f = files(3);
  set_file_cache_size(1);
  (void)_cached_read_file(f[0]);
  (void)_cached_read_file(f[1]);
  (void)_cached_read_file(f[2]);
  // f1 pushes out f0 and f2 pushes out f1: three misses, two evictions.
  EXPECT_EQ((stats()), (Stats{1, 1, 0, 3, 2}));
  EXPECT_EQ(_cached_read_file(f[0]), "f0.cpy");  // evicted: a miss again
  EXPECT_EQ(_cached_read_file(f[0]), "f0.cpy");
  // Reading f0 again is the fourth miss and evicts f2; the read after it is the only hit.
  EXPECT_EQ((stats()), (Stats{1, 1, 1, 4, 3}));
}

TEST_F(FileCache, AHitMakesTheOldestEntryTheNewest) {
  const auto f = files(4);
  set_file_cache_size(3);
  for (int i = 0; i < 3; ++i)
    (void)_cached_read_file(f[i]);
  (void)_cached_read_file(f[0]);  // f1 is now the oldest
  (void)_cached_read_file(f[3]);  // evicts f1
  EXPECT_EQ((stats()), (Stats{3, 3, 1, 4, 1}));
  (void)_cached_read_file(f[0]);
  (void)_cached_read_file(f[2]);
  // Evicting by age of insertion would have dropped f0 instead of f1, and the hits would stop at
  // 2.
  EXPECT_EQ(stats().hits, 3);
  (void)_cached_read_file(f[1]);
  EXPECT_EQ(stats().misses, 5);
}

TEST_F(FileCache, ShrinkingTrimsTheLeastRecentlyUsed) {
  const auto f = files(50);
  for (const auto& path : f)
    (void)_cached_read_file(path);
  set_file_cache_size(10);
  // Entries dropped by lowering the limit count as evictions: 50 - 10 = 40.
  EXPECT_EQ((stats()), (Stats{10, 10, 0, 50, 40}));
  // Ten hits here prove that the survivors are the ten files read last.
  for (int i = 40; i < 50; ++i)
    (void)_cached_read_file(f[i]);
  EXPECT_EQ(stats().hits, 10);
  (void)_cached_read_file(f[39]);
  EXPECT_EQ((stats()), (Stats{10, 10, 10, 51, 41}));
  set_file_cache_size(100);  // raising the limit removes nothing
  EXPECT_EQ((stats()), (Stats{10, 100, 10, 51, 41}));
}

TEST_F(FileCache, SizeBelowOneIsRefused) {
  const auto f = files(2);
  for (const auto& path : f)
    (void)_cached_read_file(path);
  set_file_cache_size(5);
  const Stats before = stats();
  for (const std::int64_t size : {std::int64_t{0}, std::int64_t{-3}}) {
    try {
      set_file_cache_size(size);
      // FAIL() returns from the test without throwing, so the handler below doesn't catch it.
      FAIL();
    } catch (const core::exceptions::ValueError& error) {
      EXPECT_EQ(error.what(), "File cache size must be at least 1, got " + std::to_string(size));
    }
  }
  // A refused size must leave the limit at 5 and the entries and counters untouched.
  EXPECT_EQ(stats(), before);
}

TEST_F(FileCache, ClearResetsEntriesAndCountersButKeepsTheLimit) {
  const auto f = files(3);
  // Three files through a limit of two, then a repeat of the last, make each counter nonzero
  // before the clear: 2 entries, 1 hit, 3 misses, 1 eviction.
  set_file_cache_size(2);
  for (const auto& path : f)
    (void)_cached_read_file(path);
  (void)_cached_read_file(f[2]);
  clear_file_cache();
  EXPECT_EQ((stats()), (Stats{0, 2, 0, 0, 0}));
  (void)_cached_read_file(f[2]);
  EXPECT_EQ((stats()), (Stats{1, 2, 0, 1, 0}));
}

TEST_F(FileCache, AChangedFileIsServedFromTheCacheUntilCleared) {
  const auto path = write("c.cpy", "OLD\n");
  EXPECT_EQ(_cached_read_file(path), "OLD\n");
  write("c.cpy", "NEW CONTENT\n");
  EXPECT_EQ(_cached_read_file(path), "OLD\n");
  // A hit doesn't look at the disk, so even a deleted file is still served.
  std::filesystem::remove(path);
  EXPECT_EQ(_cached_read_file(path), "OLD\n");
  write("c.cpy", "NEW CONTENT\n");
  clear_file_cache();
  EXPECT_EQ(_cached_read_file(path), "NEW CONTENT\n");
}

TEST_F(FileCache, AFailedReadCountsAMissAndInsertsNothing) {
  const auto good = write("good.cpy", "A\n");
  // FF can't occur in valid UTF-8, so the strict read below has to throw.
  const auto bad = write("bad.cpy", "A\xFF\n");
  (void)_cached_read_file(good);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::vector<core::Diagnostic> warnings = {note("kept")};
    EXPECT_THROW((void)_cached_read_file(bad, "utf-8", &warnings, "strict"), EncodingError);
    EXPECT_THROW((void)_cached_read_file(folder_.path() / "missing.cpy", std::nullopt, &warnings),
                 EncodingError);
    // A failed read leaves the caller's list as it was.
    EXPECT_EQ(warning_texts(warnings), std::vector<std::string>{"kept"});
    // Each attempt adds two misses, one for the undecodable file and one for the missing one: 3,
    // then 5. The second attempt shows that failures are not remembered.
    EXPECT_EQ((stats()), (Stats{1, 2048, 0, 1 + 2 * attempt, 0}));
  }
  // A bad policy is a failed read, not a cached result.
  EXPECT_THROW((void)_cached_read_file(good, std::nullopt, nullptr, "ignore"), EncodingError);
  EXPECT_EQ(stats().size, 1);
}

TEST_F(FileCache, ConcurrentReadersKeepTheCountsConsistent) {
  const auto f = files(8);
  set_file_cache_size(3);
  constexpr int kThreads = 6;
  constexpr int kReads = 300;
  // Threads only count mismatches; the assertion runs on the main thread after the join.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kReads; ++i) {
        // 7 and 8 share no factor, so each thread visits all eight files in every eight reads,
        // starting at its own offset t. With room for three entries this keeps evictions going.
        const int which = (i * 7 + t) % 8;
        if (_cached_read_file(f[which]) != "f" + std::to_string(which) + ".cpy") ++wrong;
        if (i % 50 == 0) (void)get_file_cache_stats();
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
  const Stats s = stats();
  // Each of the 6 * 300 = 1800 reads must be counted exactly once, as a hit or as a miss.
  EXPECT_EQ(s.hits + s.misses, kThreads * kReads);
  EXPECT_LE(s.size, 3);
  // Two threads missing the same key at once insert one entry.
  EXPECT_LE(s.size + s.evictions, s.misses);
}

}  // namespace
}  // namespace ostrevan::preprocess
