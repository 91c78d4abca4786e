/*
 * Turns the argument list into one CommandLine record, stopping at the first invalid argument or
 * at a request for help. read_command_line walks the arguments with an index, which take moves on
 * when an option uses up a value; take looks the option up in the options table, fills the record
 * and returns a text when something is wrong. Combinations that depend on the whole line are
 * checked after the walk, so the order of the options does not matter to them.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/decimal.hpp"

namespace {

enum class Option {
  probe,
  help,
  overlay,
  windowed,
  mock,
  auto_close_ms,
  harness_id,
  watch,
  with_game,
  autostart,
  toggle,
  interact,
  quit,
};

struct OptionName {
  std::string_view name;
  Option option;
  bool takes_value;  // the next argument, whatever it is, is its value
};

// Every option of the command line, once.
constexpr OptionName options[] = {
    {"--x11-probe", Option::probe, false},
    {"-h", Option::help, false},
    {"--help", Option::help, false},
    {"--overlay", Option::overlay, false},
    {"--windowed", Option::windowed, false},
    {"--mock", Option::mock, false},
    {"--auto-close-ms", Option::auto_close_ms, true},
    {"--harness-id", Option::harness_id, true},
    {"--watch", Option::watch, false},
    {"--with-game", Option::with_game, false},
    {"--autostart", Option::autostart, true},
    {"--toggle", Option::toggle, false},
    {"--interact", Option::interact, false},
    {"--quit", Option::quit, false},
};

// The match is exact, so "--harness-id=x" is unknown: a value has to be an argument of its own.
// The pointer leads into the constant table and stays valid.
const OptionName* find_option(std::string_view arg) {
  const auto found = std::ranges::find(options, arg, &OptionName::name);
  return found == std::end(options) ? nullptr : found;
}

// Every Option needs a row in options, since the search result is used without a check for the
// end. The first row wins, so help is named "-h".
std::string_view name_of(Option option) { return std::ranges::find(options, option, &OptionName::option)->name; }

constexpr std::pair<Option, OverlayCommand> commands[] = {
    {Option::toggle, OverlayCommand::toggle},
    {Option::interact, OverlayCommand::interact},
    {Option::quit, OverlayCommand::quit},
};

// Only for options with a row in commands (toggle, interact, quit); the search result is used
// unchecked here too.
OverlayCommand command_of(Option option) {
  return std::ranges::find(commands, option, &std::pair<Option, OverlayCommand>::first)->second;
}

std::string_view name_of(OverlayCommand command) {
  return name_of(std::ranges::find(commands, command, &std::pair<Option, OverlayCommand>::second)->first);
}

// Reads one option at args[i] (and its value), or says what is wrong.
std::optional<std::string> take(CommandLine& line, std::span<const std::string> args, std::size_t& i,
                                bool& windowed) {
  const std::string& arg = args[i];
  const OptionName* known = find_option(arg);
  if (known == nullptr) return fmt::format("unknown argument: {}", arg);
  // The value is missing only when the option is the last argument, and the cases below report
  // that. An option standing next is taken as the value: "--harness-id --mock" makes "--mock" the
  // id and leaves mock false.
  const std::optional<std::string> value =
      known->takes_value && i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
  if (known->takes_value && value) ++i;
  // Keeps the text as given, not the parsed result: "--auto-close-ms +250" adds the two entries
  // "--auto-close-ms" and "+250". It is called after the value has been checked, so a refused
  // option adds nothing.
  const auto overlay_option = [&] {
    line.overlay_args.push_back(arg);
    if (value) line.overlay_args.push_back(*value);
  };
  switch (known->option) {
    case Option::probe:
      break;  // looked for before reading
    case Option::help:
      line.help = true;
      break;
    case Option::overlay:
    case Option::windowed:
      line.overlay = known->option == Option::overlay;
      // Once set, this stays set: "--windowed --overlay" ends with overlay true, yet still counts
      // as windowed when "--watch" is checked against it.
      windowed = windowed || !*line.overlay;
      overlay_option();
      break;
    case Option::mock:
      line.mock = true;
      overlay_option();
      break;
    case Option::auto_close_ms: {
      if (!value) return fmt::format("{} requires a value", arg);
      const auto millis = parse_millis(*value);
      if (!millis) return fmt::format("{} must be a positive integer", arg);
      line.auto_close_ms = *millis;
      overlay_option();
      break;
    }
    case Option::harness_id:
      if (!value) return fmt::format("{} requires a value", arg);
      line.harness_id = *value;
      overlay_option();
      break;
    case Option::watch:
    case Option::with_game:
      // The same option twice passes; only the other one of the pair is refused.
      if (line.watch && *line.watch != arg) {
        return fmt::format("{} and {} cannot be combined", name_of(Option::watch), name_of(Option::with_game));
      }
      line.watch = arg;
      line.with_game = known->option == Option::with_game;
      break;
    case Option::autostart:
      if (!value || (*value != "on" && *value != "off")) return fmt::format("{} takes on or off", arg);
      // Which of two was meant cannot be told: neither wins.
      if (line.autostart) return fmt::format("{} is given more than once", arg);
      line.autostart = *value == "on";
      break;
    case Option::toggle:
    case Option::interact:
    case Option::quit:
      // Repeating one command is harmless, but "--toggle --quit" is refused, because the record
      // holds a single command.
      if (line.command && *line.command != command_of(known->option)) {
        return fmt::format("{} and {} cannot be combined", name_of(*line.command), arg);
      }
      line.command = command_of(known->option);
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> parse_millis(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parse_decimal(text);
}

CommandLine read_command_line(std::span<const std::string> args) {
  CommandLine line;
  // Searched before the walk, so an invalid argument in front cannot hide it: "--bogus
  // --x11-probe" sets both probe and error.
  line.probe = std::ranges::find(args, name_of(Option::probe)) != args.end();
  bool windowed = false;  // "--windowed" given
  for (std::size_t i = 0; i < args.size() && !line.help; ++i) {
    if (auto wrong = take(line, args, i, windowed)) {
      line.error = std::move(wrong);
      return line;
    }
  }
  // Help skips the combination checks: "--toggle --watch --help" gives help and no error.
  if (line.help) return line;
  // What each life takes besides its own option.
  const bool overlay_options = !line.overlay_args.empty();
  // At most one branch runs, so a line wrong in several ways gets one message, with autostart
  // checked first. "--toggle --mock" fails because "--mock" is in overlay_args, while "--watch
  // --mock" passes and keeps it there for the overlay.
  if (line.autostart) {
    if (line.watch || line.command || overlay_options) {
      line.error = fmt::format("{} on|off stands alone; it takes no other option", name_of(Option::autostart));
    }
  } else if (line.command) {
    if (line.watch || overlay_options) {
      line.error = fmt::format("{} stands alone; it takes no other option", name_of(*line.command));
    }
  } else if (line.watch && windowed) {
    line.error = fmt::format("{} cannot be combined with {}", name_of(Option::windowed), *line.watch);
  }
  return line;
}
