| Floppy writes on the whole machine: drive 0 holds a raw image; one sector
| written by DMAC channel 0 and ended by its terminal count, one written by the
| CPU and ended by a byte past EOT, then the first read back by DMA.
|   0x1000 'FDCW'
|   0x1004 stage reached (0x0D0E when every step ran)
|   0x1008 DMA write of (1,0,3): 7 result bytes, then channel 0's CSR
|   0x1010 CPU write of (1,1,7): 7 result bytes
|   0x1018 DMA read of (1,0,3): 7 result bytes, then CSR
|   0x102C unexpected exceptions        0x1030 controller interrupts taken
|   0x1100 the data written by DMA: byte i = i * 7 + 3 (1024 bytes)
|   0x1500 the sector read back (1024 bytes)
| The CPU writes byte i ^ 0x5A for i = 0-1023, then 0xEE past the end.
        .text
        .equ    RESULT, 0x1000
        .equ    STAGE, RESULT+0x04
        .equ    UNEXPECTED, RESULT+0x2C
        .equ    FDC_IRQS, RESULT+0x30

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x46444357,(%a0)+      | 'FDCW'
        move.w  #62,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        lea     0x1100,%a0
        moveq   #3,%d1
        move.w  #1023,%d0
1:      move.b  %d1,(%a0)+
        addq.b  #7,%d1
        dbra    %d0,1b
        bsr     fdc_setup
        move.l  #1,STAGE
        bsr     fdc_wait_disk
        lea     cmd_recal,%a1
        moveq   #1,%d1
        lea     RESULT+0x40,%a2
        bsr     fdc_command_sense
        move.l  #2,STAGE

        | WRITE DATA (1,0,3) by DMA
        lea     0x1100,%a2
        move.w  #1024,%d2
        move.b  #0x00,%d3
        bsr     dma0_start
        move.l  FDC_IRQS,%d7
        lea     cmd_write1,%a1
        moveq   #8,%d1
        bsr     fdc_command
        bsr     fdc_wait_irq
        lea     RESULT+0x08,%a2
        moveq   #6,%d1
        bsr     fdc_results
        move.b  D0_CSR,RESULT+0x0F
        move.l  #3,STAGE

        | WRITE DATA (1,1,7) by the CPU, EOT 7
        move.l  FDC_IRQS,%d7
        lea     cmd_write2,%a1
        moveq   #8,%d1
        bsr     fdc_command
        moveq   #0,%d2
2:      move.b  FDC_MSR,%d0
        bpl.s   2b                      | RQM
        move.b  %d2,%d0
        eori.b  #0x5A,%d0
        move.b  %d0,FDC_DATA
        addq.w  #1,%d2
        cmpi.w  #1024,%d2
        bne.s   2b
        move.b  #0xEE,FDC_DATA          | past EOT: the sector goes out, the command ends
        bsr     fdc_wait_irq
        lea     RESULT+0x10,%a2
        moveq   #6,%d1
        bsr     fdc_results
        move.l  #4,STAGE

        | READ DATA (1,0,3) by DMA
        lea     0x1500,%a2
        move.w  #1024,%d2
        move.b  #0x80,%d3
        bsr     dma0_start
        move.l  FDC_IRQS,%d7
        lea     cmd_read1,%a1
        moveq   #8,%d1
        bsr     fdc_command
        bsr     fdc_wait_irq
        lea     RESULT+0x18,%a2
        moveq   #6,%d1
        bsr     fdc_results
        move.b  D0_CSR,RESULT+0x1F
        move.l  #0x0D0E,STAGE
done:   bra.s   done

        .include "ipl_fdc_driver.inc"

cmd_recal:  .byte   0x07, 0x00
cmd_write1: .byte   0x45, 0x00, 0x01, 0x00, 0x03, 0x03, 0x08, 0x1B, 0xFF
cmd_write2: .byte   0x45, 0x04, 0x01, 0x01, 0x07, 0x03, 0x07, 0x1B, 0xFF
cmd_read1:  .byte   0x46, 0x00, 0x01, 0x00, 0x03, 0x03, 0x08, 0x1B, 0xFF
        .even

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00010000
        .long   start
