// The command line and the environment. The input's lines are the arguments;
// a line "$NAME=VALUE" is an environment entry instead and "@NAME" the
// executable's name. The overlay's launch (the command line read once, then
// launch_config) is checked against a model of the launch rules written apart
// from it, for command lines that name none of the other lives' options;
// parse_millis against std::from_chars; and a trailing "--windowed"/"--overlay"
// must decide the mode of any valid launch.
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/launch.hpp"
#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "platform_linux/text_rules.hpp"

namespace {

// Accepts digits with at most one leading plus: "+250" gives 250, while "++5", "-1", "+" and "2s"
// give nothing. Zero passes here; the launch rules refuse it later.
std::optional<std::uint64_t> millis_model(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  // The text is all digits by now, so what can still fail is the range: 18446744073709551616, one
  // past the 64-bit maximum, is refused rather than wrapped.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One fuzz input taken apart. The transparent comparator lets the environment be searched by
// string_view without building a string.
struct Input {
  std::vector<std::string> args;
  std::map<std::string, std::string, std::less<>> env;
  std::optional<std::string> exe;
};

// Sorts the lines into arguments, environment entries and the executable's name. Empty lines are
// kept as empty arguments, so an empty input still gives one argument and a trailing newline adds
// another. If a name or an "@" line is repeated, the last one counts.
Input split(std::string_view text) {
  Input in;
  while (true) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.starts_with('$')) {
      // The first equals sign ends the name, so "$A=B=C" sets A to "B=C". An entry without one is
      // dropped and does not become an argument.
      const auto eq = line.find('=');
      if (eq != std::string_view::npos) in.env[std::string(line.substr(1, eq - 1))] = line.substr(eq + 1);
    } else if (line.starts_with('@')) {
      in.exe = line.substr(1);
    } else {
      in.args.emplace_back(line);
    }
    // Has to come before the prefix is removed: npos + 1 wraps to 0, so the last line would be
    // read again without end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return in;
}

// The options of the program's other lives (and the probe), which the model
// does not know.
bool names_another_life(const std::vector<std::string>& args) {
  // Matches an option anywhere, even as another's value: "--harness-id --quit" is left out of the
  // comparison too, though the model could read it.
  for (const std::string& a : args) {
    for (const char* other : {"--x11-probe", "--watch", "--with-game", "--autostart", "--toggle", "--interact",
                              "--quit"}) {
      if (a == other) return true;
    }
  }
  return false;
}

LaunchOutcome launch(const std::vector<std::string>& args, const EnvLookup& env,
                     const std::optional<std::string>& exe) {
  return launch_config(read_command_line(args), env, exe);
}

// The launch rules, stated directly.
LaunchOutcome model(const Input& in, const EnvLookup& env) {
  // The preview build is known by its file name without directory and extension, and by a
  // substring, so "overlay-preview-2" counts as well. It changes the defaults below: windowed
  // unless told otherwise, and always mocked.
  const bool preview = in.exe && std::filesystem::path(*in.exe).stem().string().find("overlay-preview") !=
                                     std::string::npos;
  const auto transparent = env("OVERLAY_TRANSPARENT");
  bool overlay = transparent ? *transparent != "0" : !preview;
  bool mock = preview || env("OVERLAY_MOCK") == std::optional<std::string>("1");
  std::optional<std::uint64_t> close;
  if (const auto value = env("OVERLAY_AUTOCLOSE_MS")) {
    // The environment is judged before the arguments, so a bad duration there is an error even
    // when the command line asks for help or gives a good one.
    close = millis_model(*value);
    if (!close) return ConfigError{"OVERLAY_AUTOCLOSE_MS must be a positive integer"};
  }
  std::optional<std::string> id;
  // Arguments are read left to right and the first one that ends the launch wins: "--help --bogus"
  // shows the usage, "--bogus --help" is an error.
  for (std::size_t i = 0; i < in.args.size(); ++i) {
    const std::string& a = in.args[i];
    const bool has_next = i + 1 < in.args.size();
    if (a == "-h" || a == "--help") return ShowUsage{};
    if (a == "--overlay" || a == "--windowed") {
      overlay = a == "--overlay";
    } else if (a == "--mock") {
      mock = true;
    } else if (a == "--auto-close-ms") {
      if (!has_next) return ConfigError{"--auto-close-ms requires a value"};
      // The next argument is taken as the value whatever it looks like, and the index moves past
      // it. Likewise "--harness-id --help" sets the id to "--help" and shows no usage.
      close = millis_model(in.args[++i]);
      if (!close) return ConfigError{"--auto-close-ms must be a positive integer"};
    } else if (a == "--harness-id") {
      if (!has_next) return ConfigError{"--harness-id requires a value"};
      id = in.args[++i];
    } else {
      return ConfigError{"unknown argument: " + a};
    }
  }
  // Checked only after all arguments, since a later value replaces an earlier one: a 0 from the
  // environment followed by "--auto-close-ms 5" launches with 5.
  if (close == std::uint64_t{0}) return ConfigError{"auto-close duration must be greater than zero"};
  // Built last because the mode may change up to the final argument. The harness id follows the
  // mode, as in "(windowed) [a1]".
  std::string title = overlay ? "The Tarnwick Overlay" : "The Tarnwick Overlay (windowed)";
  if (id) title += " [" + *id + "]";
  LaunchConfig config{.title = title, .overlay = overlay, .mock = mock, .preview = preview};
  if (close) config.auto_close = Millis(*close);
  return config;
}

// Compares the kind of outcome first, which also makes the std::get calls below valid. Errors must
// agree on their exact message; outcomes other than an error or a config are equal by kind alone.
bool same(const LaunchOutcome& a, const LaunchOutcome& b) {
  if (a.index() != b.index()) return false;
  if (const auto* ea = std::get_if<ConfigError>(&a)) return ea->message == std::get<ConfigError>(b).message;
  if (const auto* ca = std::get_if<LaunchConfig>(&a)) {
    const auto& cb = std::get<LaunchConfig>(b);
    return ca->title == cb.title && ca->auto_close == cb.auto_close && ca->overlay == cb.overlay &&
           ca->mock == cb.mock && ca->preview == cb.preview;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = split(as_text(data, size));
  // Like start-up's lookup: a value that is not valid UTF-8 counts as unset.
  const EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = in.env.find(name);
    if (found == in.env.end() || !utf8_well_formed(found->second)) return std::nullopt;
    return found->second;
  };
  // Runs for every input, even those the model can't judge, so a crash in reading the command line
  // is still found.
  const LaunchOutcome outcome = launch(in.args, env, in.exe);
  if (!names_another_life(in.args)) FUZZ_CHECK(same(outcome, model(in, env)));

  for (const std::string& arg : in.args) {
    const auto millis = parse_millis(arg);
    FUZZ_CHECK(millis == millis_model(arg));
    // Writing the number out and parsing it again must give the same value, whatever form it came
    // in: "+007" gives 7, and "7" gives 7 again.
    if (millis) FUZZ_CHECK(parse_millis(std::to_string(*millis)) == millis);
  }

  // A valid launch has no option still waiting for its value, so the appended argument is read as
  // an option of its own. Being last, it overrides earlier mode options and OVERLAY_TRANSPARENT.
  if (std::holds_alternative<LaunchConfig>(outcome) && !names_another_life(in.args)) {
    for (const char* last : {"--windowed", "--overlay"}) {
      std::vector<std::string> more = in.args;
      more.emplace_back(last);
      const auto with = launch(more, env, in.exe);
      const auto* config = std::get_if<LaunchConfig>(&with);
      FUZZ_CHECK(config != nullptr);
      FUZZ_CHECK(config->overlay == (std::string_view(last) == "--overlay"));
      FUZZ_CHECK(config->title.starts_with(config->overlay ? "The Tarnwick Overlay"
                                                            : "The Tarnwick Overlay (windowed)"));
    }
  }
  return 0;
}
