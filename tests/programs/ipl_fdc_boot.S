| Booting from a floppy on the whole machine: an IPL that reads the first sector
| of drive 0 to 0x2000 through the controller and DMAC channel 0 and jumps to it.
| The boot program it expects is kept at FE8000 of this image (offset 0x8000 of
| the file); the test puts those bytes at the start of the disk.
|   0x1000 'FDCB'
|   0x1004 stage reached by the IPL (3: jumped to the boot sector)
|   0x1008 RECALIBRATE: ST0, PCN
|   0x1010 READ DATA of (0,0,1): 7 result bytes, then channel 0's CSR
|   0x102C unexpected exceptions        0x1030 controller interrupts taken
| The boot program writes
|   0x1100 'BOOT'   0x1104 the address it runs at   0x1108 the byte sum of the
|   1024 bytes loaded at its address
        .text
        .equ    RESULT, 0x1000
        .equ    STAGE, RESULT+0x04
        .equ    UNEXPECTED, RESULT+0x2C
        .equ    FDC_IRQS, RESULT+0x30
        .equ    LOAD, 0x2000

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x46444342,(%a0)+      | 'FDCB'
        move.w  #62,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        bsr     fdc_setup
        bsr     fdc_wait_disk
        lea     cmd_recal,%a1
        moveq   #1,%d1
        lea     RESULT+0x08,%a2
        bsr     fdc_command_sense
        move.l  #1,STAGE

        lea     LOAD,%a2
        move.w  #1024,%d2
        move.b  #0x80,%d3
        bsr     dma0_start
        move.l  FDC_IRQS,%d7
        lea     cmd_read,%a1
        moveq   #8,%d1
        bsr     fdc_command
        bsr     fdc_wait_irq
        lea     RESULT+0x10,%a2
        moveq   #6,%d1
        bsr     fdc_results
        move.b  D0_CSR,RESULT+0x17
        move.l  #2,STAGE
        cmpi.b  #0x00,RESULT+0x10       | ST0: normal end
        bne.s   failed
        move.l  #3,STAGE
        move.w  #0x2700,%sr
        jmp     LOAD
failed: bra.s   failed

        .include "ipl_fdc_driver.inc"

cmd_recal:  .byte   0x07, 0x00
cmd_read:   .byte   0x46, 0x00, 0x00, 0x00, 0x01, 0x03, 0x01, 0x1B, 0xFF
        .even

| The boot program: position independent, so it runs wherever it is loaded.
        .org    0x8000
boot:
        lea     boot(%pc),%a0
        move.l  %a0,0x1104
        moveq   #0,%d0
        moveq   #0,%d1
        move.w  #1023,%d2
1:      move.b  (%a0)+,%d1
        add.l   %d1,%d0
        dbra    %d2,1b
        move.l  %d0,0x1108
        move.l  #0x424F4F54,0x1100      | 'BOOT'
2:      bra.s   2b

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00010000
        .long   start
