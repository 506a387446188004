// The host's polygon services (clipping and offsetting of closed paths): services::ClipExecute,
// ClipCleanup, OffsetExecute and OffsetCleanup (services.h), defined in polygon_services.cpp.
// docs/polygon-services.md says how each parameter is read.
#pragma once

#include "outline2d/contract.h"

namespace outline2d::host {

// Frees the result blocks this thread still holds. A call that aborts between an execute and
// its clean-up leaves its blocks behind; the host reclaims them with the rest of the call.
void ReclaimPolygonBlocksOfThisThread();

}  // namespace outline2d::host
