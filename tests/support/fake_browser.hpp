#pragma once
// A stand-in "xdg-open" first in PATH for the life of the object, recording
// its arguments, one run a line: "<count>|<first argument>", and what each run
// inherited, one run a line: "fds:[ <fd>=<target>...] token:<set or empty>".
// One that opens pages also loads the page, as a player's browser does, from
// the given service in place of the address's own host (the overlay names the
// Tarnwick site); a service that approves on that page then approves.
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
  FakeBrowser() : FakeBrowser(Pages::Recorded, "") {}
  // pages Opened: loaded from origin ("http://127.0.0.1:PORT").
  FakeBrowser(Pages pages, const std::string& origin);
  ~FakeBrowser();
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  // The runs so far, in order.
  std::vector<std::string> lines() const;
  // What each run inherited: descriptors above 2 and whether OVERLAY_TOKEN was set.
  std::vector<std::string> inherited() const;
};
