// What the Windows frame test needs in assembly: calling a routine with chosen values in
// xmm6-xmm15 (and reading them back after it returns), and reading them as the host's abort
// receives them. Compiled code could move those registers at any point, so neither can be C++.
// Both carry unwind data: the test leaves its failed calls by longjmp, which unwinds through them.

        .text

// void CallWithVectorRegisters(const void* routine, const uint64_t arguments[8],
//                              const Vector128 set[10], Vector128 got[10])
// Calls routine(arguments[0], ..., arguments[7]) with xmm6-xmm15 holding set[0..9], stores what
// they hold when it returns into got[0..9], and returns with the caller's xmm6-xmm15 and rbx.
// For an unwinder's check it notes rsp and rbx at the call in gRoutineCallRsp and
// gRoutineCallRbx; CallWithVectorRegistersReturn is the call's return address.
        .p2align 4
        .globl  CallWithVectorRegisters
        .def    CallWithVectorRegisters; .scl 2; .type 32; .endef
        .seh_proc CallWithVectorRegisters
CallWithVectorRegisters:
        pushq   %rbx
        .seh_pushreg %rbx
        subq    $224, %rsp
        .seh_stackalloc 224
        movaps  %xmm6, 64(%rsp)
        .seh_savexmm %xmm6, 64
        movaps  %xmm7, 80(%rsp)
        .seh_savexmm %xmm7, 80
        movaps  %xmm8, 96(%rsp)
        .seh_savexmm %xmm8, 96
        movaps  %xmm9, 112(%rsp)
        .seh_savexmm %xmm9, 112
        movaps  %xmm10, 128(%rsp)
        .seh_savexmm %xmm10, 128
        movaps  %xmm11, 144(%rsp)
        .seh_savexmm %xmm11, 144
        movaps  %xmm12, 160(%rsp)
        .seh_savexmm %xmm12, 160
        movaps  %xmm13, 176(%rsp)
        .seh_savexmm %xmm13, 176
        movaps  %xmm14, 192(%rsp)
        .seh_savexmm %xmm14, 192
        movaps  %xmm15, 208(%rsp)
        .seh_savexmm %xmm15, 208
        .seh_endprologue
        movq    %r9, %rbx
        movq    %rcx, %rax
        movq    %rdx, %r10
        movups  0(%r8), %xmm6
        movups  16(%r8), %xmm7
        movups  32(%r8), %xmm8
        movups  48(%r8), %xmm9
        movups  64(%r8), %xmm10
        movups  80(%r8), %xmm11
        movups  96(%r8), %xmm12
        movups  112(%r8), %xmm13
        movups  128(%r8), %xmm14
        movups  144(%r8), %xmm15
        movq    32(%r10), %r11
        movq    %r11, 32(%rsp)
        movq    40(%r10), %r11
        movq    %r11, 40(%rsp)
        movq    48(%r10), %r11
        movq    %r11, 48(%rsp)
        movq    56(%r10), %r11
        movq    %r11, 56(%rsp)
        movq    0(%r10), %rcx
        movq    8(%r10), %rdx
        movq    16(%r10), %r8
        movq    24(%r10), %r9
        movq    %rsp, gRoutineCallRsp(%rip)
        movq    %rbx, gRoutineCallRbx(%rip)
        call    *%rax
        .globl  CallWithVectorRegistersReturn
CallWithVectorRegistersReturn:
        movups  %xmm6, 0(%rbx)
        movups  %xmm7, 16(%rbx)
        movups  %xmm8, 32(%rbx)
        movups  %xmm9, 48(%rbx)
        movups  %xmm10, 64(%rbx)
        movups  %xmm11, 80(%rbx)
        movups  %xmm12, 96(%rbx)
        movups  %xmm13, 112(%rbx)
        movups  %xmm14, 128(%rbx)
        movups  %xmm15, 144(%rbx)
        movaps  64(%rsp), %xmm6
        movaps  80(%rsp), %xmm7
        movaps  96(%rsp), %xmm8
        movaps  112(%rsp), %xmm9
        movaps  128(%rsp), %xmm10
        movaps  144(%rsp), %xmm11
        movaps  160(%rsp), %xmm12
        movaps  176(%rsp), %xmm13
        movaps  192(%rsp), %xmm14
        movaps  208(%rsp), %xmm15
        addq    $224, %rsp
        popq    %rbx
        ret
        .seh_endproc

// void CapturingAbort(const char* typeName, const char* message)
// The host's abort as the library sees it: stores xmm6-xmm15, as they arrive, into
// gAbortVectors[0..9], then continues in HostAbort with the same arguments (which does not
// return).
        .p2align 4
        .globl  CapturingAbort
        .def    CapturingAbort; .scl 2; .type 32; .endef
        .seh_proc CapturingAbort
CapturingAbort:
        .seh_endprologue
        leaq    gAbortVectors(%rip), %rax
        movups  %xmm6, 0(%rax)
        movups  %xmm7, 16(%rax)
        movups  %xmm8, 32(%rax)
        movups  %xmm9, 48(%rax)
        movups  %xmm10, 64(%rax)
        movups  %xmm11, 80(%rax)
        movups  %xmm12, 96(%rax)
        movups  %xmm13, 112(%rax)
        movups  %xmm14, 128(%rax)
        movups  %xmm15, 144(%rax)
        jmp     HostAbort
        .seh_endproc
