// The coverage command as a program.

#include "ostrevan/analysis/command_line.hpp"
#include "ostrevan/cli/coverage.hpp"

int main(int argc, char** argv) {
  return ostrevan::analysis::run_program(argc, argv, ostrevan::cli::main);
}
