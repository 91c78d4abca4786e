#pragma once
// Diagnostic lines on standard error. Standard error may be closed (a
// launcher that went away): a line that cannot be written is dropped, it
// never ends the program.
#include <string_view>

// Writes the text as it is (lines end with their own "\n") and flushes.
void print_diagnostic(std::string_view text);
