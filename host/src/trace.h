// The per-thread trace of host service calls, for call-order tests (Host::StartTrace).
#pragma once

#include <initializer_list>
#include <string_view>

#include "thread_state.h"

namespace outline2d::host {

// Appends "name value value ..." to this thread's trace.
[[gnu::cold, gnu::noinline]] void RecordHostCall(std::string_view name,
                                                 std::initializer_list<long long> values);

// Records a host call (its name and main arguments) while a trace runs. Every library call makes
// several host calls, so with no trace this is one test of a thread-local flag; the arguments are
// gathered only inside it.
template <typename... Values>
inline void Trace(std::string_view name, Values... values) {
  if (tls.tracing) [[unlikely]] {
    RecordHostCall(name, {static_cast<long long>(values)...});
  }
}

}  // namespace outline2d::host
