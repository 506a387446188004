// The reference host: what an engine that embeds liboutline2d.so must provide, written to be
// read as the example of how to host the library.
//
// It loads the library by path, resolves every export by name, binds the library's host names
// to its own services (tracked allocation, safety handles, job test, abort, frame accessor) and
// offers each routine as a typed call. A failure inside the library reaches the caller of the
// typed call as an AbortError carrying the library's exception type name and message; every
// block and handle the failed call left behind is reclaimed.
//
// Of the library it knows only the boundary (lib/abi/): the records (abi/boundary.h) and the
// manifest of routines and host services (abi/routines.h, abi/host_services.h), from which its
// table of exports, their lookup and its table of services are derived.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "abi/boundary.h"
#include "abi/routines.h"
#include "outline2d/test_switches.h"

namespace outline2d::host {

using outline2d::AtomicSafetyHandle;
using outline2d::ClipParams;
using outline2d::NativeArray;
using outline2d::OutlineBounds;
using outline2d::OutlineEdge;
using outline2d::PathParams;
using outline2d::Point2;
using outline2d::QuadVertex;
using outline2d::Vertex3;
using outline2d::VertexShare;

// A failure that left the library through its abort path (or a host check that refused an
// access): the exception type name and the message, exactly as raised.
class AbortError : public std::runtime_error {
 public:
  AbortError(std::string typeName, std::string message);
  const std::string& typeName() const { return typeName_; }
  const std::string& message() const { return message_; }

 private:
  std::string typeName_;
  std::string message_;
};

// A host-side refusal before the library is called (bad input to an unchecked routine).
class InvalidInput : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The start-up exports and the routines as they cross the boundary: one member per row of
// abi/routines.h, named by the row's field, with the row's parameter list.
struct Exports {
  void (*initialize)(outline2d::HostResolver) = nullptr;
  void (*setupExtra)(outline2d::FrameAccessor) = nullptr;
#define OUTLINE2D_EXPORTS_MEMBER(Name, field, exportName, needs, parameters, arguments) \
  void(*field) parameters = nullptr;
  OUTLINE2D_ROUTINES(OUTLINE2D_EXPORTS_MEMBER)
#undef OUTLINE2D_EXPORTS_MEMBER
};

// Export names of the routines, in the order the library initialises them.
struct RoutineName {
  const char* routine;
  const char* exportName;
};
extern const RoutineName kRoutineNames[outline2d::kRoutineCount];

// Live blocks handed to the library, with counts and peaks.
struct TrackerStats {
  int64_t liveBlocks = 0;
  int64_t liveBytes = 0;
  int64_t peakBytes = 0;
  int64_t allocations = 0;
};

// The loaded library and the host's services. One per process: the library's service table is
// global to it.

// A reference to a callable that Host::Invoke runs before it returns: nothing is copied or
// allocated, so the callable must outlive the call (a lambda written in the call does).
class CallRef {
 public:
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<void, F&> &&
                                                    !std::is_same_v<std::decay_t<F>, CallRef>>>
  CallRef(F&& callable)  // NOLINT(google-explicit-constructor): lambdas convert as they are
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        run_([](void* object) { (*static_cast<std::remove_reference_t<F>*>(object))(); }) {}
  void operator()() const { run_(object_); }

 private:
  void* object_;
  void (*run_)(void*);
};

// The per-thread test switches (outline2d/test_switches.h) are members too: Host::DenyRead(...).
class Host : public TestSwitches {
 public:
  // Loads (once) the library at `path`, or at DefaultLibraryPath() when empty.
  static Host& Load(const std::string& path = {});
  // liboutline2d.so in the library directory beside this program's (as installed), else the one
  // built with this host.
  static std::string DefaultLibraryPath();
  static Host& Instance();  // Load() with the default path

  const Exports& exports() const { return exports_; }

  // The HostResolver handed to the library: the address of the host service with this name.
  static void* Resolve(const char* name);
  const std::string& path() const { return path_; }

  // Runs `call` (which calls into the library) so that an abort from inside it returns here and
  // is thrown as AbortError, after reclaiming what the failed call allocated.
  void Invoke(CallRef call);

  // Tracker.
  TrackerStats Stats() const;
  // Bytes allocated by this thread and still live, and the peak since the last reset.
  static int64_t ThreadLiveBytes();
  static int64_t ThreadPeakBytes();
  static void ResetThreadPeak();
  std::string LeakReport() const;
  // Safety handles handed out (to the library or to HostArrays) and not yet released.
  static int64_t LiveHandles();

  // Per-thread trace of host service calls (name and main arguments), for call-order tests.
  static void StartTrace();
  static std::vector<std::string> StopTrace();

  // This thread's frame-chain head slot.
  static void* FrameHead();

  // Safety handles.
  static AtomicSafetyHandle NewHandle();
  static void ReleaseHandle(const AtomicSafetyHandle& handle);

  // Frees an array that the library created for the caller, as an engine would.
  void DisposeResult(NativeArray* array);

 private:
  explicit Host(const std::string& path);
  std::string path_;
  void* library_ = nullptr;
  Exports exports_;
};

// An input array owned by the host: elements in a vector, a safety handle of its own, label 1
// (not owned by the library). get() refreshes the record from the vector.
template <typename T>
class HostArray {
 public:
  HostArray() : handle_(Host::NewHandle()) {}
  explicit HostArray(std::vector<T> data) : data_(std::move(data)), handle_(Host::NewHandle()) {}
  HostArray(std::initializer_list<T> data) : data_(data), handle_(Host::NewHandle()) {}
  ~HostArray() { Host::ReleaseHandle(handle_); }
  HostArray(const HostArray&) = delete;
  HostArray& operator=(const HostArray&) = delete;
  // Takes the elements and the handle; the array moved from holds neither.
  HostArray(HostArray&& other) noexcept
      : data_(std::move(other.data_)),
        handle_(std::exchange(other.handle_, AtomicSafetyHandle{})),
        restricted_(other.restricted_),
        minIndex_(other.minIndex_),
        maxIndex_(other.maxIndex_) {}

  std::vector<T>& data() { return data_; }
  const std::vector<T>& data() const { return data_; }
  const AtomicSafetyHandle& handle() const { return handle_; }

  // Restricts checked access to [minIndex, maxIndex], as a job's parallel-for would.
  void Restrict(int32_t minIndex, int32_t maxIndex) {
    restricted_ = true;
    minIndex_ = minIndex;
    maxIndex_ = maxIndex;
  }

  // The record is rebuilt only when it no longer matches the vector, so threads that share a
  // read-only input may all call get().
  NativeArray* get() {
    void* buffer = data_.empty() ? nullptr : data_.data();
    const int32_t length = static_cast<int32_t>(data_.size());
    const int32_t minIndex = restricted_ ? minIndex_ : 0;
    const int32_t maxIndex = restricted_ ? maxIndex_ : length - 1;
    if (record_.buffer != buffer || record_.length != length || record_.minIndex != minIndex ||
        record_.maxIndex != maxIndex || record_.handle.node != handle_.node ||
        record_.handle.version != handle_.version ||
        record_.allocatorId != outline2d::kAllocatorNotOwned) {
      record_.buffer = buffer;
      record_.length = length;
      record_.minIndex = minIndex;
      record_.maxIndex = maxIndex;
      record_.handle = handle_;
      record_.allocatorId = outline2d::kAllocatorNotOwned;
    }
    return &record_;
  }

 private:
  std::vector<T> data_;
  AtomicSafetyHandle handle_;
  NativeArray record_{};
  bool restricted_ = false;
  int32_t minIndex_ = 0;
  int32_t maxIndex_ = 0;
};

// An array the library created for the caller (label Persistent): disposed through the host
// when this goes out of scope. Pass out() as the receiving record.
template <typename T>
class ResultArray {
 public:
  ResultArray() = default;
  ~ResultArray() { reset(); }
  ResultArray(ResultArray&& other) noexcept : record_(other.record_) { other.record_ = {}; }
  ResultArray& operator=(ResultArray&& other) noexcept {
    if (this != &other) {
      reset();
      record_ = other.record_;
      other.record_ = {};
    }
    return *this;
  }
  ResultArray(const ResultArray&) = delete;
  ResultArray& operator=(const ResultArray&) = delete;

  NativeArray* out() {
    reset();
    return &record_;
  }
  const NativeArray& record() const { return record_; }
  NativeArray* get() { return &record_; }
  std::span<const T> span() const {
    return {static_cast<const T*>(record_.buffer), static_cast<size_t>(record_.length)};
  }
  std::vector<T> vector() const { return {span().begin(), span().end()}; }
  int32_t size() const { return record_.length; }
  void reset() {
    if (record_.buffer != nullptr) Host::Instance().DisposeResult(&record_);
    record_ = {};
  }

 private:
  NativeArray record_{};
};

// An array argument of a typed call: an array the host owns, or one the library created for it.
// Every typed call takes its arrays this way, so a result goes into the next call as it is,
// without a copy. It refers to the array's record, which must outlive the call.
template <typename T>
class ArrayRef {
 public:
  ArrayRef(HostArray<T>& array) : record_(array.get()) {}    // NOLINT: implicit on purpose
  ArrayRef(ResultArray<T>& array) : record_(array.get()) {}  // NOLINT: implicit on purpose
  NativeArray* get() const { return record_; }
  int32_t size() const { return record_->length; }
  std::span<const T> span() const {
    return {static_cast<const T*>(record_->buffer), static_cast<size_t>(record_->length)};
  }

 private:
  NativeArray* record_;
};

// Typed calls. Each runs through Host::Invoke; the others are in outline2d/edges.h,
// outline2d/contract.h and outline2d/fill.h.
OutlineBounds MeasureBounds(ArrayRef<Vertex3> vertices);

}  // namespace outline2d::host
