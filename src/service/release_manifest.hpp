#pragma once
// Reading the release manifest: which lines, if any, the update check prints.
// Pure, apart from the HTTP request, so it stands alone (tests, fuzzing).
#include <optional>
#include <string>
#include <string_view>

// The lines for a newer manifest version.
std::string update_lines(std::string_view manifest_version, std::string_view running_version,
                         bool has_linux_build);

// The "[update]" lines when the manifest body names a version that ranks above
// `running_version`; nothing for every other body (not JSON, not an object, no
// string "version", a version that does not parse or is not newer).
std::optional<std::string> update_notice(std::string_view manifest_body,
                                         std::string_view running_version);
