#pragma once
// The background thread that carries all traffic with the service.
#include <expected>
#include <string>

#include "service/shared_state.hpp"

// Starts the detached poller thread; the error text says why it could not start.
std::expected<void, std::string> spawn_poller(SharedHandle shared, bool mock);
