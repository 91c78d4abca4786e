#pragma once
// SIGTERM, SIGINT and SIGHUP end the overlay through its normal shut-down (the
// window closes, the pid file goes) instead of killing it where it stands.
// The loops look at the request at least every 250 ms, when they wake anyway.

// Installs the handlers; called on the main thread before any other starts.
void install_stop_signals();

// Whether SIGTERM, SIGINT or SIGHUP has arrived.
bool stop_signalled();
