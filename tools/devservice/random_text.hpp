#pragma once
// Unguessable texts for tokens, secrets and pairing codes, and a comparison
// whose time does not depend on where two secrets differ.
#include <cstddef>
#include <string>
#include <string_view>

// Hex text of `bytes` bytes from the system's random source (std::random_device).
std::string random_hex(std::size_t bytes);

// A pairing code people can read off the screen and type: "XXXX-XXXX" from an
// alphabet without look-alike characters (no 0/O, 1/I/L).
std::string random_pairing_code();

bool same_secret(std::string_view a, std::string_view b);
