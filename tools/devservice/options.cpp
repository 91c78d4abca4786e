/*
 * Turns the command line into a DevOptions value, or into ShowUsage or an error message, which
 * main tells apart by the type held. The arguments are read once from left to right: switches are
 * handled first, then options that take the following argument as their value. Numeric values pass
 * through whole_number, and the first problem ends the parsing with its message. Nothing is
 * printed here.
 */
#include "options.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

namespace {

// Gives the number only if the whole text is one in base 10 and not above max. T decides the type
// parsed, so a value too large for T fails as well.
template <typename T>
std::optional<T> whole_number(const std::string& text, T max) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use: for "12x" it reads 12 with ptr at the
  // "x", which is not the end, so the text is refused.
  if (text.empty() || ec != std::errc{} || ptr != end || value > max) return std::nullopt;
  return value;
}

}  // namespace

// Printed for --help and after an argument error. The defaults and limits are typed out by hand,
// so a change to one in the code needs the same change here.
const char* usage_text() {
  return "tarnwick-devservice [--port N] [--approve-after N] [--approve-now] [--token TOKEN]\n"
         "                    [--version V] [--expires-in SECONDS] [--revoke-after N]\n"
         "                    [--names latin|world] [--pace N] [--party-churn SECONDS]\n"
         "                    [--token-file FILE] [--quiet]\n"
         "\n"
         "Plays the Tarnwick web service on 127.0.0.1 (default port 8765; 0 picks a free one).\n"
         "  --approve-after N     answer N link status polls with \"pending\", then link (default 3)\n"
         "  --approve-now         approve every pairing code as soon as it is issued\n"
         "  --token TOKEN         accept TOKEN as an access token from the start\n"
         "  --version V           version in the release manifest (default 0.3.0)\n"
         "  --expires-in SECONDS  lifetime of a pairing code (default 600)\n"
         "  --revoke-after N      answer 401 once a token has served N feeds (default: never)\n"
         "  --names world         players' names and species in Cyrillic, Greek, Chinese,\n"
         "                        Japanese and Korean, Arabic and Hebrew too with --party-churn\n"
         "                        (default latin)\n"
         "  --pace N              the world's clock runs N times faster: stats drift, the\n"
         "                        dinosaur walks and the party changes sooner (default 1)\n"
         "  --party-churn SECONDS party members join and leave every SECONDS of world time\n"
         "                        (default 0: one member who stays)\n"
         "  --token-file FILE     keep issued tokens in FILE (mode 0600) and accept them after\n"
         "                        a restart; /dev/revoke empties it\n"
         "  --quiet               no request log on standard error\n"
         "Press Enter on the terminal to approve the pending codes; POST /dev/revoke\n"
         "invalidates every token so the overlay links again.\n";
}

// A repeated option overrides the earlier one. Order matters for help too: "--help --port x" shows
// the usage, while "--port x --help" reports the bad port.
ParsedOptions parse_options(const std::vector<std::string>& args) {
  DevOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return ShowUsage{};
    if (arg == "--approve-now") {
      options.approve_now = true;
      continue;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    // A new option with a value needs an entry here and a branch below. Without the branch it
    // would land in the final else and set the version.
    const bool takes_value = arg == "--port" || arg == "--approve-after" || arg == "--token" ||
                             arg == "--version" || arg == "--expires-in" ||
                             arg == "--revoke-after" || arg == "--names" || arg == "--pace" ||
                             arg == "--party-churn" || arg == "--token-file";
    // The "--port=80" form also ends here, since names are compared whole and never split at "=".
    if (!takes_value) return fmt::format("unknown argument: {}", arg);
    if (i + 1 >= args.size()) return fmt::format("{} requires a value", arg);
    // Takes the next argument whatever it looks like and steps past it: "--token --quiet" makes
    // "--quiet" the token.
    const std::string& value = args[++i];
    if (arg == "--port") {
      const auto port = whole_number<int>(value, 65535);
      if (!port) return fmt::format("--port must be a number from 0 to 65535");
      options.port = *port;
    } else if (arg == "--approve-after") {
      const auto n = whole_number<unsigned>(value, 1'000'000);
      if (!n) return fmt::format("--approve-after must be a whole number");
      options.approve_after = *n;
    } else if (arg == "--revoke-after") {
      // Limited only by the type. 0 is accepted and means that tokens are not revoked by count.
      const auto n = whole_number<unsigned>(value, std::numeric_limits<unsigned>::max());
      if (!n) return fmt::format("--revoke-after must be a whole number");
      options.revoke_after = *n;
    } else if (arg == "--expires-in") {
      // Bounded so that the expiry time point cannot overflow the clock.
      const auto n = whole_number<std::uint64_t>(value, 10'000'000'000ULL);
      if (!n) return fmt::format("--expires-in must be a whole number of seconds");
      options.expires_in = *n;
    } else if (arg == "--pace") {
      const auto n = whole_number<unsigned>(value, 1000);
      // 0 would hold the world's clock at its start, as the running time is multiplied by this.
      if (!n || *n == 0) return fmt::format("--pace must be a whole number from 1 to 1000");
      options.pace = *n;
    } else if (arg == "--party-churn") {
      const auto n = whole_number<unsigned>(value, 86400);
      if (!n) return fmt::format("--party-churn must be a whole number of seconds up to 86400");
      options.party_churn = *n;
    } else if (arg == "--token-file") {
      // An empty path already means that no file is used, so it cannot be accepted as a name.
      if (value.empty()) return fmt::format("--token-file must not be empty");
      options.token_file = value;
    } else if (arg == "--names") {
      if (value != "latin" && value != "world") return fmt::format("--names must be latin or world");
      options.world_names = value == "world";
    } else if (arg == "--token") {
      // Goes into an HTTP header: printable ASCII without spaces only.
      if (value.empty()) return fmt::format("--token must not be empty");
      for (const char c : value) {
        // Bytes of non-ASCII text fail on either kind of char: negative ones are below the space,
        // unsigned ones above "~".
        if (c <= ' ' || c > '~') return fmt::format("--token must be printable ASCII without spaces");
      }
      options.token = value;
    } else {
      // Reached by --version alone. The value also becomes part of the installer's file name in
      // the release manifest.
      if (value.empty()) return fmt::format("--version must not be empty");
      options.version = value;
    }
  }
  return options;
}
