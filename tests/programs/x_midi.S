| A Human68k program that plays a note through the MIDI board the way a player
| would: in supervisor mode, each byte written once the transmitter has room.
| Prints "x_midi done" (or "x_midi: no answer" when the transmitter never had room).
        .include "xexec.inc"
        .set    _SUPER, 0xFF20          | stack.l (0: enter supervisor mode); d0 = old stack
        .equ    MIDI_R01, 0xEAFA03      | register group
        .equ    MIDI_R04, 0xEAFA09      | group 5: transmitter status
        .equ    MIDI_R06, 0xEAFA0D      | group 5: transmit data
        .equ    GROUP_TRANSMIT, 5
        .equ    TSR_READY_BIT, 6

start:
        clr.l   -(%sp)
        .dc.w   _SUPER
        addq.l  #4, %sp
        move.l  %d0, %d6                | the stack to return to user mode with
        move.b  #GROUP_TRANSMIT, MIDI_R01
        lea     messages(%pc), %a1
        moveq   #messages_end-messages-1, %d1
        moveq   #0, %d5                 | 0: every byte went out
1:      move.l  #100000, %d7
2:      btst    #TSR_READY_BIT, MIDI_R04
        bne.s   3f
        subq.l  #1, %d7
        bne.s   2b
        moveq   #1, %d5
        bra.s   4f
3:      move.b  (%a1)+, MIDI_R06
        dbra    %d1, 1b
4:      move.l  %d6, -(%sp)
        .dc.w   _SUPER
        addq.l  #4, %sp
        lea     done(%pc), %a0
        tst.l   %d5
        beq.s   5f
        lea     no_answer(%pc), %a0
5:      move.l  %a0, -(%sp)
        .dc.w   _PRINT
        addq.l  #4, %sp
        .dc.w   _EXIT

messages:
        .byte   0xC1, 0x18              | channel 2: program 25
        .byte   0x91, 0x45, 0x64        | note on
        .byte   0x45, 0x00              | the same note off, under running status
messages_end:
done:   .asciz  "x_midi done\r\n"
no_answer:
        .asciz  "x_midi: no answer\r\n"
        .even
x_text_end:
