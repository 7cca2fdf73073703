// The coverage reporter as a program.

#include "ostrevan/analysis/command_line.hpp"
#include "ostrevan/analysis/tessabrin_command.hpp"

int main(int argc, char** argv) {
  return ostrevan::analysis::run_program(argc, argv, ostrevan::analysis::tessabrin::main);
}
