#pragma once
// X11 tests run on the private Xvfb that the test script starts. Without a
// display they fail rather than skip, so a broken set-up cannot pass unseen.
#include <cstdlib>

#include <gtest/gtest.h>

#define REQUIRE_X11_DISPLAY()                                                         \
  do {                                                                                \
    if (std::getenv("DISPLAY") == nullptr)                                            \
      FAIL() << "no DISPLAY: run the X11 tests through scripts/test (private Xvfb)"; \
  } while (0)
