// uint32_t CallAndCountLeftovers(FARPROC function, const uint32_t* arguments,
//                                uint32_t count, uint32_t* result),
// declared extern "C" in wine_fixture.h for the tests that use it.
//
// Pushes the arguments right to left, calls the function, and reports how many
// bytes the function left on the stack for the caller to remove: 4 per
// argument for cdecl, 0 for a function that cleaned up after itself.
asm(R"(
    .text
    .globl _CallAndCountLeftovers
_CallAndCountLeftovers:
    push %ebp
    mov %esp, %ebp
    push %esi
    push %edi
    mov 12(%ebp), %esi
    mov 16(%ebp), %ecx
    mov %esp, %edi
    test %ecx, %ecx
    jz 2f
1:  push -4(%esi,%ecx,4)
    dec %ecx
    jnz 1b
2:  call *8(%ebp)
    mov 20(%ebp), %ecx
    mov %eax, (%ecx)
    mov %edi, %eax
    sub %esp, %eax
    mov %edi, %esp
    pop %edi
    pop %esi
    pop %ebp
    ret
)");
