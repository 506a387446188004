// The mutex of the host's constinit globals (the block tracker, the handle pool): they are
// constant-initialised so that they work from the first allocation, whatever runs before main.
// std::mutex is constant-initialised with glibc, but not with MinGW-w64's threads library, whose
// static initialiser is a cast; there a slim reader/writer lock, which is, takes its place.
#pragma once

#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace outline2d::host {

#ifdef _WIN32
class StaticMutex {
 public:
  constexpr StaticMutex() = default;
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;

  void lock() { AcquireSRWLockExclusive(&lock_); }
  bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using StaticMutex = std::mutex;
#endif

}  // namespace outline2d::host
