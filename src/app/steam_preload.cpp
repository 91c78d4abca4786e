/*
 * Filters LD_PRELOAD and replaces the process with a fresh start of itself if an entry was
 * removed. The variable is rewritten before execv, which passes the current environment on. The
 * new process therefore finds nothing to remove and continues, so the restart does not loop.
 */
#include "app/steam_preload.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/diagnostic.hpp"
#include "base/environment.hpp"

namespace {

constexpr std::string_view renderer = "gameoverlayrenderer.so";

// Compares only the part after the last slash, so a copy in any folder matches.
bool is_renderer(std::string_view entry) {
  const std::size_t slash = entry.rfind('/');
  return entry.substr(slash == std::string_view::npos ? 0 : slash + 1) == renderer;
}

}  // namespace

std::optional<std::string> preload_without_steam_overlay(std::string_view preload) {
  std::string kept;
  bool removed = false;
  std::size_t start = 0;
  // "a.so:/x/gameoverlayrenderer.so b.so" becomes "a.so:b.so": kept entries are joined by colons
  // and empty ones dropped. The last entry sets start to size + 1, which ends the loop.
  while (start <= preload.size()) {
    std::size_t end = preload.find_first_of(" :", start);
    if (end == std::string_view::npos) end = preload.size();
    const std::string_view entry = preload.substr(start, end - start);
    if (is_renderer(entry)) {
      removed = true;
    } else if (!entry.empty()) {
      if (!kept.empty()) kept += ':';
      kept += entry;
    }
    start = end + 1;
  }
  // An empty string differs from nullopt: the renderer was there and nothing else remains.
  if (!removed) return std::nullopt;
  return kept;
}

void restart_without_steam_overlay(char** argv) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr) return;
  const std::optional<std::string> cleaned = preload_without_steam_overlay(preload);
  if (!cleaned) return;
  if (cleaned->empty()) ::unsetenv("LD_PRELOAD");
  else ::setenv("LD_PRELOAD", cleaned->c_str(), 1);
  // The file itself, not /proc/self/exe: the process name (what the
  // single-instance check compares) comes from the path started.
  const std::optional<std::string> self = own_executable_path();
  if (self) ::execv(self->c_str(), argv);
  print_diagnostic(fmt::format(
      "[overlay] could not start again without Steam's overlay library ({}); going on with it\n",
      self ? std::strerror(errno) : "own executable not found"));
}
