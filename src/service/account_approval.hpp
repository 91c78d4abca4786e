#pragma once
// Opens the service's approval page in the user's browser.
#include <expected>
#include <string>

// Starts "xdg-open" with the URL as its only argument (no shell), with no
// descriptors above standard error and without OVERLAY_TOKEN, and returns at
// once; the error text says why it could not be started.
std::expected<void, std::string> open_account_approval(const std::string& url);
