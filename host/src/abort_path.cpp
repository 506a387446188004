#include "abort_path.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "block_tracker.h"
#include "handle_pool.h"
#include "host_internal.h"
#include "outline2d/host.h"
#include "polygon_services.h"
#include "services.h"

namespace outline2d::host {

void KilnAbort(const char* typeName, const char* message) {
  CallContext* call = tls.call;
  if (call == nullptr) {
    std::fprintf(stderr, "outline2d host: abort outside a library call: %s: %s\n", typeName,
                 message);
    std::abort();
  }
  call->abortType = typeName;
  call->abortMessage = message;
  std::longjmp(call->jump, 1);
}

void services::Abort(const char* typeName, const char* message) {
  KilnAbort(typeName, message);
}

void RaiseFromHost(const char* typeName, const char* message) {
  // The library's trampoline did not run: unlink the frames of the failed call here.
  if (tls.call != nullptr) tls.frameHead = tls.call->headAtEntry;
  KilnAbort(typeName, message);
}

void ReclaimAfterAbort(const CallContext& call) {
  // A failure between a polygon service's execute and its clean-up leaves the service's blocks.
  ReclaimPolygonBlocksOfThisThread();
  FreeBlocksOfCall(call.id);
  ReleaseHandlesOfCall(call.id);
}

FrameRecord** FrameAccessorService() {
  return &tls.frameHead;
}

void* Host::FrameHead() {
  return tls.frameHead;
}

}  // namespace outline2d::host
