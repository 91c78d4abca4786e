#pragma once
// X protocol errors on the toolkit's connection: a request the server refused
// (a property change on a window another client has just destroyed, a reply
// to a drag source that went away). Xlib's default reaction prints and exits
// from inside the event loop while the worker threads run; here each error is
// logged as one "[x11]" line, a few a second at most, and the program carries
// on. Only an error that says the overlay's own window is gone ends the loop,
// through start-up's shut-down like a lost display.
//
// Xlib keeps one protocol-error handler per process. The toolkit installs its
// own around some calls and then puts back the one it found, so this one must
// be in place before the toolkit's first window.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct _XDisplay;

// How many error lines go out: at most `burst` in any window of `window`;
// the first line after errors were left out says how many.
struct ErrorLogLimit {
  static constexpr int burst = 3;
  static constexpr std::chrono::milliseconds window{1000};
  std::chrono::steady_clock::time_point sent[burst]{};  // the last lines, oldest first
  int count = 0;                                        // lines sent so far, up to burst
  std::size_t left_out = 0;

  // Whether a line may go out at now; when it may, how many were left out
  // before it (and the count starts again).
  std::optional<std::size_t> admit(std::chrono::steady_clock::time_point now);
};

// Takes over Xlib's protocol-error handling for display (the toolkit's).
void watch_protocol_errors(_XDisplay* display);

// The toolkit's window: a BadWindow or BadDrawable naming it means it is gone.
void watch_own_window(std::uint32_t window);

// Set once an error showed that the program cannot carry on; any thread.
std::optional<std::string> protocol_failure();
