#pragma once

#include <span>
#include <string>

// The coverage reporter's own command line.
namespace ostrevan::analysis::tessabrin {

// Generates the coverage artifact from a test run, or with --validate-only checks an artifact
// file written earlier. `argv` holds the program name and the arguments. Messages go to the
// standard output; returns 0 on success and 1 on failure. The argument parser ends with
// SystemExit (0 after help, 2 for a rejected command line); other failures propagate.
int main(std::span<const std::string> argv);

}  // namespace ostrevan::analysis::tessabrin
