// The sanitizer build's leak check at the overlay's end runs while threads
// still run (they are never joined) and while the GL driver's libraries hold
// thread-local blocks allocated per thread. The sanitizer runtime of this
// compiler took some such blocks for an old C library's layout and read a
// range from the two words before them, and its leak tracer then crashed
// ("Tracer caught signal 11") at random; scripts/test turns that guess off.
// These cases run the probe under the suite's own sanitizer settings.
#include <gtest/gtest.h>

#include "support/run_binary.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)

RunResult probe(std::vector<std::string> args) {
  args.insert(args.begin(), DYNAMIC_TLS_MODULE);
  return run_binary({.args = std::move(args), .timeout = std::chrono::seconds(60),
                     .program = DYNAMIC_TLS_PROBE});
}

TEST(LeakCheck, RunsWithThreadsHoldingBlocksInALoadedModulesThreadStorage) {
  const RunResult kept = probe({});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err.find("Tracer caught signal"), std::string::npos) << kept.err;
  // A block held only in a module's thread-local storage is still found.
  EXPECT_EQ(kept.err.find("LeakSanitizer"), std::string::npos) << kept.err;

  // And a block lost for real is still reported, with where it came from.
  const RunResult lost = probe({"lose"});
  EXPECT_NE(lost.status, 0);
  EXPECT_NE(lost.err.find("Direct leak of 40 byte(s) in 1 object(s)"), std::string::npos) << lost.err;
  EXPECT_EQ(lost.err.find("Tracer caught signal"), std::string::npos) << lost.err;
}

#else

TEST(LeakCheck, RunsWithThreadsHoldingBlocksInALoadedModulesThreadStorage) {
  GTEST_SKIP() << "the leak check runs in the sanitizer build (scripts/test --sanitize address)";
}

#endif

}  // namespace
