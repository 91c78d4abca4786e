#pragma once
// A stand-in "xdg-open" first in PATH for the life of the object, recording
// its arguments, one run a line: "<count>|<first argument>", and what each run
// inherited, one run a line: "fds:[ <fd>=<target>...] token:<set or empty>".
// One that opens pages also fetches the address, as a player's browser loads
// the approval page; a service that approves on that page then approves.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

struct FakeBrowser {
  TempDir dir;
  std::filesystem::path log = dir.path / "opened.log";
  std::filesystem::path inherited_log = dir.path / "inherited.log";
  std::optional<std::string> old_path;

  enum class Pages { Recorded, Opened };
  explicit FakeBrowser(Pages pages = Pages::Recorded);
  ~FakeBrowser();
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  // The runs so far, in order.
  std::vector<std::string> lines() const;
  // What each run inherited: descriptors above 2 and whether OVERLAY_TOKEN was set.
  std::vector<std::string> inherited() const;
};
