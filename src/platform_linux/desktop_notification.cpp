#include "platform_linux/desktop_notification.hpp"

#include <sys/stat.h>

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include <fmt/format.h>

#include "base/environment.hpp"
#include "base/xdg_dirs.hpp"

namespace {

constexpr const char* app_name = "The Tarnwick Overlay";
constexpr const char* desktop_entry = "the-tarnwick-overlay";  // the desktop entry's and icon's name

struct ConnectionClose {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct Error {
  DBusError error;
  Error() { dbus_error_init(&error); }
  ~Error() { dbus_error_free(&error); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  std::string text() const { return error.message != nullptr ? error.message : "unknown error"; }
};

using Clock = std::chrono::steady_clock;

// The time left until deadline as libdbus takes it: at least 1 ms.
int millis_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 1, 3'600'000));
}

// Sends a method call and waits for its answer until deadline.
std::expected<Message, std::string> call(DBusConnection* connection, DBusMessage* message,
                                         Clock::time_point deadline) {
  Error error;
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(connection, message, millis_left(deadline), &error.error);
  if (reply == nullptr) return std::unexpected(error.text());
  return Message(reply);
}

bool append_string(DBusMessageIter& iter, const char* text) {
  return dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &text) != 0;
}

// Notify's arguments (susssasa{sv}i): from this program, replacing none,
// with no actions, shown for as long as the service chooses.
bool append_notify_arguments(DBusMessage* message, const std::string& summary, const std::string& body) {
  DBusMessageIter args;
  dbus_message_iter_init_append(message, &args);
  const dbus_uint32_t replaces = 0;
  const dbus_int32_t expire = -1;
  if (!append_string(args, app_name) ||
      !dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) ||
      !append_string(args, desktop_entry) || !append_string(args, summary.c_str()) ||
      !append_string(args, body.c_str())) {
    return false;
  }
  DBusMessageIter actions;
  if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &actions) ||
      !dbus_message_iter_close_container(&args, &actions)) {
    return false;
  }
  // The desktop entry lets the desktop show the program's name and icon.
  DBusMessageIter hints, entry, value;
  if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) ||
      !dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
      !append_string(entry, "desktop-entry") ||
      !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &value) ||
      !append_string(value, desktop_entry) || !dbus_message_iter_close_container(&entry, &value) ||
      !dbus_message_iter_close_container(&hints, &entry) || !dbus_message_iter_close_container(&args, &hints)) {
    return false;
  }
  return dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire) != 0;
}

}  // namespace

std::optional<std::string> session_bus_address() {
  if (auto address = env_text("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) return address;
  const auto runtime = xdg_runtime_dir();
  if (!runtime) return std::nullopt;
  const std::string socket = (*runtime / "bus").string();
  struct stat info{};
  if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  const std::unique_ptr<char, decltype(&dbus_free)> escaped(dbus_address_escape_value(socket.c_str()), dbus_free);
  if (!escaped) return std::nullopt;
  return fmt::format("unix:path={}", escaped.get());
}

std::expected<void, std::string> notify_desktop(const std::string& address, std::string_view summary,
                                                std::string_view body, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // libdbus would otherwise ignore SIGPIPE for the whole process, and the
  // overlays started later would inherit that; it writes with MSG_NOSIGNAL.
  dbus_connection_set_change_sigpipe(FALSE);
  Error error;
  Connection connection(dbus_connection_open_private(address.c_str(), &error.error));
  if (!connection) return std::unexpected(fmt::format("no session bus: {}", error.text()));
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);

  // A bus takes messages only from a client that has said Hello. Said here
  // rather than by dbus_bus_register, which waits without a limit.
  const Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                   "Hello"));
  if (!hello) return std::unexpected(std::string("out of memory"));
  if (auto welcomed = call(connection.get(), hello.get(), deadline); !welcomed) {
    return std::unexpected(fmt::format("no session bus: {}", welcomed.error()));
  }

  const Message notify(dbus_message_new_method_call("org.freedesktop.Notifications",
                                                    "/org/freedesktop/Notifications",
                                                    "org.freedesktop.Notifications", "Notify"));
  if (!notify || !append_notify_arguments(notify.get(), std::string(summary), std::string(body))) {
    return std::unexpected(std::string("out of memory"));
  }
  // Where no notification service runs, none is started for this.
  dbus_message_set_auto_start(notify.get(), FALSE);
  if (auto shown = call(connection.get(), notify.get(), deadline); !shown) {
    return std::unexpected(fmt::format("no notification: {}", shown.error()));
  }
  return {};
}
