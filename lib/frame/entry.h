// The call frame every routine runs in, and the macro that exports a routine through it.
//
// Each call links a FrameRecord into the calling thread's frame chain, whose head slot the host
// hands out through the frame accessor. The abort trampoline unlinks the innermost record, so a
// failure deep inside a routine leaves the chain as it was before the call.
#pragma once

#include "frame/frame_layout.h"
#include "frame/host_services.h"

#if defined(_WIN64)
// Every export, every host service pointer, the frame accessor and the abort are called with the
// Microsoft x64 convention. That is this compiler's default for every function and function
// pointer type, so the declarations carry no attribute; this fails the build if a flag such as
// -mabi=sysv ever changed the default (the entry thunk and the trampoline assume it too).
static_assert(__is_same(void (*)(), void(__attribute__((ms_abi)) *)()),
              "the library is built for the Microsoft x64 calling convention");

// A PE export is named by a linker directive in the object that defines it ("name"=symbol), so
// the exported name may start with a digit or contain dots while the symbol stays plain. The
// directives name exactly the exports: nothing else of the library is exported.
#define OUTLINE2D_EXPORT_AS(declaration, name, symbol)                                       \
  __attribute__((section(".drectve"), used)) static const char kExportDirective_##symbol[] = \
      " -export:\"" name "\"=" #symbol;
#else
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
#endif

namespace outline2d {

// The save area holds the caller's ten callee-preserved 16-byte vector registers, in register
// order: xmm6 to xmm15 of the Microsoft x64 convention. On Windows the entry thunk fills it with
// the values they had when the host called the export, and the abort trampoline loads them back
// before it hands the failure to the host, so a host whose abort resumes its own frame without
// unwinding the library's finds them as they were. On x86-64 System V no vector register is
// callee-preserved, so there is nothing to save or restore and the area stays unfilled; the
// host's abort restores its own registers when it unwinds.
struct alignas(16) FrameRecord {
  FrameRecord* link;
  uint64_t pad;
  uint8_t vectorSaveArea[10][16];
};
static_assert(__builtin_offsetof(FrameRecord, vectorSaveArea) == OUTLINE2D_SAVE_AREA_OFFSET &&
              sizeof(FrameRecord) == OUTLINE2D_FRAME_RECORD_SIZE);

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

// What kiln.setup_extra puts in the abort slot, in front of the host's abort: unlinks the
// innermost record (on Windows after reloading its save area) and calls the saved host abort.
extern "C" void AbortTrampoline(const char* typeName, const char* message);

#if defined(_WIN64)
// The routine exports' shared entry thunk (frame_win64.S) forwards eight argument slots, which
// is the most that any routine takes.
template <typename... Arguments>
constexpr bool FitsTheEntryThunk(void (*)(Arguments...)) {
  return sizeof...(Arguments) <= 8;
}
#endif

}  // namespace outline2d

#if defined(_WIN64)
// The export `stub` of a routine on Windows: it puts the routine's body `frame` in r11 and jumps
// to the shared entry thunk (frame_win64.S), which fills the record's save area with the
// caller's vector registers before any compiled code of the library runs, links the record,
// calls the body with the export's arguments and unlinks the record. Only assembly can promise
// that order: a compiled function may save a callee-preserved register and use it for its own
// values before the first statement it was written with, so a capture written inside the body
// (inline asm included) could read the library's values instead of the caller's. The stub has
// no prologue, so nothing but these two instructions runs before the thunk.
#define OUTLINE2D_ENTRY_STUB(stub, frame)                                \
  extern "C" __attribute__((naked)) void stub() {                        \
    __asm__("leaq " #frame "(%rip), %r11\n\tjmp Outline2dRoutineEntry"); \
  }
#endif

// Defines routine `Name`'s export as its row in abi/routines.h gives it (export name and
// parameter list): it runs `body args` inside a frame record. Use it beside the routine, in a
// file that includes abi/routines.h.
#define OUTLINE2D_EXPORT_ROUTINE(Name, body, args) \
  OUTLINE2D_ROUTINE_##Name(OUTLINE2D_DEFINE_ROUTINE_EXPORT, body, args)

#if defined(_WIN64)
// The body runs in a plain function (NameEntryFrame) that the export's stub (NameEntry) reaches
// through the entry thunk, which owns the frame record.
#define OUTLINE2D_DEFINE_ROUTINE_EXPORT(Name, field, exportName, needs, parameters, arguments, \
                                        body, args)                                            \
  namespace outline2d {                                                                        \
  extern "C" __attribute__((used)) void Name##EntryFrame parameters {                          \
    body args;                                                                                 \
  }                                                                                            \
  static_assert(FitsTheEntryThunk(&Name##EntryFrame),                                          \
                "the entry thunk forwards at most eight arguments");                           \
  }                                                                                            \
  OUTLINE2D_ENTRY_STUB(Name##Entry, Name##EntryFrame)                                          \
  OUTLINE2D_EXPORT_AS(void Name##Entry parameters, exportName, Name##Entry)
#else
// The export is an alias of a function with a plain name (NameEntryFrame), so that the
// compiler's derived symbols (hot and cold parts, clones) never carry the quoted export name.
#define OUTLINE2D_DEFINE_ROUTINE_EXPORT(Name, field, exportName, needs, parameters, arguments, \
                                        body, args)                                            \
  namespace outline2d {                                                                        \
  extern "C" void Name##EntryFrame parameters {                                                \
    FrameRecord record;                                                                        \
    EnterFrame(&record);                                                                       \
    body args;                                                                                 \
    LeaveFrame();                                                                              \
  }                                                                                            \
  OUTLINE2D_EXPORT_AS(void Name##Entry parameters, exportName, Name##EntryFrame)               \
  }
#endif
