#pragma once

#include <exception>
#include <string>

#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::preprocess {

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

}  // namespace ostrevan::preprocess
