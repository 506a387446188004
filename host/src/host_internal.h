// Pieces of the host shared by its own sources (not part of the public API).
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "abi/boundary.h"

namespace outline2d::host {

// Refuses, with InvalidInput naming `routine` and the array, an argument record whose buffer is
// null while its length is not 0: no routine can read it, and some would try.
void RefuseNullBuffers(const char* routine,
                       std::initializer_list<std::pair<const char*, const NativeArray*>> arrays);

// Appends an entry to this thread's trace while one is running.
void TraceHostCall(std::string entry);
bool TraceActive();

// Raises a failure from inside a host service called by the library: the caller of
// Host::Invoke receives it as AbortError. Never returns.
[[noreturn]] void RaiseFromHost(const char* typeName, const char* message);

}  // namespace outline2d::host
