// A notification service for the tests: owns org.freedesktop.Notifications
// on the session bus that DBUS_SESSION_BUS_ADDRESS names, says "ready" on
// standard output once it does, and appends one line per Notify call to the
// file given as its argument: the application's name, the summary and the
// body, separated by tabs. Answers each call as a desktop's service does,
// with the notification's number. Ends when the bus goes away.
#include <dbus/dbus.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: notification_standin RECORD-FILE\n");
    return 2;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "notification_standin: %s\n", error.message);
    return 1;
  }
  if (dbus_bus_request_name(bus, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "notification_standin: the name is taken\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  dbus_uint32_t shown = 0;
  while (dbus_connection_read_write(bus, -1)) {
    while (DBusMessage* message = dbus_connection_pop_message(bus)) {
      if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        DBusMessage* reply = nullptr;
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        dbus_uint32_t replaces = 0;
        if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify") &&
            dbus_message_get_args(message, &error, DBUS_TYPE_STRING, &app, DBUS_TYPE_UINT32, &replaces,
                                  DBUS_TYPE_STRING, &icon, DBUS_TYPE_STRING, &summary, DBUS_TYPE_STRING,
                                  &body, DBUS_TYPE_INVALID)) {
          if (std::FILE* record = std::fopen(argv[1], "a")) {
            std::fprintf(record, "%s\t%s\t%s\n", app, summary, body);
            std::fclose(record);
          }
          ++shown;
          reply = dbus_message_new_method_return(message);
          dbus_message_append_args(reply, DBUS_TYPE_UINT32, &shown, DBUS_TYPE_INVALID);
        } else {
          dbus_error_free(&error);
          reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not offered by the stand-in");
        }
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
      }
      dbus_message_unref(message);
    }
  }
  return 0;
}
