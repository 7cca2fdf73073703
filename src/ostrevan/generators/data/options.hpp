#pragma once

namespace ostrevan::generators::data::options {

// Settings of the test-data generator. Rendering a value through a PICTURE depends on none of
// them; a default-constructed set is what every caller without preferences passes.
struct DataGeneratorOptions {
  bool operator==(const DataGeneratorOptions&) const = default;
};

}  // namespace ostrevan::generators::data::options
