#include "polygon_services.h"

namespace outline2d::host {

// Not provided yet: the resolver then binds these names to its loud failure.
void* FindPolygonService(std::string_view) {
  return nullptr;
}

}  // namespace outline2d::host
