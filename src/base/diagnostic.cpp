/*
 * Writes diagnostics, clearing stderr's sticky error flag after each attempt.
 */
#include "base/diagnostic.hpp"

#include <cstdio>

void print_diagnostic(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
  (void)std::fflush(stderr);
  std::clearerr(stderr);
}
