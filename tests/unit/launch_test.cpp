/*
 * A table of command lines, environment variables and executable names is run through
 * read_command_line and launch_config, and each row's outcome is compared with what it expects. An
 * outcome is one of three alternatives: a configuration, a request for the usage text, or an error
 * with its message. The environment comes from a lookup built from the row's own map, so rows
 * cannot affect each other. A separate test covers a launch with no executable name, which the
 * table cannot express.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/launch.hpp"

namespace {

// Rows use designated initializers, so they state only what differs from the defaults here and
// must keep the order of these fields. The fields after outcome count only when it is "config".
struct Case {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> args;
  std::string exe = "the-tarnwick-overlay";
  // expected
  std::string outcome;  // "config", "usage" or "error:<text>"
  // Only the exact value "0" in OVERLAY_TRANSPARENT turns this off; "false", "00" and an empty
  // value leave it on. Flags beat the variable, and the later of --overlay and --windowed wins.
  bool overlay = true;
  // Set by --mock, by OVERLAY_MOCK being exactly "1", or by a preview executable name, which holds
  // even against OVERLAY_MOCK=0.
  bool mock = false;
  // No value means the configuration must have no auto-close at all. The range ends at
  // 18446744073709551615, the largest 64-bit value; one more is reported as not being a positive
  // integer. Zero parses but is refused with a message of its own, and only if it is the final
  // value: an environment 0 followed by --auto-close-ms 500 gives 500.
  std::optional<std::uint64_t> auto_close_ms;
  // Windowed mode adds its suffix first, then the harness id follows in brackets, even when the id
  // is empty.
  std::string title = "The Tarnwick Overlay";
};

LaunchOutcome run(const Case& c) {
  // A variable absent from the map gives nullopt, while one set to empty text gives that text, so
  // the two cases stay distinct for launch_config.
  EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    auto it = c.env.find(std::string(name));
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  return launch_config(read_command_line(c.args), env, c.exe);
}

// Arguments are judged from left to right: -h before --bogus gives the usage text, while --bogus
// before --help gives an error. An option that needs a value takes the next argument whatever it
// looks like, so --harness-id --mock makes "--mock" the id and leaves mock off. The preview ending
// is looked for with the extension removed: "overlay-preview.bin" counts and
// "tool.overlay-preview" does not.
const Case cases[] = {
    {.name = "defaults", .outcome = "config"},
    {.name = "windowed", .args = {"--windowed"}, .outcome = "config", .overlay = false,
     .title = "The Tarnwick Overlay (windowed)"},
    {.name = "later_wins_overlay", .args = {"--windowed", "--overlay"}, .outcome = "config"},
    {.name = "later_wins_windowed", .args = {"--overlay", "--windowed"}, .outcome = "config",
     .overlay = false, .title = "The Tarnwick Overlay (windowed)"},
    {.name = "transparent_0", .env = {{"OVERLAY_TRANSPARENT", "0"}}, .outcome = "config",
     .overlay = false, .title = "The Tarnwick Overlay (windowed)"},
    {.name = "transparent_false", .env = {{"OVERLAY_TRANSPARENT", "false"}}, .outcome = "config"},
    {.name = "transparent_00", .env = {{"OVERLAY_TRANSPARENT", "00"}}, .outcome = "config"},
    {.name = "transparent_empty", .env = {{"OVERLAY_TRANSPARENT", ""}}, .outcome = "config"},
    {.name = "overlay_beats_env_0", .env = {{"OVERLAY_TRANSPARENT", "0"}}, .args = {"--overlay"},
     .outcome = "config"},
    {.name = "mock_1", .env = {{"OVERLAY_MOCK", "1"}}, .outcome = "config", .mock = true},
    {.name = "mock_true", .env = {{"OVERLAY_MOCK", "true"}}, .outcome = "config"},
    {.name = "mock_01", .env = {{"OVERLAY_MOCK", "01"}}, .outcome = "config"},
    {.name = "mock_flag", .args = {"--mock"}, .outcome = "config", .mock = true},
    {.name = "preview", .exe = "the-tarnwick-overlay-preview", .outcome = "config",
     .overlay = false, .mock = true, .title = "The Tarnwick Overlay (windowed)"},
    {.name = "preview_with_extension", .exe = "overlay-preview.bin", .outcome = "config",
     .overlay = false, .mock = true, .title = "The Tarnwick Overlay (windowed)"},
    {.name = "preview_only_in_extension", .exe = "tool.overlay-preview", .outcome = "config"},
    {.name = "preview_ignores_mock_env", .env = {{"OVERLAY_MOCK", "0"}},
     .exe = "overlay-preview", .outcome = "config", .overlay = false, .mock = true,
     .title = "The Tarnwick Overlay (windowed)"},
    {.name = "preview_overlay_env", .env = {{"OVERLAY_TRANSPARENT", "1"}},
     .exe = "overlay-preview", .outcome = "config", .mock = true},
    {.name = "autoclose_env", .env = {{"OVERLAY_AUTOCLOSE_MS", "1500"}}, .outcome = "config",
     .auto_close_ms = 1500},
    {.name = "autoclose_env_bad_beats_help", .env = {{"OVERLAY_AUTOCLOSE_MS", "abc"}},
     .args = {"--help"}, .outcome = "error:OVERLAY_AUTOCLOSE_MS must be a positive integer"},
    {.name = "autoclose_env_zero_overridden", .env = {{"OVERLAY_AUTOCLOSE_MS", "0"}},
     .args = {"--auto-close-ms", "500"}, .outcome = "config", .auto_close_ms = 500},
    {.name = "autoclose_zero", .args = {"--auto-close-ms", "0"},
     .outcome = "error:auto-close duration must be greater than zero"},
    {.name = "autoclose_env_zero", .env = {{"OVERLAY_AUTOCLOSE_MS", "0"}},
     .outcome = "error:auto-close duration must be greater than zero"},
    {.name = "autoclose_plus", .args = {"--auto-close-ms", "+250"}, .outcome = "config",
     .auto_close_ms = 250},
    {.name = "autoclose_leading_zeros", .args = {"--auto-close-ms", "0007"}, .outcome = "config",
     .auto_close_ms = 7},
    {.name = "autoclose_max", .args = {"--auto-close-ms", "18446744073709551615"},
     .outcome = "config", .auto_close_ms = 18446744073709551615ull},
    {.name = "autoclose_overflow", .args = {"--auto-close-ms", "18446744073709551616"},
     .outcome = "error:--auto-close-ms must be a positive integer"},
    {.name = "autoclose_negative", .args = {"--auto-close-ms", "-5"},
     .outcome = "error:--auto-close-ms must be a positive integer"},
    {.name = "autoclose_exponent", .args = {"--auto-close-ms", "1e3"},
     .outcome = "error:--auto-close-ms must be a positive integer"},
    {.name = "autoclose_empty", .args = {"--auto-close-ms", ""},
     .outcome = "error:--auto-close-ms must be a positive integer"},
    {.name = "autoclose_lone_plus", .args = {"--auto-close-ms", "+"},
     .outcome = "error:--auto-close-ms must be a positive integer"},
    {.name = "autoclose_missing", .args = {"--auto-close-ms"},
     .outcome = "error:--auto-close-ms requires a value"},
    {.name = "autoclose_repeated", .args = {"--auto-close-ms", "10", "--auto-close-ms", "20"},
     .outcome = "config", .auto_close_ms = 20},
    {.name = "harness_id", .args = {"--harness-id", "abc"}, .outcome = "config",
     .title = "The Tarnwick Overlay [abc]"},
    {.name = "harness_id_empty", .args = {"--harness-id", ""}, .outcome = "config",
     .title = "The Tarnwick Overlay []"},
    {.name = "harness_id_takes_mock", .args = {"--harness-id", "--mock"}, .outcome = "config",
     .title = "The Tarnwick Overlay [--mock]"},
    {.name = "harness_id_windowed", .args = {"--windowed", "--harness-id", "a", "--harness-id", "b"},
     .outcome = "config", .overlay = false, .title = "The Tarnwick Overlay (windowed) [b]"},
    {.name = "harness_id_missing", .args = {"--harness-id"},
     .outcome = "error:--harness-id requires a value"},
    {.name = "unknown", .args = {"--mock", "--fast"}, .outcome = "error:unknown argument: --fast"},
    {.name = "equals_form_unknown", .args = {"--auto-close-ms=5"},
     .outcome = "error:unknown argument: --auto-close-ms=5"},
    {.name = "case_sensitive", .args = {"--Mock"}, .outcome = "error:unknown argument: --Mock"},
    {.name = "help", .args = {"--mock", "-h", "--bogus"}, .outcome = "usage"},
    {.name = "invalid_before_help", .args = {"--bogus", "--help"},
     .outcome = "error:unknown argument: --bogus"},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Case. Failures then show the row's name instead of a dump of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LaunchTable : public ::testing::TestWithParam<Case> {};

TEST_P(LaunchTable, DecidesModeAndErrors) {
  const Case& c = GetParam();
  const LaunchOutcome outcome = run(c);
  if (c.outcome == "usage") {
    EXPECT_TRUE(std::holds_alternative<ShowUsage>(outcome));
    return;
  }
  if (c.outcome.starts_with("error:")) {
    ASSERT_TRUE(std::holds_alternative<ConfigError>(outcome));
    // Six is the length of "error:"; the rest of the text must equal the whole message.
    EXPECT_EQ(std::get<ConfigError>(outcome).message, c.outcome.substr(6));
    return;
  }
  // This has to stop the test on a mismatch, because std::get below would throw for another
  // alternative.
  ASSERT_TRUE(std::holds_alternative<LaunchConfig>(outcome));
  const auto& config = std::get<LaunchConfig>(outcome);
  EXPECT_EQ(config.overlay, c.overlay);
  EXPECT_EQ(config.mock, c.mock);
  EXPECT_EQ(config.title, c.title);
  if (c.auto_close_ms) {
    ASSERT_TRUE(config.auto_close.has_value());
    EXPECT_EQ(config.auto_close->count(), *c.auto_close_ms);
  } else {
    EXPECT_FALSE(config.auto_close.has_value());
  }
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchTable, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Case::exe is a plain string, so run() cannot pass a missing name. Here the name is nullopt and
// the lookup finds no variable, which must give the ordinary overlay without mock data.
TEST(Launch, NoExecutableNameIsNotPreview) {
  const LaunchOutcome outcome =
      launch_config({}, [](std::string_view) { return std::optional<std::string>(); }, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<LaunchConfig>(outcome));
  EXPECT_TRUE(std::get<LaunchConfig>(outcome).overlay);
  EXPECT_FALSE(std::get<LaunchConfig>(outcome).mock);
}

}  // namespace
