// The reference host's implementation of every host service of the manifest
// (abi/host_services.h), declared from the manifest's rows: services::<slot> has exactly the
// row's signature, so a definition that differs from it is an overload that leaves the declared
// function undefined, and the program does not link. The name lookup (name_lookup.cpp) hands
// these out by the rows' names.
#pragma once

#include <type_traits>

#include "abi/host_services.h"

namespace outline2d::host::services {

#define OUTLINE2D_DECLARE_HOST_SERVICE(slot, name, signature, use) \
  std::remove_pointer_t<signature> slot;
OUTLINE2D_HOST_SERVICES(OUTLINE2D_DECLARE_HOST_SERVICE)
#undef OUTLINE2D_DECLARE_HOST_SERVICE

}  // namespace outline2d::host::services
