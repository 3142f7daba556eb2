| The ADPCM's status bit timed in frames: a sample of LENGTH bytes goes to the
| MSM6258 through DMAC channel 3 as the IOCS driver sends one (memory to the
| data port, a byte at each of the chip's requests, the normal interrupt at the
| end stopping the chip), and the program polls E92001 until bit 7 says the chip
| stopped, counting the V-DISP interrupts meanwhile.
| Parameters (the test patches them; FE0800 is offset 0x800 of the image):
|   0x800 LENGTH.l   0x804 port C (divider bits 3-2; the output-off bits clear)
|   0x805 CT1 (0 or 1: the OPM's CT1 selects the 4 MHz clock)
| Results at 0x1000:
|   0x1000 frames from the start to the status reading stopped
|   0x1004 status polls that read playing      0x1008 status read first
|   0x1009 status read after                   0x100A status before the start
|   0x100C DMA completions   0x1010 unexpected exceptions   0x1014 'ADPC' at the end
        .text
        .include "io_registers.inc"
        .equ    ADPCM_COMMAND, 0xE92001 | read: status
        .equ    ADPCM_DATA, 0xE92003
        .equ    PORT_C, 0xE9A005
        .equ    SAMPLE, 0x10000
        .equ    HALF, 10                | bytes of each half of the square wave
        .equ    DMA_VECTOR, 0x6A
        .equ    RESULT, 0x1000
        .equ    FRAMES, RESULT+0x00
        .equ    POLLS, RESULT+0x04
        .equ    FIRST, RESULT+0x08
        .equ    AFTER, RESULT+0x09
        .equ    BEFORE, RESULT+0x0A
        .equ    COMPLETIONS, RESULT+0x0C
        .equ    UNEXPECTED, RESULT+0x10
        .equ    MARK, RESULT+0x14
        .equ    VDISP_COUNT, RESULT+0x18

start:
        move.w  #0x2700, %sr
        lea     RESULT, %a0
        moveq   #7, %d0
1:      clr.l   (%a0)+
        dbra    %d0, 1b
        lea     8, %a0                  | vectors 2-255 to the catch-all
        move.w  #253, %d0
2:      move.l  #unexpected, (%a0)+
        dbra    %d0, 2b
        move.l  #vdisp, 0x118           | MFP channel 6 at vector 0x46
        move.l  #dma_done, DMA_VECTOR * 4
        move.b  #0x40, VR               | vectors 0x40-0x4F, automatic end of interrupt
        move.b  #0x00, IERA
        move.b  #0x00, IMRA
        move.b  #0x40, IERB             | V-DISP only
        move.b  #0x40, IMRB

        | The sample: a square wave, HALF bytes of rising nibbles, HALF falling.
        lea     SAMPLE, %a0
        move.l  params(%pc), %d2
3:      moveq   #HALF - 1, %d1
4:      move.b  #0x77, (%a0)+
        subq.l  #1, %d2
        dbeq    %d1, 4b
        beq.s   6f
        moveq   #HALF - 1, %d1
5:      move.b  #0xFF, (%a0)+
        subq.l  #1, %d2
        dbeq    %d1, 5b
        bne.s   3b
6:
        | The chip's clock (the OPM's CT1) and divider, both outputs on.
        moveq   #0, %d0
        move.b  params+5(%pc), %d1
        beq.s   7f
        move.b  #0x80, %d0
7:      bsr     opm_ready
        move.b  #0x1B, OPM_ADDRESS
        bsr     opm_ready
        move.b  %d0, OPM_DATA
        move.b  params+4(%pc), PORT_C
        move.b  ADPCM_COMMAND, BEFORE

        move.w  #0x2200, %sr            | the DMAC (level 3) and the MFP (6) in
        move.l  VDISP_COUNT, %d0        | start just after a frame's V-DISP
8:      cmp.l   VDISP_COUNT, %d0
        beq.s   8b
        move.l  VDISP_COUNT, %d7

        lea     CH3, %a0
        move.b  #0xFF, CSR(%a0)         | clear the last run's status
        move.b  #0x80, DCR(%a0)         | cycle steal, 8-bit device port
        move.b  #0x32, OCR(%a0)         | memory to device, bytes, the chip's requests
        move.b  #0x04, SCR(%a0)         | memory counts up, the port stays
        move.l  params(%pc), %d0
        move.w  %d0, MTC(%a0)
        move.l  #SAMPLE, MAR(%a0)
        move.l  #ADPCM_DATA, DAR(%a0)
        move.b  #DMA_VECTOR, NIV(%a0)
        move.b  #DMA_VECTOR, EIV(%a0)
        move.b  #0x88, CCR(%a0)         | start, interrupt at the end
        move.b  #0x02, ADPCM_COMMAND    | play

        move.b  ADPCM_COMMAND, FIRST
poll:   move.b  ADPCM_COMMAND, %d0
        btst    #7, %d0
        bne.s   stopped
        addq.l  #1, POLLS
        bra.s   poll
stopped:
        move.l  VDISP_COUNT, %d0
        sub.l   %d7, %d0
        move.l  %d0, FRAMES
        move.b  ADPCM_COMMAND, AFTER
        move.l  #0x41445043, MARK       | 'ADPC'
idle:   bra.s   idle

| Waits while the OPM is busy with the last write.
opm_ready:
        tst.b   OPM_DATA
        bmi.s   opm_ready
        rts

vdisp:  addq.l  #1, VDISP_COUNT
        rte

| The end of the block: the chip stops, as the IOCS driver stops it.
dma_done:
        move.b  #0x01, ADPCM_COMMAND
        move.b  #0xFF, CH3+CSR
        addq.l  #1, COMPLETIONS
        rte

unexpected:
        addq.l  #1, UNEXPECTED
        rte

        .org    0x800
params: .long   39000                   | LENGTH
        .byte   0x08                    | 8 MHz / 512: 15,625 Hz
        .byte   0
        .even

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
