| A hand-written loop mix: moves in several addressing modes, quick and immediate
| arithmetic, logic, shifts, compares and branches, DBRA, BSR/RTS with MOVEM, a
| MULU and a DIVU, byte and word loops over a table.
        .text
        .globl  asm_mix
asm_mix:
        movem.l %d2-%d7/%a2-%a5,-(%sp)
        lea     table,%a0
        move.w  #63,%d7
        moveq   #0,%d6
        move.l  #0x12345678,%d5
1:      move.l  %d5,%d0
        lsl.l   #3,%d0
        eor.l   %d0,%d5
        move.l  %d5,%d1
        lsr.l   #5,%d1
        add.l   %d1,%d5
        move.l  %d5,(%a0)+
        move.w  %d5,%d2
        and.w   #0x00FF,%d2
        add.w   %d2,%d6
        cmp.w   #0x8000,%d6
        bcs.s   2f
        sub.w   #0x4000,%d6
2:      bsr.s   leaf
        dbra    %d7,1b
        lea     table,%a0
        lea     table+256,%a1
        move.w  #63,%d7
3:      move.l  (%a0)+,%d0
        move.l  %d0,(%a1)+
        tst.l   %d0
        bpl.s   4f
        neg.l   %d0
4:      addq.l  #1,%d0
        move.w  %d0,%d3
        mulu    #40503,%d3
        swap    %d3
        add.w   %d3,%d6
        dbra    %d7,3b
        move.l  %d6,%d0
        ori.w   #1,%d0
        move.l  #0x00FFFFFF,%d1
        divu    %d0,%d1
        lea     table,%a2
        moveq   #31,%d7
5:      move.b  (%a2)+,%d0
        move.b  1(%a2),%d1
        cmp.b   %d0,%d1
        bhi.s   6f
        exg     %d0,%d1
6:      move.b  %d0,-1(%a2)
        ext.w   %d1
        asr.w   #1,%d1
        roxl.w  #1,%d6
        dbra    %d7,5b
        movem.l (%sp)+,%d2-%d7/%a2-%a5
        rts

leaf:   movem.l %d0-%d1/%a0,-(%sp)
        move.w  %d6,%d0
        rol.w   #4,%d0
        btst    #3,%d0
        beq.s   7f
        addq.w  #3,%d6
7:      lea     8(%a0),%a0
        movem.l (%sp)+,%d0-%d1/%a0
        rts

        .bss
        .balign 4
table:  .space  512
