// Arbitrary bytes as a variation catalog and a test-run results file, through artifact
// generation, the rule check and the artifact text. The first two bytes give the length of the
// catalog part; the rest is the results file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrevan/analysis/tessabrin.hpp"
#include "ostrevan/core/charset.hpp"
#include "ostrevan/core/exceptions.hpp"
#include "ostrevan/core/json.hpp"

namespace {

namespace analysis = ostrevan::analysis;
namespace json = ostrevan::core::json;
namespace exceptions = ostrevan::core::exceptions;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t split = (data[0] | (data[1] << 8)) % (bytes.size() + 1);
  const std::string_view catalog = bytes.substr(0, split);
  const std::string_view results = bytes.substr(split);

  analysis::Tessabrin reporter("catalog.csv", "schema.json");
  try {
    analysis::detail::read_catalog(catalog, reporter.variations);
  } catch (const ostrevan::core::charset::UnicodeDecodeError&) {
    check(reporter.variations.empty());
  }
  try {
    const json::Value parsed = json::loads(ostrevan::core::charset::decode(results, "utf-8"));
    if (parsed.is_object()) analysis::detail::group_tests(reporter, parsed);
  } catch (const exceptions::ValueError&) {
  } catch (const exceptions::TypeError&) {
  }

  const analysis::IoCoverageArtifact artifact = reporter.generate_artifact();
  check(artifact.total_variations == reporter.variations.size());
  check(artifact.variations.size() == reporter.variations.size());
  (void)analysis::Tessabrin::validate_artifact(artifact);
  const std::string text = analysis::detail::artifact_text(artifact.to_dict());
  for (const char c : text)
    check(c == '\n' || (c >= ' ' && c <= '~'));
  check(json::loads(text) == artifact.to_dict());
  return 0;
}
