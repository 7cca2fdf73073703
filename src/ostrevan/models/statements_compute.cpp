/*
 * Lists the optional handler bodies of arithmetic, COMPUTE and exception nodes; the statement walk
 * reaches their nested statements only through these lists, so a body left out would go unvisited.
 */
#include "ostrevan/models/statements_compute.hpp"

namespace ostrevan::models {

std::vector<Statement::Body> ArithmeticStatement::bodies() const {
  return present_bodies(
      {{"on_size_error", &on_size_error}, {"not_on_size_error", &not_on_size_error}});
}

std::vector<Statement::Body> ComputeStatement::bodies() const {
  return present_bodies(
      {{"on_size_error", &on_size_error}, {"not_on_size_error", &not_on_size_error}});
}

std::vector<Statement::Body> ExceptionStatement::bodies() const {
  return present_bodies({{"on_exception", &on_exception}, {"not_on_exception", &not_on_exception}});
}

}  // namespace ostrevan::models
