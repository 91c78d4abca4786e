#include "support/fake_browser.hpp"

#include <sys/stat.h>

#include <cstdlib>

FakeBrowser::FakeBrowser(Pages pages, const std::string& origin) {
  const auto script = dir.path / "xdg-open";
  // The descriptors are listed by ls run in place of a forked copy of the
  // shell, so neither the shell's own redirections and pipes nor the script it
  // reads show; ls's descriptor on the listed directory is left out.
  const std::string fds = (dir.path / "fds.").string();
  write_file(script,
             "#!/bin/sh\n"
             "self=$(readlink -f \"$0\")\n"
             "(exec ls -l /proc/self/fd > '" + fds + "'$$)\n"
             "list=$(sed -n 's/.* \\([0-9][0-9]*\\) -> \\(.*\\)$/\\1=\\2/p' '" + fds + "'$$ |\n"
             "  awk -F= -v self=\"$self\" '$1 > 2 && $2 != self && $2 !~ /^\\/proc\\/[0-9]+\\/fd$/ "
             "{ printf \" %s\", $0 }')\n"
             "rm -f '" + fds + "'$$\n"
             "printf 'fds:%s token:%s\\n' \"$list\" \"${OVERLAY_TOKEN+set}\" >> '" +
                 inherited_log.string() + "'\n"
             "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.string() + "'\n" +
                 (pages == Pages::Opened ? "page=$(printf '%s' \"$1\" | sed 's|^[a-z]*://[^/]*||')\n"
                                           "exec curl -fsS -o /dev/null --max-time 30 '" + origin + "'\"$page\"\n"
                                         : ""));
  chmod(script.c_str(), 0755);
  const char* old = std::getenv("PATH");
  if (old) old_path = old;
  setenv("PATH", (dir.path.string() + ":" + (old ? old : "/usr/bin:/bin")).c_str(), 1);
}

FakeBrowser::~FakeBrowser() {
  if (old_path) setenv("PATH", old_path->c_str(), 1);
  else unsetenv("PATH");
}

namespace {

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> out;
  const std::string text = file_text(path);
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> FakeBrowser::lines() const { return lines_of(log); }

std::vector<std::string> FakeBrowser::inherited() const { return lines_of(inherited_log); }
