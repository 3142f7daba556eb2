| The Mercury unit playing a square wave fed by DMAC channel 2, paced by the
| board: 22,050 Hz, both channels; the left word swings between +8000 and -8000
| every HALF samples, the right word is always minus half the left one. After
| PAIRS stereo samples the channel completes and the board holds its last pair.
        .text
        .include "io_registers.inc"
        .equ    MODE, 0x0C              | base rate 22,050 Hz, right and left on
        .equ    SAMPLES, 0x10000
        .equ    PAIRS, 22000            | just under a second, whole periods
        .equ    HALF, 50                | 220.5 Hz
        .equ    LEVEL, 8000

start:
        move.w  #0x2700, %sr
        lea     SAMPLES, %a0
        move.w  #PAIRS / (2 * HALF) - 1, %d2
period:
        move.w  #HALF - 1, %d1
1:      move.w  #LEVEL, (%a0)+
        move.w  #-LEVEL / 2, (%a0)+
        dbra    %d1, 1b
        move.w  #HALF - 1, %d1
2:      move.w  #-LEVEL, (%a0)+
        move.w  #LEVEL / 2, (%a0)+
        dbra    %d1, 2b
        dbra    %d2, period

        move.b  #MODE, MERCURY_MODE
        lea     CH2, %a0
        move.b  #0xFF, CSR(%a0)         | clear the last run's status
        move.b  #0x08, DCR(%a0)         | 16-bit device port
        move.b  #0x10, OCR(%a0)         | memory to device, words, requests from the board
        move.b  #0x04, SCR(%a0)         | memory address counts up, the port stays
        move.w  #PAIRS * 2, MTC(%a0)
        move.l  #SAMPLES, MAR(%a0)
        move.l  #MERCURY_DATA, DAR(%a0)
        move.b  #0x80, CCR(%a0)         | start
idle:   bra.s   idle

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
