// Start-up: one externals and one statics initialiser per routine, named after its export, and
// kiln.initialize, which runs them all. Everything here comes from the rows of abi/routines.h:
// an initialiser resolves, in slot order, the host services its routine's row says it needs.
#include "abi/routines.h"
#include "frame/entry.h"

using outline2d::HostResolver;

#define OUTLINE2D_DEFINE_INITIALISERS(Name, field, exportName, needs, parameters, arguments)    \
  extern "C" void Externals_k##Name(HostResolver resolver) {                                    \
    using namespace outline2d;                                                                  \
    ResolveHostServices(resolver, needs);                                                       \
  }                                                                                             \
  extern "C" void Statics_k##Name() {}                                                          \
  OUTLINE2D_EXPORT_AS(void ExternalsExport_k##Name(HostResolver),                               \
                      OUTLINE2D_EXTERNALS_EXPORT_PREFIX exportName, Externals_k##Name)          \
  OUTLINE2D_EXPORT_AS(void StaticsExport_k##Name(), OUTLINE2D_STATICS_EXPORT_PREFIX exportName, \
                      Statics_k##Name)

OUTLINE2D_ROUTINES(OUTLINE2D_DEFINE_INITIALISERS)

#define OUTLINE2D_CALL_EXTERNALS(Name, ...) Externals_k##Name(resolver);
#define OUTLINE2D_CALL_STATICS(Name, ...) Statics_k##Name();

// Every externals initialiser, then every statics initialiser, in the manifest's order.
extern "C" void KilnInitialize(HostResolver resolver) {
  OUTLINE2D_ROUTINES(OUTLINE2D_CALL_EXTERNALS);
  OUTLINE2D_ROUTINES(OUTLINE2D_CALL_STATICS);
}

OUTLINE2D_EXPORT_AS(void KilnInitializeExport(HostResolver), OUTLINE2D_INITIALIZE_EXPORT,
                    KilnInitialize)
