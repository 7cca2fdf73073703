#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "ostrevan/core/source_location.hpp"

namespace ostrevan::core::exceptions {

// Root of every error the toolkit raises; what() is the message exactly as documented.
class OstrevanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A malformed statement or source construct.
class ParseError : public OstrevanError {
 public:
  explicit ParseError(const std::string& message,
                      std::optional<core::SourceLocation> location = std::nullopt)
      : OstrevanError(message), location_(location) {}
  const std::optional<core::SourceLocation>& location() const { return location_; }

 private:
  std::optional<core::SourceLocation> location_;
};

class FileNotFoundError : public OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

class ValueError : public OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

class TypeError : public OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

class KeyError : public OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

// JSON text that a strict reader refuses; line and column are 1-based.
class JSONDecodeError : public ValueError {
 public:
  JSONDecodeError(const std::string& message, int line, int column)
      : ValueError(message), line_(line), column_(column) {}
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// Base of the errors of source preprocessing (decoding, copybook expansion limits).
class PreprocessError : public OstrevanError {
 public:
  using OstrevanError::OstrevanError;
};

}  // namespace ostrevan::core::exceptions
