#pragma once
// The private runtime folder: where the overlay's and the watcher's pid files,
// the command socket and the record of the last browser opening live.
// XDG_RUNTIME_DIR when it is set, absolute, valid UTF-8 and a folder of this
// user's that no one else may write to; else "the-tarnwick-overlay" in the
// XDG state home ($XDG_STATE_HOME when absolute, else $HOME/.local/state), a
// folder under the user's own home that no other user can create first (a
// fixed name in a shared temporary folder could be taken by anyone). In a
// folder others may write to, anyone could plant the pid file that keeps
// the overlay from starting, or the socket that takes its commands.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

// Names the folder; looks only at XDG_RUNTIME_DIR's owner and mode. The
// error says why there is none.
std::expected<std::filesystem::path, std::string> runtime_folder();

// Why XDG_RUNTIME_DIR, set and absolute, is passed over for the fallback
// ("belongs to another user", ...); nothing when it is used or not set.
std::optional<std::string> runtime_dir_passed_over();

// The folder, ready for use: the fallback is created (each missing level
// 0700) and refused unless it is a real folder of this user, closed to others.
// XDG_RUNTIME_DIR is the session's and is used as it is once it passed the
// check above. The error is one sentence saying what is wrong.
std::expected<std::filesystem::path, std::string> prepare_runtime_folder();
