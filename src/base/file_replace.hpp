#pragma once
// Replacing a small file whole: the text goes to a temporary file beside it,
// which is then renamed over it, so a reader (or the next start after a crash
// or a kill) sees either the old or the new content, never a mix.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

struct ReplaceOptions {
  mode_t mode = 0666;     // for the new file, before the umask; 0600 is exact (fchmod)
  bool durable = false;   // fsync the file and the directory (the token survives power loss)
};

// The parent directory must exist. The temporary file is "<name>.<pid>.tmp",
// created exclusively (never through a planted link) with `mode` from its
// first byte. Temporary files left by processes that died mid-save are
// removed, so at most the one of a process killed last remains.
// Fails with the system's description of the error.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text,
                                              const ReplaceOptions& options);

// The temporary name this process uses for path.
std::filesystem::path replace_temp_path(const std::filesystem::path& path);
