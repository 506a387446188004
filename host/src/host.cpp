// The loader and the call: Host::Load opens the library, looks its exports up by the names of the
// manifest (abi/routines.h) and runs start-up; Host::Invoke runs a call so that an abort comes
// back to it. The services, the block tracker, the handle pool, the trace, the name lookup, the
// abort path and the test switches are files of their own.
#include "outline2d/host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <atomic>
#include <csetjmp>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "abort_path.h"
#include "block_tracker.h"
#include "handle_pool.h"
#include "host_internal.h"
#include "thread_state.h"

namespace outline2d::host {

AbortError::AbortError(std::string typeName, std::string message)
    : std::runtime_error(typeName + ": " + message),
      typeName_(std::move(typeName)),
      message_(std::move(message)) {}

const RoutineName kRoutineNames[kRoutineCount] = {
#define OUTLINE2D_ROUTINE_NAME(Name, field, exportName, ...) {#Name, exportName},
    OUTLINE2D_ROUTINES(OUTLINE2D_ROUTINE_NAME)
#undef OUTLINE2D_ROUTINE_NAME
};

constinit thread_local ThreadState tls;

namespace {

// Call ids follow the two owner ids of thread_state.h and are never reused.
std::atomic<uint64_t> gNextCallId{2};

#ifdef _WIN32
constexpr const char* kLibraryFileName = "outline2d.dll";

// The loader's last error as text, for the message of a failed load.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length != 0 ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  return result;
}

// The path is UTF-8, as every path this host takes.
void* OpenLibrary(const std::string& path) {
  std::wstring wide(
      static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0)), L'\0');
  if (wide.empty() || MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(),
                                          static_cast<int>(wide.size())) == 0) {
    return nullptr;
  }
  return LoadLibraryW(wide.c_str());
}

// Through void*, since GetProcAddress's own function type is none of the exports'.
void* ExportAddress(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::filesystem::path ExecutablePath(std::error_code& error) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
      return {};
    }
    if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);
  }
}
#else
constexpr const char* kLibraryFileName = "liboutline2d.so";

std::string LastErrorText() {
  return dlerror();
}

void* OpenLibrary(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ExportAddress(void* library, const char* name) {
  return dlsym(library, name);
}

std::filesystem::path ExecutablePath(std::error_code& error) {
  return std::filesystem::read_symlink("/proc/self/exe", error);
}
#endif

template <typename Fn>
Fn LookUp(void* library, const char* name, bool required) {
  void* symbol = ExportAddress(library, name);
  if (symbol == nullptr && required) {
    throw std::runtime_error(std::string("the library does not export '") + name + "'");
  }
  return reinterpret_cast<Fn>(symbol);
}

std::atomic<Host*> gInstance{nullptr};  // read by every call, from any thread
std::once_flag gLoadOnce;

}  // namespace

Host::Host(const std::string& path) : path_(path) {
  library_ = OpenLibrary(path);
  if (library_ == nullptr) {
    throw std::runtime_error("cannot load the library '" + path + "': " + LastErrorText());
  }
  exports_.initialize =
      LookUp<decltype(exports_.initialize)>(library_, OUTLINE2D_INITIALIZE_EXPORT, true);
  exports_.setupExtra =
      LookUp<decltype(exports_.setupExtra)>(library_, OUTLINE2D_SETUP_EXTRA_EXPORT, true);
  // A routine the library does not export stays null; its typed call says so when called.
#define OUTLINE2D_LOOK_UP_ROUTINE(Name, field, exportName, ...) \
  exports_.field = LookUp<decltype(exports_.field)>(library_, exportName, false);
  OUTLINE2D_ROUTINES(OUTLINE2D_LOOK_UP_ROUTINE)
#undef OUTLINE2D_LOOK_UP_ROUTINE

  // Names first, then the frame accessor: set-up takes over the abort slot that the
  // initialisers wrote.
  exports_.initialize(&Host::Resolve);
  exports_.setupExtra(&FrameAccessorService);
}

std::string Host::DefaultLibraryPath() {
  // An installed program finds the library in the library directory beside its own; a program
  // built in the source tree finds the one built there.
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path executable = ExecutablePath(error);
  if (!error) {
    for (const char* relative : {OUTLINE2D_LIBDIR_FROM_BINDIR, "../lib"}) {
      const fs::path candidate =
          (executable.parent_path() / relative / kLibraryFileName).lexically_normal();
      if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
  }
  return OUTLINE2D_DEFAULT_LIBRARY;
}

Host& Host::Load(const std::string& path) {
  std::call_once(gLoadOnce,
                 [&] { gInstance.store(new Host(path.empty() ? DefaultLibraryPath() : path)); });
  return *gInstance.load();
}

Host& Host::Instance() {
  Host* host = gInstance.load();
  return host != nullptr ? *host : Load();
}

void Host::Invoke(CallRef call) {
  CallContext context;
  context.outer = tls.call;
  context.headAtEntry = tls.frameHead;
  context.id = gNextCallId.fetch_add(1, std::memory_order_relaxed);
  tls.call = &context;
  if (setjmp(context.jump) == 0) {
    call();
    tls.call = context.outer;
    return;
  }
  tls.call = context.outer;
  ReclaimAfterAbort(context);
  throw AbortError(context.abortType, context.abortMessage);
}

void RefuseNullBuffers(const char* routine,
                       std::initializer_list<std::pair<const char*, const NativeArray*>> arrays) {
  for (const auto& [name, record] : arrays) {
    if (record->buffer == nullptr && record->length != 0) {
      throw InvalidInput(std::string(routine) + ": " + name + " has no buffer but a length of " +
                         std::to_string(record->length));
    }
  }
}

std::string Host::LeakReport() const {
  return TrackerReport() + "\n" + std::to_string(LiveHandleCount()) + " live safety handle(s)";
}

void Host::DisposeResult(NativeArray* array) {
  if (array->buffer == nullptr) return;
  if (!IsLiveHandle(array->handle.node) || IsStale(&array->handle)) {
    throw std::logic_error("outline2d host: disposing an array whose safety handle is gone");
  }
  ReleaseHandleNode(array->handle.node);
  if (!FreeTrackedBlock(array->buffer)) {
    throw std::logic_error("outline2d host: disposing an array whose block is not live");
  }
  *array = NativeArray{};
}

}  // namespace outline2d::host
