| A CPU-bound program with a static screen: a loop mix of moves, arithmetic,
| shifts, compares, branches, calls with MOVEM and a divide, forever.
        .text
start:
        move.w  #0x2700,%sr
        lea     0x10000,%a0
        lea     0x20000,%a1
        moveq   #0,%d7
outer:  move.w  #255,%d6
inner:  move.l  %d6,%d0
        add.l   %d7,%d0
        move.l  %d0,(%a0)+
        lsl.l   #3,%d0
        eor.l   %d0,%d7
        move.w  (%a1),%d1
        addq.w  #1,%d1
        move.w  %d1,(%a1)+
        cmp.l   #0x21000,%a1
        blo.s   1f
        lea     0x20000,%a1
1:      bsr.s   helper
        dbra    %d6,inner
        lea     0x10000,%a0
        move.l  %d7,%d2
        and.l   #0xFFFF,%d2
        or.w    #1,%d2
        move.l  #1000000,%d3
        divu    %d2,%d3
        bra.s   outer
helper: movem.l %d0-%d2/%a0,-(%sp)
        moveq   #7,%d0
        not.l   %d1
        swap    %d1
        movem.l (%sp)+,%d0-%d2/%a0
        rts

        .org    0x10000
        .long   0x00008000
        .long   start
