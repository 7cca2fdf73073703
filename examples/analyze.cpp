#include <iostream>

#include "ostrevan/models/program.hpp"

int main() {
  ostrevan::models::CobolProgram program("SAMPLE");
  std::cout << *program.program_name << "\n";
  return 0;
}
