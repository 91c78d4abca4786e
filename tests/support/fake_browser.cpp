#include "support/fake_browser.hpp"

#include <sys/stat.h>

#include <cstdlib>

FakeBrowser::FakeBrowser() {
  const auto script = dir.path / "xdg-open";
  write_file(script, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.string() + "'\n");
  chmod(script.c_str(), 0755);
  const char* old = std::getenv("PATH");
  if (old) old_path = old;
  setenv("PATH", (dir.path.string() + ":" + (old ? old : "/usr/bin:/bin")).c_str(), 1);
}

FakeBrowser::~FakeBrowser() {
  if (old_path) setenv("PATH", old_path->c_str(), 1);
  else unsetenv("PATH");
}

std::vector<std::string> FakeBrowser::lines() const {
  std::vector<std::string> out;
  const std::string text = file_text(log);
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
