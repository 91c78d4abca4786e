#pragma once
// The toolkit's X server going away while the overlay runs. Xlib's default
// reaction is a message of its own and exit(1) from inside the event loop,
// which skips start-up's shut-down (the "Error: {}" line, the pid file). Here
// the loss is only noted; the loop sees it, ends, and leaves the dead
// connection and everything on it alone.
#include <optional>
#include <string>

struct _XDisplay;

// Takes over Xlib's fatal I/O error handling for this display (the toolkit's).
void watch_display_loss(_XDisplay* display);

// The description of the loss once the connection is gone; any thread.
std::optional<std::string> display_lost();
