| The MIDI board on the whole machine: a driver that resets the board, takes its
| general-timer interrupt every millisecond, sends messages a byte at a time
| whenever the transmitter has room, then fills the transmit buffer at once and
| counts the transmit-ready interrupts while it drains. Without the board the
| first access is a bus error and the program stops there.
|   0x1000 'MIDI'
|   0x1004 stage reached (5 when every step ran)
|   0x1008 general-timer interrupts taken (vector 0x8E)
|   0x100C transmit-ready interrupts taken (vector 0x8C)
|   0x1010 unexpected exceptions
|   0x1014 the vector register as the first general-timer interrupt read it
|   0x1018 1 when the board answered with a bus error
|   0x101C the transmitter status right after 300 bytes were written at once
        .text
        .equ    MIDI_R00, 0xEAFA01      | interrupt vector
        .equ    MIDI_R01, 0xEAFA03      | register group; bit 7 resets the board
        .equ    MIDI_R04, 0xEAFA09      | group 0: vector base; 5: transmitter status; 8: general timer low
        .equ    MIDI_R05, 0xEAFA0B      | group 0: interrupt mode; 8: general timer high
        .equ    MIDI_R06, 0xEAFA0D      | group 0: interrupt enable; 5: transmit data
        .equ    RGR_RESET, 0x80
        .equ    GROUP_CONTROL, 0
        .equ    GROUP_TRANSMIT, 5
        .equ    GROUP_TIMER, 8
        .equ    IER_TRANSMIT_READY, 0x40
        .equ    IER_GENERAL_TIMER, 0x80
        .equ    TSR_READY_BIT, 6
        .equ    TIMER_RELOAD, 0x80
        .equ    VECTOR_BASE, 0x80
        .equ    MFP_IERA, 0xE88007
        .equ    MFP_IERB, 0xE88009

        .equ    RESULT, 0x1000
        .equ    STAGE, RESULT+0x04
        .equ    TIMER_IRQS, RESULT+0x08
        .equ    TRANSMIT_IRQS, RESULT+0x0C
        .equ    UNEXPECTED, RESULT+0x10
        .equ    TIMER_VECTOR, RESULT+0x14
        .equ    ABSENT, RESULT+0x18
        .equ    FULL_STATUS, RESULT+0x1C
        .equ    STACK, 0x2000

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x4D494449,(%a0)+      | 'MIDI'
        move.w  #6,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        lea     8,%a0
        move.w  #253,%d0
1:      move.l  #unexpected,(%a0)+
        dbra    %d0,1b
        move.l  #general_timer,(VECTOR_BASE+0x0E)*4
        move.l  #transmit_ready,(VECTOR_BASE+0x0C)*4
        move.b  #0,MFP_IERA             | only the MIDI board may interrupt
        move.b  #0,MFP_IERB
        move.l  #1,STAGE

        | Is there a board? The reset is the first access.
        move.l  #no_board,8
        move.b  #RGR_RESET+GROUP_CONTROL,MIDI_R01
        move.l  #unexpected,8

        | Vector base 0x80, the general timer every 125 x 8 us = 1 ms.
        move.b  #VECTOR_BASE,MIDI_R04
        move.b  #0,MIDI_R05
        move.b  #IER_GENERAL_TIMER,MIDI_R06
        move.b  #GROUP_TIMER,MIDI_R01
        move.b  #125,MIDI_R04
        move.b  #TIMER_RELOAD,MIDI_R05
        move.l  #2,STAGE
        move.w  #0x2300,%sr             | level 4 in
        move.l  #1000000,%d7
1:      cmpi.l  #10,TIMER_IRQS
        bhs.s   2f
        subq.l  #1,%d7
        bne.s   1b
        bra     idle
2:      move.b  #GROUP_CONTROL,MIDI_R01
        move.b  #0,MIDI_R06             | no more interrupts
        move.b  #GROUP_TIMER,MIDI_R01
        move.b  #0,MIDI_R04
        move.b  #0,MIDI_R05             | value 0: the timer stops
        move.l  #3,STAGE

        | The messages, each byte once the transmitter has room.
        move.b  #GROUP_TRANSMIT,MIDI_R01
        lea     messages,%a1
        move.w  #messages_end-messages-1,%d1
3:      btst    #TSR_READY_BIT,MIDI_R04
        beq.s   3b
        move.b  (%a1)+,MIDI_R06
        dbra    %d1,3b
        move.l  #4,STAGE

        | 300 active-sensing bytes at once fill the buffer; once it has room again
        | every byte that leaves raises the transmit-ready interrupt.
        move.w  #299,%d1
4:      move.b  #0xFE,MIDI_R06
        dbra    %d1,4b
        move.b  MIDI_R04,FULL_STATUS+3
        move.b  #GROUP_CONTROL,MIDI_R01
        move.b  #IER_TRANSMIT_READY,MIDI_R06
        move.l  #1000000,%d7
5:      cmpi.l  #256,TRANSMIT_IRQS
        bhs.s   6f
        subq.l  #1,%d7
        bne.s   5b
        bra     idle
6:      move.l  #5,STAGE
idle:   bra.s   idle

no_board:
        move.l  #1,ABSENT
        move.l  #STACK,%sp
        bra.s   idle

general_timer:
        addq.l  #1,TIMER_IRQS
        tst.l   TIMER_VECTOR
        bne.s   1f
        move.b  MIDI_R00,TIMER_VECTOR+3
1:      rte

transmit_ready:
        addq.l  #1,TRANSMIT_IRQS
        rte

unexpected:
        addq.l  #1,UNEXPECTED
        rte

messages:
        .byte   0x90,0x3C,0x64          | note on
        .byte   0xF8                    | timing clock: not passed on
        .byte   0x3E,0x64               | a second note under running status
        .byte   0xC0,0x00               | program change: program 1
        .byte   0xF0,0x41,0x10,0x42,0x12,0x40,0x00,0x7F,0x00,0x41,0xF7
        .byte   0x80,0x3C,0x00          | note off
messages_end:
        .even

        .org    0x10000                 | FF0000: reset vectors
        .long   STACK
        .long   start
