#pragma once

// Parser hosts for tests: one keeps every warning and error it is handed, the other also fails
// the test on any error.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan/core/interfaces.hpp"
#include "ostrevan/core/source_location.hpp"
#include "ostrevan/models/program.hpp"

namespace ostrevan::test_support {

class RecordingHost : public core::IParserHost {
 public:
  struct Error {
    std::string message;
    std::optional<models::SourceLocation> location;
  };

  std::shared_ptr<models::CobolProgram> current_program() const override { return program; }
  bool has_add_warning() const override { return accepts_warnings; }
  void add_warning(const std::string& text) override { warnings.push_back(text); }
  void add_error(const std::string& message,
                 std::optional<models::SourceLocation> location) override {
    errors.push_back({message, location});
  }
  core::ErrorMode error_mode() const override { return mode; }

  // What current_program() returns.
  std::shared_ptr<models::CobolProgram> program;
  core::ErrorMode mode = core::ErrorMode::collect_all;
  // False plays a host without add_warning.
  bool accepts_warnings = true;

  std::vector<std::string> warnings;
  std::vector<Error> errors;
};

// A host for code that must report no error: each error is kept and fails the running test.
class WarningHost : public RecordingHost {
 public:
  void add_error(const std::string& message,
                 std::optional<models::SourceLocation> location) override {
    ADD_FAILURE() << "unexpected error: " << message;
    RecordingHost::add_error(message, location);
  }
};

}  // namespace ostrevan::test_support
