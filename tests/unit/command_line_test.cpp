// The command line read once: which life it asks for, what the watcher hands
// its overlays, and the first thing wrong with it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.hpp"

namespace {

// One row of the table: an argument list and the single string that describe() must produce for
// its parsed form.
struct LineCase {
  // Starts at the first option, without the program name, so an empty list stands for a bare start
  // and expects "plain:".
  std::vector<std::string> args;
  // "probe", "usage", "error:<text>", "on", "off", "send:<word>",
  // "watch:<args>", "with-game:<args>" or "plain:<args>"
  std::string expected;
};

// Flattens a parsed line into one string so that a row can be compared with a single EXPECT_EQ.
// The first matching check wins and hides the fields below it: a "usage" result, for instance,
// says nothing about what overlay_args holds.
std::string describe(const CommandLine& line) {
  if (line.probe) return "probe";
  if (line.error) return "error:" + *line.error;
  if (line.help) return "usage";
  // Two questions in one line: whether autostart was given at all, then which value it has. An
  // explicit "off" must yield "off" and not fall through to the overlay texts.
  if (line.autostart) return *line.autostart ? "on" : "off";
  if (line.command) return "send:" + std::string(command_word(*line.command));
  // with_game is read only when watch is set, so a "with-game:" result shows that both flags are
  // on.
  std::string text = !line.watch ? "plain:" : line.with_game ? "with-game:" : "watch:";
  // Each argument is followed by a space, the last one too, which is why the expected texts end in
  // one. For "--mock --watch --auto-close-ms 900" the result is "watch:--mock --auto-close-ms 900
  // ": --watch itself is not handed on, the rest keeps its order.
  for (const std::string& arg : line.overlay_args) text += arg + " ";
  return text;
}

}  // namespace

TEST(CommandLine, TellsTheLivesApartAndSaysTheFirstThingWrong) {
  const LineCase cases[] = {
      {{}, "plain:"},
      {{"--windowed", "--mock", "--auto-close-ms", "5"}, "plain:--windowed --mock --auto-close-ms 5 "},
      // A value of --harness-id or --auto-close-ms is never an option.
      {{"--harness-id", "--watch"}, "plain:--harness-id --watch "},
      {{"--auto-close-ms", "--with-game"}, "error:--auto-close-ms must be a positive integer"},
      {{"--watch"}, "watch:"},
      {{"--mock", "--watch", "--auto-close-ms", "900"}, "watch:--mock --auto-close-ms 900 "},
      {{"--with-game", "--overlay", "--harness-id", "--windowed"}, "with-game:--overlay --harness-id --windowed "},
      {{"--watch", "--watch"}, "watch:"},
      {{"--autostart", "on"}, "on"},
      {{"--autostart", "off"}, "off"},
      {{"--watch", "--with-game"}, "error:--watch and --with-game cannot be combined"},
      {{"--watch", "--windowed"}, "error:--windowed cannot be combined with --watch"},
      {{"--windowed", "--overlay", "--with-game"}, "error:--windowed cannot be combined with --with-game"},
      {{"--autostart"}, "error:--autostart takes on or off"},
      {{"--autostart", "yes"}, "error:--autostart takes on or off"},
      {{"--autostart", "off", "--autostart", "on"}, "error:--autostart is given more than once"},
      {{"--autostart", "on", "--mock"}, "error:--autostart on|off stands alone; it takes no other option"},
      {{"--watch", "--autostart", "off"}, "error:--autostart on|off stands alone; it takes no other option"},
      {{"--toggle"}, "send:toggle"},
      {{"--interact"}, "send:interact"},
      {{"--quit", "--quit"}, "send:quit"},
      {{"--harness-id", "--quit"}, "plain:--harness-id --quit "},
      {{"--toggle", "--quit"}, "error:--toggle and --quit cannot be combined"},
      {{"--toggle", "--mock"}, "error:--toggle stands alone; it takes no other option"},
      {{"--watch", "--interact"}, "error:--interact stands alone; it takes no other option"},
      {{"--mock", "--fast"}, "error:unknown argument: --fast"},
      {{"--auto-close-ms"}, "error:--auto-close-ms requires a value"},
      {{"--harness-id"}, "error:--harness-id requires a value"},
      // The probe is looked for before anything else, wherever it stands.
      {{"--x11-probe", "--toggle"}, "probe"},
      {{"--with-game", "--x11-probe"}, "probe"},
      {{"--bogus", "--x11-probe", "--auto-close-ms"}, "probe"},
      {{"--harness-id", "--x11-probe"}, "probe"},
      {{"--x11-probe=1"}, "error:unknown argument: --x11-probe=1"},
      // Nothing after the usage option is looked at; what came before was.
      {{"-h", "--toggle"}, "usage"},
      {{"--toggle", "--help"}, "usage"},
      {{"--watch", "--help", "--windowed"}, "usage"},
      {{"--mock", "-h", "--bogus"}, "usage"},
      {{"--bogus", "--help"}, "error:unknown argument: --bogus"},
      // The first argument wrong is named, not a combination found later.
      {{"--bogus", "--toggle"}, "error:unknown argument: --bogus"},
      {{"--toggle", "--bogus"}, "error:unknown argument: --bogus"},
  };
  for (const LineCase& c : cases) {
    // The printed argument list identifies the failing row, and EXPECT lets the remaining rows
    // still run.
    EXPECT_EQ(describe(read_command_line(c.args)), c.expected) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, MillisecondsAreWholeUnsignedNumbers) {
  // A leading plus sign is accepted, while the minus sign below is refused.
  EXPECT_EQ(parse_millis("+250"), 250u);
  EXPECT_EQ(parse_millis("0007"), 7u);
  // The largest value 64 unsigned bits can hold. One more, 18446744073709551616 in the list below,
  // must be refused and not wrap round to 0.
  EXPECT_EQ(parse_millis("18446744073709551615"), 18446744073709551615ull);
  // The empty text and the lone "+" have no digits. They must give nullopt, which a caller can
  // tell from a parsed 0.
  for (const char* wrong : {"-5", "1e3", "", "+", "18446744073709551616", " 5"}) {
    EXPECT_EQ(parse_millis(wrong), std::nullopt) << wrong;
  }
}
