#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::preprocess {

// The text with its control characters escaped (\n, \r, \t, \xNN), so that a message that
// names it stays on one line.
std::string on_one_line(std::string_view text);

// Source bytes that cannot be read or decoded. `label` names the content: the file path, or
// the caller's label for content in memory. what() is the message; cause() is the underlying
// error when there is one (an operating-system, decoding or codec lookup error), else null.
class EncodingError : public core::exceptions::PreprocessError {
 public:
  EncodingError(std::string label, const std::string& message, std::exception_ptr cause = nullptr);
  ~EncodingError() override;

  const std::string& label() const { return label_; }
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::string label_;
  std::exception_ptr cause_;
};

// COPY statements nested deeper than the configured maximum.
class NestingDepthError : public core::exceptions::PreprocessError {
 public:
  NestingDepthError(std::int64_t depth, std::int64_t maximum);
  ~NestingDepthError() override;

  std::int64_t depth() const { return depth_; }
  std::int64_t maximum() const { return maximum_; }

 private:
  std::int64_t depth_;
  std::int64_t maximum_;
};

// A copybook that copies itself, directly or through others. `chain` is the stack of files
// being expanded followed by the file that closes the cycle.
class CircularReferenceError : public core::exceptions::PreprocessError {
 public:
  explicit CircularReferenceError(std::vector<std::string> chain);
  ~CircularReferenceError() override;

  const std::vector<std::string>& chain() const { return chain_; }

 private:
  std::vector<std::string> chain_;
};

// The running total of inlined copybook bytes went past the configured maximum.
class TotalExpansionSizeExceededError : public core::exceptions::PreprocessError {
 public:
  TotalExpansionSizeExceededError(std::int64_t total_bytes, std::int64_t maximum);
  ~TotalExpansionSizeExceededError() override;

  std::int64_t total_bytes() const { return total_bytes_; }
  std::int64_t maximum() const { return maximum_; }

 private:
  std::int64_t total_bytes_;
  std::int64_t maximum_;
};

// No search folder holds the member. `notes` name what stood in the way: a folder that does not
// exist, is not a folder or cannot be entered, a folder found in place of the member.
class CopybookNotFoundError : public core::exceptions::PreprocessError {
 public:
  CopybookNotFoundError(std::string member, std::optional<std::string> library,
                        std::vector<std::string> searched_directories,
                        std::vector<std::string> notes = {});
  ~CopybookNotFoundError() override;

  const std::string& member() const { return member_; }
  const std::optional<std::string>& library() const { return library_; }
  const std::vector<std::string>& searched_directories() const { return searched_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::string member_;
  std::optional<std::string> library_;
  std::vector<std::string> searched_;
  std::vector<std::string> notes_;
};

// A copybook file that was found but cannot be opened or read (permission denied, ...).
class CopybookAccessError : public core::exceptions::PreprocessError {
 public:
  CopybookAccessError(std::string path, const std::string& reason);
  ~CopybookAccessError() override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A COPY statement that cannot be read (unterminated pseudo-text, no period, no name, an empty
// pattern), when such statements are not passed over.
class CopyStatementError : public core::exceptions::PreprocessError {
 public:
  explicit CopyStatementError(const std::string& message);
  ~CopyStatementError() override;
};

// A COPY name or library that would reach outside the search folders, or a candidate that is
// not a regular file.
class PathTraversalError : public core::exceptions::PreprocessError {
 public:
  PathTraversalError(std::string name, const std::string& reason);
  ~PathTraversalError() override;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// A copybook file larger than the per-copybook limit; raised before the file is read.
class CopybookSizeExceededError : public core::exceptions::PreprocessError {
 public:
  CopybookSizeExceededError(std::string path, std::int64_t size, std::int64_t maximum);
  ~CopybookSizeExceededError() override;

  const std::string& path() const { return path_; }
  std::int64_t size() const { return size_; }
  std::int64_t maximum() const { return maximum_; }

 private:
  std::string path_;
  std::int64_t size_;
  std::int64_t maximum_;
};

// Copybook content that cannot be COBOL text (binary data, a wrong encoding).
class CopybookSyntaxError : public core::exceptions::PreprocessError {
 public:
  CopybookSyntaxError(std::string path, const std::string& detail);
  ~CopybookSyntaxError() override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ostrevan::preprocess
