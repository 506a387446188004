// The typed call of MeasureBounds, which checks nothing and returns its record by value.
#include "host_internal.h"
#include "outline2d/host.h"

namespace outline2d::host {

OutlineBounds MeasureBounds(ArrayRef<Vertex3> vertices) {
  Host& host = Host::Instance();
  OutlineBounds bounds{};
  NativeArray* record = vertices.get();
  RefuseNullBuffers("MeasureBounds", {{"vertices", record}});
  host.Invoke([&] { host.exports().measureBounds(record, &bounds); });
  return bounds;
}

}  // namespace outline2d::host
