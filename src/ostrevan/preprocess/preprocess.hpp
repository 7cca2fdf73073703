#pragma once

// The preprocessing package: copybook expansion, its settings and errors, and the
// expand-then-parse entry parse_cobol_with_expansion.

#include "ostrevan/preprocess/conditional.hpp"
#include "ostrevan/preprocess/copy_statement_parser.hpp"
#include "ostrevan/preprocess/exceptions.hpp"
#include "ostrevan/preprocess/models.hpp"
#include "ostrevan/preprocess/path_resolver.hpp"
#include "ostrevan/preprocess/validators.hpp"
#include "ostrevan/preprocess/welmarn.hpp"
