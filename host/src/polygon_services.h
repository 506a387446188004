// The host's polygon services (clipping and offsetting of closed paths), looked up by host name.
#pragma once

#include <string_view>

namespace outline2d::host {

// The function for a polygon-service host name, or nullptr when the name is not one of them.
void* FindPolygonService(std::string_view name);

}  // namespace outline2d::host
