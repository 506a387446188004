// The resolver handed to the library: every name of the manifest (abi/host_services.h) resolves
// to this host's implementation of it (services.h); any other name to a function that stops the
// process and names it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "host_internal.h"
#include "outline2d/host.h"
#include "services.h"
#include "thread_state.h"

namespace outline2d::host {

namespace {

// The conversion to the manifest's signature is exact, so each entry has the row's type.
template <typename Signature>
void* ServiceAddress(Signature function) {
  return reinterpret_cast<void*>(function);
}

const std::unordered_map<std::string_view, void*>& Services() {
  static const std::unordered_map<std::string_view, void*> services = {
#define OUTLINE2D_SERVICE_ENTRY(slot, name, signature, use) \
  {name, ServiceAddress<signature>(&services::slot)},
      OUTLINE2D_HOST_SERVICES(OUTLINE2D_SERVICE_ENTRY)
#undef OUTLINE2D_SERVICE_ENTRY
  };
  return services;
}

// A name the host does not provide resolves to a function that stops the process and names
// it: a call through it fails loudly at once instead of jumping through null later.
constexpr int kUnknownSlots = 32;
const char* gUnknownNames[kUnknownSlots];
int gUnknownCount = 0;
std::mutex gUnknownMutex;

template <int I>
void UnknownService() {
  std::fprintf(
      stderr,
      "outline2d host: the library called host service '%s', which this host does not provide\n",
      gUnknownNames[I]);
  std::abort();
}

template <int... I>
constexpr std::array<void (*)(), sizeof...(I)> MakeUnknownThunks(std::integer_sequence<int, I...>) {
  return {&UnknownService<I>...};
}
constexpr auto kUnknownThunks = MakeUnknownThunks(std::make_integer_sequence<int, kUnknownSlots>());

void* UnknownServiceFor(const char* name) {
  std::lock_guard lock(gUnknownMutex);
  for (int i = 0; i < gUnknownCount; ++i) {
    if (std::string_view(gUnknownNames[i]) == name) return ServiceAddress(kUnknownThunks[i]);
  }
  if (gUnknownCount == kUnknownSlots) {
    std::fprintf(stderr, "outline2d host: too many unknown host names (last: '%s')\n", name);
    std::abort();
  }
  gUnknownNames[gUnknownCount] = strdup(name);
  return ServiceAddress(kUnknownThunks[gUnknownCount++]);
}

}  // namespace

void* Host::Resolve(const char* name) {
  if (tls.tracing) TraceHostCall(std::string("resolve ") + name);
  const auto& services = Services();
  if (auto it = services.find(name); it != services.end()) return it->second;
  return UnknownServiceFor(name);
}

}  // namespace outline2d::host
