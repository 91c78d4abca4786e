#include "platform_linux/display_loss.hpp"

#include <atomic>

#include <X11/Xlib.h>
#include <fmt/format.h>

namespace {

std::atomic<bool> noting{false};  // the first report writes the description
std::atomic<bool> lost{false};    // set after the description is written
std::string description;

// Xlib calls this on whichever thread met the broken connection (the GUI
// thread, or a thread that asked the toolkit for a frame).
// (errno says nothing reliable here: a vanished server leaves whatever the
// last failed call set.)
int note_loss(Display* display) {
  if (noting.exchange(true)) return 0;
  const char* name = DisplayString(display);
  description = fmt::format("lost the connection to the X server \"{}\"", name ? name : "");
  lost.store(true, std::memory_order_release);
  return 0;
}

// Returning instead of exiting: Xlib then fails every further request on this
// display at once, and the loop ends the program.
void keep_running(Display*, void*) {}

}  // namespace

void watch_display_loss(_XDisplay* display) {
  if (display == nullptr) return;
  XSetIOErrorHandler(note_loss);
  XSetIOErrorExitHandler(display, keep_running, nullptr);
}

std::optional<std::string> display_lost() {
  if (!lost.load(std::memory_order_acquire)) return std::nullopt;
  return description;
}
