| A Human68k program to be stopped at a label: it sums 1 to 100 into d3, notes in
| `stage` that the sum is done, and reaches `here` with d3 = 5050 (0x13BA) and
| d4 = 'XBRK'. Then it notes the next stage and waits, printing a line, for ever.
| The eight bytes "XBRKHERE" stand just before `here`, so a test that finds them in
| memory knows where the program was loaded, and the label's address.
        .include "xexec.inc"

start:
        moveq   #0, %d3
        moveq   #1, %d0
1:      add.l   %d0, %d3
        addq.w  #1, %d0
        cmp.w   #100, %d0
        bls.s   1b
        lea     stage(%pc), %a3
        move.l  #1, (%a3)               | the sum is done
        move.l  #0x5842524B, %d4        | 'XBRK'
        bra.s   here
        .ascii  "XBRKHERE"
here:   move.l  #2, (%a3)               | past the label
        pea     text(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
wait:   bra.s   wait

stage:  .long   0
text:   .asciz  "x_break past the label\r\n"
        .even
x_text_end:
