#pragma once
// The built-in feed that stands in for the service in mock mode.
#include <string>

#include "service/feed.hpp"

// The fixed JSON text (the server name ends in the service's host name).
std::string mock_feed_text();
// The text read with the same reader as a service response.
Feed mock_feed();
