// Process-wide settings of the HTTP transport, meant for tests and local
// stand-in services.
#pragma once

#include <chrono>
#include <string_view>

namespace qa {

// Adds the CA certificates of a PEM file to the trusted ones (the system store
// stays trusted). An empty path goes back to the system store alone. False,
// changing nothing, when the file cannot be read.
bool SetExtraTrustedCaFile(std::string_view pemPath);
// The phase limit used when a transfer gives none: 30 seconds unless set;
// setting zero or less restores 30 seconds.
void SetDefaultPhaseTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds DefaultPhaseTimeout();
// Empties the process-wide cookie store.
void ClearStoredCookies();

}  // namespace qa
