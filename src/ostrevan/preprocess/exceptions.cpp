#include "ostrevan/preprocess/exceptions.hpp"

#include <utility>

namespace ostrevan::preprocess {

EncodingError::EncodingError(std::string label, const std::string& message,
                             std::exception_ptr cause)
    : PreprocessError(message), label_(std::move(label)), cause_(std::move(cause)) {}

EncodingError::~EncodingError() = default;

}  // namespace ostrevan::preprocess
