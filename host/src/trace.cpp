/*
 * Collects host calls as text in a per-thread list that fills only between StartTrace and
 * StopTrace on the same thread.
 */
#include "trace.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_internal.h"
#include "outline2d/host.h"

namespace outline2d::host {

namespace {

thread_local std::vector<std::string> tTrace;  // touched only while tracing

}  // namespace

void RecordHostCall(std::string_view name, std::initializer_list<long long> values) {
  std::ostringstream entry;
  entry << name;
  // Each value follows one space: name "F" with 3 and 4 gives "F 3 4".
  for (long long value : values) entry << ' ' << value;
  TraceHostCall(entry.str());
}

void TraceHostCall(std::string entry) {
  if (tls.tracing) tTrace.push_back(std::move(entry));
}

bool TraceActive() {
  return tls.tracing;
}

void Host::StartTrace() {
  tTrace.clear();
  tls.tracing = true;
}

std::vector<std::string> Host::StopTrace() {
  tls.tracing = false;
  // Hands the entries over and leaves the list empty, so a second stop returns nothing.
  return std::exchange(tTrace, {});
}

}  // namespace outline2d::host
