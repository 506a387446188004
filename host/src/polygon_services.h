// The host's polygon services (clipping and offsetting of closed paths), looked up by host name.
// docs/polygon-services.md says how each parameter is read.
#pragma once

#include <string_view>

#include "outline2d/contract.h"

namespace outline2d::host {

// The function for a polygon-service host name, or nullptr when the name is not one of them.
void* FindPolygonService(std::string_view name);

// Frees the result blocks this thread still holds. A call that aborts between an execute and
// its clean-up leaves its blocks behind; the host reclaims them with the rest of the call.
void ReclaimPolygonBlocksOfThisThread();

}  // namespace outline2d::host
