| Picture test: the text layer alone at 768 x 512 (31 kHz), scrolled by (3, 5), its
| clear pixels showing text colour 0.
|   Text palette entry i = 0x1086 + i x 0x0843 (16 bits).
|   Raster lines 0-519, bus word j (0-63) of plane p:
|     plane 0: y << 8 | j          plane 1: the same, bytes swapped
|     plane 2: (y << 8 | j) ^ 0x5A5A          plane 3: (y << 8 | j) << 1
|   (16-bit values; lines 520-1023 stay clear.)
| Leaves 'DONE' at 0x1000 when the picture is complete.
        .text
        .equ    CRTC, 0xE80000
        .equ    VC, 0xE82000
        .equ    TVRAM, 0xE00000
        .equ    DONE, 0x1000

start:
        move.w  #0x2700,%sr
        clr.l   DONE
        lea     crtc_768x512,%a0
        bsr     crtc_setup
        move.w  #3,CRTC+0x14            | R10: text scroll X
        move.w  #5,CRTC+0x16            | R11: text scroll Y

        lea     VC+0x200,%a0            | text palette
        move.w  #0x1086,%d0
        moveq   #15,%d1
1:      move.w  %d0,(%a0)+
        add.w   #0x0843,%d0
        dbra    %d1,1b

        lea     TVRAM,%a0
        lea     TVRAM+0x20000,%a1
        lea     TVRAM+0x40000,%a2
        lea     TVRAM+0x60000,%a3
        moveq   #0,%d7                  | y
2:      move.w  %d7,%d0
        lsl.w   #8,%d0                  | y << 8 | j with j = 0
        moveq   #63,%d6
3:      move.w  %d0,(%a0)+
        move.w  %d0,%d1
        rol.w   #8,%d1
        move.w  %d1,(%a1)+
        move.w  %d0,%d1
        eor.w   #0x5A5A,%d1
        move.w  %d1,(%a2)+
        move.w  %d0,%d1
        add.w   %d1,%d1
        move.w  %d1,(%a3)+
        addq.w  #1,%d0
        dbra    %d6,3b
        addq.w  #1,%d7
        cmp.w   #520,%d7
        bne.s   2b

        move.w  #0x0000,VC+0x400        | VcR0
        move.w  #0x0000,VC+0x500        | VcR1
        move.w  #0x0020,VC+0x600        | VcR2: the text layer only
        bra     finish

        .include "ipl_picture_common.inc"

crtc_768x512:
        .word   0x0089,0x000E,0x001C,0x007C,0x0237,0x0005,0x0028,0x0228,0x001B
        .word   0x0016

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
