// Pieces of the host shared by its own sources (not part of the public API).
#pragma once

#include <string>

namespace outline2d::host {

// Appends an entry to this thread's trace while one is running.
void TraceHostCall(std::string entry);
bool TraceActive();

// Raises a failure from inside a host service called by the library: the caller of
// Host::Invoke receives it as AbortError. Never returns.
[[noreturn]] void RaiseFromHost(const char* typeName, const char* message);

}  // namespace outline2d::host
