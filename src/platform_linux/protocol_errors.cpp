/*
 * Receives X protocol errors, logs them at a limited rate and remembers the one that means the
 * overlay's own window is gone. The handler compares each error with the id given to
 * watch_own_window, and protocol_failure() hands the stored description to whoever polls it. The
 * mutex guards the rate limit; the description is published through atomics instead.
 */
#include "platform_linux/protocol_errors.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include <X11/Xlib.h>
#include <fmt/format.h>

#include "base/diagnostic.hpp"

std::optional<std::size_t> ErrorLogLimit::admit(std::chrono::steady_clock::time_point now) {
  if (count == burst) {
    // sent[0] is the oldest of the last three lines. With lines at 0, 100 and 200 ms, an error at
    // 900 ms is counted as left out; one at 1050 ms drops the 0 ms entry, goes out and returns 1.
    if (now - sent[0] < window) {
      ++left_out;
      return std::nullopt;
    }
    std::shift_left(std::begin(sent), std::end(sent), 1);
    --count;
  }
  sent[count++] = now;
  return std::exchange(left_out, 0);
}

namespace {

std::mutex log_mutex;  // Xlib calls the handler on whichever thread read the error
ErrorLogLimit limit;

std::atomic<std::uint32_t> own_window{0};
std::atomic<bool> noting{false};  // the first fatal error writes the description
std::atomic<bool> failed{false};  // set after the description is written
std::string failure;

// Xlib's name of a core request ("X_ChangeProperty"); an extension's request
// by its numbers, as naming it would take a round trip inside the handler.
std::string request_name(Display* display, const XErrorEvent& event) {
  if (event.request_code >= 128) {
    return fmt::format("extension request {}.{}", event.request_code, event.minor_code);
  }
  const std::string number = fmt::format("{}", event.request_code);
  char name[128] = {};
  // The empty default leaves name empty when the database has no entry, which selects the number
  // below.
  XGetErrorDatabaseText(display, "XRequest", number.c_str(), "", name, sizeof name);
  if (name[0] == '\0') return fmt::format("request {}", number);
  return name;
}

int log_protocol_error(Display* display, XErrorEvent* event) {
  char text[160] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  const std::string request = request_name(display, *event);
  const auto window = own_window.load();
  const bool gone = window != 0 && event->resourceid == window &&
                    (event->error_code == BadWindow || event->error_code == BadDrawable);
  // Done before the rate limit, so a fatal error counts even when its line is left out. The
  // exchange lets one error alone write the text, which then never changes under a reader.
  if (gone && !noting.exchange(true)) {
    failure = fmt::format("the overlay's window 0x{:x} no longer exists on the X server ({} in {})",
                          window, text, request);
    failed.store(true, std::memory_order_release);
  }

  const std::lock_guard lock(log_mutex);
  const auto left_out = limit.admit(std::chrono::steady_clock::now());
  if (!left_out) return 0;
  const std::string earlier =
      *left_out > 0 ? fmt::format(" ({} more before it not shown)", *left_out) : "";
  print_diagnostic(
      fmt::format("[x11] the X server refused a request: {} in {}, resource 0x{:x}; {}{}\n", text,
                  request, event->resourceid, gone ? "ending" : "carrying on", earlier));
  return 0;
}

}  // namespace

void watch_protocol_errors(_XDisplay* display) {
  if (display == nullptr) return;
  XSetErrorHandler(log_protocol_error);
}

void watch_own_window(std::uint32_t window) { own_window.store(window); }

std::optional<std::string> protocol_failure() {
  // Pairs with the release store: a thread that sees true also sees the finished text.
  if (!failed.load(std::memory_order_acquire)) return std::nullopt;
  return failure;
}
