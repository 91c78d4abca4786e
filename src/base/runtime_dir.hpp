#pragma once
// The private runtime folder: where the overlay's and the watcher's pid files
// and the record of the last browser opening live. XDG_RUNTIME_DIR when it is
// set, valid UTF-8 and not blank; else "the-tarnwick-overlay" in the XDG
// state home ($XDG_STATE_HOME when absolute, else $HOME/.local/state), a
// folder under the user's own home that no other user can create first (a
// fixed name in a shared temporary folder could be taken by anyone).
#include <expected>
#include <filesystem>
#include <string>

// Names the folder; looks at nothing. The error says why there is none.
std::expected<std::filesystem::path, std::string> runtime_folder();

// The folder, ready for use: the fallback is created (each missing level
// 0700) and refused unless it is a real folder of this user, closed to others.
// XDG_RUNTIME_DIR is the session's and is used as it is. The error is one
// sentence saying what is wrong.
std::expected<std::filesystem::path, std::string> prepare_runtime_folder();
