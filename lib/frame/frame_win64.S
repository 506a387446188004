// The two halves of the frame's register contract on Windows x64, and the stack probe.
//
// Under the Microsoft x64 convention xmm6-xmm15 are callee-preserved. Each routine call saves
// the caller's values into its FrameRecord at entry (Outline2dRoutineEntry), and a failure loads
// them back from the innermost record before the host's abort runs (AbortTrampoline). Both are
// assembly, because only here is it certain which instructions run between the host's call and
// the save, and between the reload and the abort: none that touch those registers.
//
// Every function carries unwind data (.seh_* directives, which become .pdata/.xdata), so that
// Windows can unwind through these frames when a host leaves a failed call by longjmp.
#include "frame/frame_layout.h"

#define SAVED(i) (OUTLINE2D_SAVE_AREA_OFFSET + 16 * (i))

        .text

// Outline2dRoutineEntry: the shared entry of the routine exports. A routine's export stub puts
// the routine's body in r11 and jumps here with the host's arguments untouched: rcx, rdx, r8,
// r9 (or xmm0-xmm3 for floating-point ones) and the caller's stack from 40 above the return
// address.
//
// Its frame, 312 bytes below the return address (which keeps rsp 16-byte aligned for the calls):
//     0   home area of the calls made from here
//    32   arguments 5 to 8, copied for the body
//    64   xmm0-xmm3, kept across the linking call
//   128   the FrameRecord
//   304   the body's address
//   312   return address; 320 the caller's home area, which keeps rcx, rdx, r8 and r9 across the
//         linking call; 352 the caller's arguments 5 to 8.
// Eight slots are forwarded whatever the routine takes: under this convention every argument
// fills exactly one 8-byte slot, and the slots past a routine's last argument are the caller's
// stack, readable and never written (entry.h holds every routine to eight). The body returns
// nothing, so rax is free after it.
#define RECORD 128
        .p2align 4
        .globl  Outline2dRoutineEntry
        .def    Outline2dRoutineEntry; .scl 2; .type 32; .endef
        .seh_proc Outline2dRoutineEntry
Outline2dRoutineEntry:
        subq    $312, %rsp
        .seh_stackalloc 312
        .seh_endprologue
        // The caller's registers, as they stand at the export's entry: only the stub's lea and
        // jmp and the subq above have run since the host's call.
        movaps  %xmm6, RECORD + SAVED(0)(%rsp)
        movaps  %xmm7, RECORD + SAVED(1)(%rsp)
        movaps  %xmm8, RECORD + SAVED(2)(%rsp)
        movaps  %xmm9, RECORD + SAVED(3)(%rsp)
        movaps  %xmm10, RECORD + SAVED(4)(%rsp)
        movaps  %xmm11, RECORD + SAVED(5)(%rsp)
        movaps  %xmm12, RECORD + SAVED(6)(%rsp)
        movaps  %xmm13, RECORD + SAVED(7)(%rsp)
        movaps  %xmm14, RECORD + SAVED(8)(%rsp)
        movaps  %xmm15, RECORD + SAVED(9)(%rsp)
        movq    %r11, 304(%rsp)
        movq    %rcx, 320(%rsp)
        movq    %rdx, 328(%rsp)
        movq    %r8, 336(%rsp)
        movq    %r9, 344(%rsp)
        movaps  %xmm0, 64(%rsp)
        movaps  %xmm1, 80(%rsp)
        movaps  %xmm2, 96(%rsp)
        movaps  %xmm3, 112(%rsp)
        leaq    RECORD(%rsp), %rcx
        call    Outline2dLinkFrame
        movq    352(%rsp), %rax
        movq    %rax, 32(%rsp)
        movq    360(%rsp), %rax
        movq    %rax, 40(%rsp)
        movq    368(%rsp), %rax
        movq    %rax, 48(%rsp)
        movq    376(%rsp), %rax
        movq    %rax, 56(%rsp)
        movq    320(%rsp), %rcx
        movq    328(%rsp), %rdx
        movq    336(%rsp), %r8
        movq    344(%rsp), %r9
        movaps  64(%rsp), %xmm0
        movaps  80(%rsp), %xmm1
        movaps  96(%rsp), %xmm2
        movaps  112(%rsp), %xmm3
        call    *304(%rsp)
        call    Outline2dUnlinkFrame
        addq    $312, %rsp
        ret
        .seh_endproc

// AbortTrampoline(typeName in rcx, message in rdx): what the abort slot holds after set-up.
// Loads xmm6-xmm15 from the innermost record, unlinks the record and calls the saved host abort
// with both texts unchanged. Nothing between the load and the abort can change those registers:
// the one call in between is to a function that preserves them by convention. With no record
// (a failure outside any routine call) it only calls the abort. The texts wait in this
// function's home area, at 48 and 56 once 40 bytes are allocated; the ud2 after the call keeps
// its return address inside this function for an unwinder.
        .p2align 4
        .globl  AbortTrampoline
        .def    AbortTrampoline; .scl 2; .type 32; .endef
        .seh_proc AbortTrampoline
AbortTrampoline:
        subq    $40, %rsp
        .seh_stackalloc 40
        .seh_endprologue
        movq    %rcx, 48(%rsp)
        movq    %rdx, 56(%rsp)
        call    Outline2dFrameHeadSlot
        movq    (%rax), %rcx
        testq   %rcx, %rcx
        jz      1f
        movaps  SAVED(0)(%rcx), %xmm6
        movaps  SAVED(1)(%rcx), %xmm7
        movaps  SAVED(2)(%rcx), %xmm8
        movaps  SAVED(3)(%rcx), %xmm9
        movaps  SAVED(4)(%rcx), %xmm10
        movaps  SAVED(5)(%rcx), %xmm11
        movaps  SAVED(6)(%rcx), %xmm12
        movaps  SAVED(7)(%rcx), %xmm13
        movaps  SAVED(8)(%rcx), %xmm14
        movaps  SAVED(9)(%rcx), %xmm15
        movq    (%rcx), %rdx
        movq    %rdx, (%rax)
1:
        call    Outline2dSavedAbort
        movq    48(%rsp), %rcx
        movq    56(%rsp), %rdx
        call    *%rax
        ud2
        .seh_endproc

// ___chkstk_ms: the stack probe that the compiler calls before setting up a frame of more than
// a page. Windows commits a thread's stack a guard page at a time, so each page of the new frame
// is touched in order, from the caller's stack pointer down. rax holds the frame's size; every
// register is kept, and the caller moves rsp itself. No routine needs it today; it is here so
// that a larger frame costs a probe and not an import.
        .p2align 4
        .globl  ___chkstk_ms
        .def    ___chkstk_ms; .scl 2; .type 32; .endef
        .seh_proc ___chkstk_ms
___chkstk_ms:
        pushq   %rcx
        .seh_pushreg %rcx
        pushq   %rax
        .seh_pushreg %rax
        .seh_endprologue
        leaq    24(%rsp), %rcx          // the caller's rsp
1:
        cmpq    $4096, %rax
        jb      2f
        subq    $4096, %rcx
        orq     $0, (%rcx)
        subq    $4096, %rax
        jmp     1b
2:
        subq    %rax, %rcx
        orq     $0, (%rcx)
        popq    %rax
        popq    %rcx
        ret
        .seh_endproc
