#include "support/session_bus.hpp"

#include <sstream>

#include "support/waiting.hpp"

using namespace std::chrono_literals;

PrivateSessionBus::PrivateSessionBus() {
  // --nofork keeps the daemon in the process the guard holds.
  daemon = ChildGuard(start_binary({.args = {"--session", "--nofork", "--print-address"},
                                    .program = "/usr/bin/dbus-daemon"}));
  std::string out;
  wait_until(
      [&] {
        read_available(daemon.running.out_fd, out);
        return out.find('\n') != std::string::npos;
      },
      10s);
  if (const auto end = out.find('\n'); end != std::string::npos) address = out.substr(0, end);
}

NotificationService::NotificationService(const PrivateSessionBus& bus) : record(dir.path / "received") {
  process = ChildGuard(start_binary({.args = {record.string()},
                                     .env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address}},
                                     .program = NOTIFICATION_STANDIN_BINARY}));
  std::string out;
  ready = wait_until(
      [&] {
        read_available(process.running.out_fd, out);
        return out == "ready\n";
      },
      10s);
}

std::vector<ReceivedNotification> NotificationService::received() const {
  std::vector<ReceivedNotification> calls;
  // A line still being written is not a call yet.
  std::string text = file_text(record);
  // "a\tb\tc\nd" is cut to its first 6 characters. Without a newline, npos + 1 wraps to 0 and
  // nothing is left.
  text.resize(text.rfind('\n') + 1);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    ReceivedNotification call;
    std::getline(fields, call.app_name, '\t');
    std::getline(fields, call.summary, '\t');
    // The body takes the rest of the line, tabs included.
    std::getline(fields, call.body);
    calls.push_back(call);
  }
  return calls;
}
