#include "base/runtime_dir.hpp"

#include "base/xdg_dirs.hpp"

std::expected<std::filesystem::path, std::string> runtime_folder() {
  if (auto runtime = xdg_runtime_dir()) return *runtime;
  if (auto state = xdg_state_home()) return *state / "the-tarnwick-overlay";
  return std::unexpected(std::string("there is no XDG_RUNTIME_DIR and no home folder to keep the pid files in"));
}

std::expected<std::filesystem::path, std::string> prepare_runtime_folder() {
  auto folder = runtime_folder();
  if (!folder || xdg_runtime_dir()) return folder;
  // Missing levels are made private; levels that exist are left as they are,
  // but the folder itself must be ours alone: a link planted in its place is
  // not ours, wherever it leads.
  if (auto made = create_private_folders(*folder); !made) return std::unexpected(describe(made.error()));
  if (auto checked = check_private_folder(*folder); !checked) return std::unexpected(checked.error());
  return folder;
}
