| The loader of the workload's IPL ROM, and the pass counter.
|
| The loader copies the program into main memory, clears its bss and the pass
| record, and enters it (start.S: the stack, then the workload's endless loop).
| The workload calls asm_mix once a pass; the link wraps the call so that it counts
| the pass at pass_record (a long, set with --defsym) and keeps the registers the
| call was made with in the 15 longs after it: the same program run to the same
| pass leaves the same record on any 68000.
        .section .text.loader,"ax"
        .globl  loader
loader:
        move.w  #0x2700,%sr
        lea     ram_image,%a0
        lea     ram_start,%a1
        lea     ram_end,%a2
1:      cmp.l   %a2,%a1
        bcc.s   2f
        move.l  (%a0)+,(%a1)+
        bra.s   1b
2:      lea     bss_start,%a1
        lea     bss_end,%a2
3:      cmp.l   %a2,%a1
        bcc.s   4f
        clr.l   (%a1)+
        bra.s   3b
4:      lea     pass_record,%a1
        moveq   #15,%d0
5:      clr.l   (%a1)+
        dbra    %d0,5b
        jmp     _start

        .text
        .globl  __wrap_asm_mix
__wrap_asm_mix:
        addq.l  #1,pass_record
        movem.l %d0-%d7/%a0-%a6,pass_record+4
        jmp     __real_asm_mix

        .section .vectors,"a"
        .long   0x00008000
        .long   loader
