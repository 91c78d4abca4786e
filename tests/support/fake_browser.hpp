#pragma once
// A stand-in "xdg-open" first in PATH for the life of the object, recording
// its arguments, one run a line: "<count>|<first argument>", and what each run
// inherited, one run a line: "fds:[ <fd>=<target>...] token:<set or empty>".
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

  FakeBrowser();
  ~FakeBrowser();
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  // The runs so far, in order.
  std::vector<std::string> lines() const;
  // What each run inherited: descriptors above 2 and whether OVERLAY_TOKEN was set.
  std::vector<std::string> inherited() const;
};
