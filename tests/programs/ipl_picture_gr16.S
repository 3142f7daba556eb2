| Picture test: four 16-colour graphic pages at 512 x 512 (31 kHz), each with its own
| scroll, in the slot order 2, 0, 3, 1 (front to back), no text or sprites.
|   Graphic VRAM word (x, y) = y x 256 + x x 257 (16 bits): page p is nibble p.
|   Graphic palette entry i = 0x0843 + i x 0x2C6B (16 bits) for i = 0-15.
|   Scroll (x, y): page 0 (5, 3), page 1 (100, 0), page 2 (0, 7), page 3 (300, 400).
| Leaves 'DONE' at 0x1000 when the picture is complete.
        .text
        .equ    CRTC, 0xE80000
        .equ    VC, 0xE82000
        .equ    DONE, 0x1000

start:
        move.w  #0x2700,%sr
        clr.l   DONE
        lea     crtc_512x512,%a0
        bsr     crtc_setup
        lea     scrolls,%a0
        lea     CRTC+0x18,%a1           | R12-R19
        moveq   #7,%d0
1:      move.w  (%a0)+,(%a1)+
        dbra    %d0,1b

        lea     VC,%a0
        move.w  #0x0843,%d0
        move.w  #0x2C6B,%d2
        moveq   #15,%d1
        bsr     fill_words
        bsr     fill_gvram

        move.w  #0x0000,VC+0x400        | VcR0: 16 colours
        move.w  #0x0072,VC+0x500        | VcR1: slots 0-3 show pages 2, 0, 3, 1
        move.w  #0x000F,VC+0x600        | VcR2: all four slots
        bra     finish

        .include "ipl_picture_common.inc"

crtc_512x512:
        .word   0x005B,0x0009,0x0011,0x0051,0x0237,0x0005,0x0028,0x0228,0x001B
        .word   0x0315                  | R20: 65536-colour memory layout, 31 kHz
scrolls:
        .word   5,3,100,0,0,7,300,400

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
