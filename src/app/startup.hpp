#pragma once
// The whole run of the program, from the command line to the exit status.
#include <string>
#include <vector>

// args excludes the program name.
int run_program(const std::vector<std::string>& args);
