#pragma once
// Commands to a running overlay ("--toggle", "--interact", "--quit"): a Unix
// socket beside the pid file, in the user's private runtime directory. The
// overlay listens on a thread of its own that never touches the frame: it
// takes one short request a connection (only from its own user), queues the
// command and wakes the frame (base/wake.hpp), and answers once the frame
// has taken it. A client that sends junk, too much or nothing is answered or
// dropped by that thread alone.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/wake.hpp"

enum class OverlayCommand { toggle, interact, quit };

// The request's word: "toggle", "interact", "quit".
std::string_view command_word(OverlayCommand command);

// One request line (without its newline); nothing for anything else.
std::optional<OverlayCommand> parse_command_word(std::string_view line);

// The socket's path: "the-tarnwick-overlay.sock" in the runtime folder,
// beside the pid file; the error says why there is no such folder.
std::expected<std::filesystem::path, std::string> command_socket_path();

// The longest request taken (a word and its newline fit many times over),
// and how long a connection may take to send it.
inline constexpr std::size_t max_request_bytes = 64;
inline constexpr std::chrono::milliseconds request_time_limit{1000};

struct CommandServer;  // the listening thread and its queue

// Binds the socket at path (0600), replacing a stale one left by a crashed
// run; a socket a live process still listens on is never taken over.
std::expected<CommandServer*, std::string> start_command_server(const std::filesystem::path& path);

// Stops the thread, closes the connections and removes the socket (if it is
// still ours). Null does nothing.
void stop_command_server(CommandServer* server);

// Called from the server's thread after a command was queued; returns once
// that thread is not inside the wake it replaced.
void set_command_wake(CommandServer& server, Wake wake);

// The frame: moves every waiting command into out; their senders are then
// told the overlay has taken them.
void take_commands(CommandServer& server, std::vector<OverlayCommand>& out);

// The client's side. Fails with one line: no overlay listens (no_overlay),
// something else is at the path, the listener is another user's (it is
// sent nothing), or the overlay refused or did not answer in time.
struct CommandFailure {
  bool no_overlay = false;
  std::string message;
};
std::expected<void, CommandFailure> send_overlay_command(const std::filesystem::path& path,
                                                         OverlayCommand command,
                                                         std::chrono::milliseconds time_limit);
