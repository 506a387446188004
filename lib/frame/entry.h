// The call frame every routine runs in, and the macro that exports a routine through it.
//
// Each call links a FrameRecord into the calling thread's frame chain, whose head slot the host
// hands out through the frame accessor. The abort trampoline unlinks the innermost record, so a
// failure deep inside a routine leaves the chain as it was before the call.
#pragma once

#include "frame/host_services.h"

#define OUTLINE2D_VISIBLE __attribute__((visibility("default")))
// Export names may start with a digit or contain dots. GCC writes an asm label as it stands, so
// the assembler must be given it quoted; clang quotes such names itself.
#if defined(__clang__)
#define OUTLINE2D_ASM_NAME(name) __asm__(name)
#else
#define OUTLINE2D_ASM_NAME(name) __asm__("\"" name "\"")
#endif
// Exports the defined function `symbol` (plain name) as `name`, declared by `declaration`.
#define OUTLINE2D_EXPORT_AS(declaration, name, symbol) \
  extern "C" OUTLINE2D_VISIBLE declaration OUTLINE2D_ASM_NAME(name) __attribute__((alias(#symbol)));

namespace outline2d {

// The save area mirrors a convention with ten callee-preserved vector registers. On x86-64
// System V no vector register is callee-preserved, so there is nothing to save or restore and
// the area stays unfilled; the host's abort restores its own registers when it unwinds.
struct alignas(16) FrameRecord {
  FrameRecord* link;
  uint64_t pad;
  uint8_t vectorSaveArea[10][16];
};

inline FrameRecord** FrameHeadSlot() {
  return ServiceAt<FrameAccessor>(kSlotFrameAccessor)();
}

inline void EnterFrame(FrameRecord* record) {
  FrameRecord** head = FrameHeadSlot();
  record->link = *head;
  *head = record;
}

inline void LeaveFrame() {
  FrameRecord** head = FrameHeadSlot();
  *head = (*head)->link;
}

}  // namespace outline2d

// Defines the export `hexName` with the parameter list `params`: it runs `body(args)` inside a
// frame record. Use it beside the routine it exports. The export is an alias of a function
// with a plain name, so that the compiler's derived symbols (hot and cold parts, clones) never
// carry the quoted export name.
#define OUTLINE2D_EXPORT_ROUTINE(hexName, exportSymbol, params, body, args) \
  extern "C" void exportSymbol##Frame params {                              \
    outline2d::FrameRecord record;                                          \
    outline2d::EnterFrame(&record);                                         \
    body args;                                                              \
    outline2d::LeaveFrame();                                                \
  }                                                                         \
  OUTLINE2D_EXPORT_AS(void exportSymbol params, hexName, exportSymbol##Frame)
