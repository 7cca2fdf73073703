#pragma once

#include "ostrevan/core/exceptions.hpp"

namespace ostrevan::_errors {

// The same class as core::exceptions::ParseError, under the name the statement parsers import.
using ParseError = ostrevan::core::exceptions::ParseError;

}  // namespace ostrevan::_errors
