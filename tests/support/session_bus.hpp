#pragma once
// A session bus of the test's own (dbus-daemon), and a notification service
// on it (helper_programs/notification_standin.cpp) that records what it was
// asked to show. Both are killed when they go.
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_guard.hpp"
#include "support/temp_dir.hpp"

struct PrivateSessionBus {
  ChildGuard daemon;
  std::string address;  // for DBUS_SESSION_BUS_ADDRESS; empty when it did not start
  PrivateSessionBus();
};

// One Notify call as the service received it.
struct ReceivedNotification {
  std::string app_name, summary, body;
  bool operator==(const ReceivedNotification&) const = default;
};

struct NotificationService {
  TempDir dir;
  std::filesystem::path record;
  ChildGuard process;
  bool ready = false;  // it owns org.freedesktop.Notifications on the bus
  explicit NotificationService(const PrivateSessionBus& bus);
  // The calls received so far, in order.
  std::vector<ReceivedNotification> received() const;
};
