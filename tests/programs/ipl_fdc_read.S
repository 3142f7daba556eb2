| Floppy reads on the whole machine: drive 0 holds a raw image; RECALIBRATE and
| SEEK with SENSE INTERRUPT STATUS, two READ DATA commands moved by DMAC channel 0
| (two sectors of one side, then across to side 1 with MT), and one sector read
| by the CPU, ended by reading one byte past EOT.
|   0x1000 'FDCR'
|   0x1004 stage reached (0x0D0E when every step ran)
|   0x1008 RECALIBRATE: ST0, PCN       0x100A SEEK to 2: ST0, PCN
|   0x100C IOC status in the SEEK's interrupt, before and after SENSE INTERRUPT STATUS
|   0x1010 DMA read of (2,0,1-2): 7 result bytes, then channel 0's CSR
|   0x1018 DMA read with MT of (2,0,8) and (2,1,1): 7 result bytes, CSR
|   0x1020 CPU read of (3,1,5): 7 result bytes, then the main status register
|   0x102C unexpected exceptions        0x1030 controller interrupts taken
|   0x1100 the data of the first read (2048 bytes), 0x1900 the second (2048),
|   0x2100 the third (1024)
        .text
        .equ    RESULT, 0x1000
        .equ    STAGE, RESULT+0x04
        .equ    UNEXPECTED, RESULT+0x2C
        .equ    FDC_IRQS, RESULT+0x30

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x46444352,(%a0)+      | 'FDCR'
        move.w  #62,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        bsr     fdc_setup
        move.l  #1,STAGE
        bsr     fdc_wait_disk
        move.l  #2,STAGE

        lea     cmd_recal,%a1
        moveq   #1,%d1
        lea     RESULT+0x08,%a2
        bsr     fdc_command_sense
        move.l  #3,STAGE

        | SEEK, with the IOC status looked at inside the interrupt's wake
        move.l  FDC_IRQS,%d7
        lea     cmd_seek,%a1
        moveq   #2,%d1
        bsr     fdc_command
        bsr     fdc_wait_irq
        move.b  IOC_STAT,RESULT+0x0C
        lea     cmd_sense,%a1
        moveq   #0,%d1
        bsr     fdc_command
        lea     RESULT+0x0A,%a2
        moveq   #1,%d1
        bsr     fdc_results
        move.b  IOC_STAT,RESULT+0x0D
        move.l  #4,STAGE

        | READ DATA (2,0,1), two sectors by DMA
        lea     0x1100,%a2
        move.w  #2048,%d2
        move.b  #0x80,%d3
        bsr     dma0_start
        move.l  FDC_IRQS,%d7
        lea     cmd_read1,%a1
        moveq   #8,%d1
        bsr     fdc_command
        bsr     fdc_wait_irq
        lea     RESULT+0x10,%a2
        moveq   #6,%d1
        bsr     fdc_results
        move.b  D0_CSR,RESULT+0x17
        move.l  #5,STAGE

        | READ DATA with MT from (2,0,8): the second sector is (2,1,1)
        lea     0x1900,%a2
        move.w  #2048,%d2
        move.b  #0x80,%d3
        bsr     dma0_start
        move.l  FDC_IRQS,%d7
        lea     cmd_read2,%a1
        moveq   #8,%d1
        bsr     fdc_command
        bsr     fdc_wait_irq
        lea     RESULT+0x18,%a2
        moveq   #6,%d1
        bsr     fdc_results
        move.b  D0_CSR,RESULT+0x1F
        move.l  #6,STAGE

        | READ DATA (3,1,5) by the CPU: 1024 bytes, then one past EOT ends it
        move.l  FDC_IRQS,%d7
        lea     cmd_read3,%a1
        moveq   #8,%d1
        bsr     fdc_command
        lea     0x2100,%a2
        move.w  #1023,%d2
2:      move.b  FDC_MSR,%d0
        andi.b  #0xC0,%d0
        cmpi.b  #0xC0,%d0
        bne.s   2b
        move.b  FDC_DATA,(%a2)+
        dbra    %d2,2b
        tst.b   FDC_DATA
        bsr     fdc_wait_irq
        lea     RESULT+0x20,%a2
        moveq   #6,%d1
        bsr     fdc_results
        move.b  FDC_MSR,RESULT+0x27
        move.l  #0x0D0E,STAGE
done:   bra.s   done

        .include "ipl_fdc_driver.inc"

cmd_recal:  .byte   0x07, 0x00
cmd_seek:   .byte   0x0F, 0x00, 0x02
cmd_read1:  .byte   0x46, 0x00, 0x02, 0x00, 0x01, 0x03, 0x08, 0x1B, 0xFF
cmd_read2:  .byte   0xC6, 0x00, 0x02, 0x00, 0x08, 0x03, 0x08, 0x1B, 0xFF
cmd_read3:  .byte   0x46, 0x04, 0x03, 0x01, 0x05, 0x03, 0x05, 0x1B, 0xFF
        .even

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00010000
        .long   start
