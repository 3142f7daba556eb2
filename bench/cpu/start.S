| Entry of the benchmark workload: a stack, then the C loop (which never returns).
        .section .text.start,"ax"
        .globl  _start
_start:
        lea     0x00F0000,%sp
        jsr     workload
        bra.s   _start
