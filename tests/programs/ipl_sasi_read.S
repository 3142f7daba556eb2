| SASI on the whole machine: a driver that polls the bus status the way a ROM does,
| reading and writing device 0 through the data register by the CPU and by DMAC
| channel 1, with the hard-disk interrupt enabled at the IOC (vector base 0x40, so
| vector 0x42).
|   0x1000 'SASI'
|   0x1004 stage reached (0x0D0E when every step ran)
|   0x1008 TEST UNIT READY status byte
|   0x100C READ(6) of sectors 0-1 by polling: bytes received
|   0x1010   its status byte
|   0x1014   bus status after the last data byte
|   0x1018 WRITE(6) of sector 5 (byte i = i ^ 0x5A): bytes sent
|   0x101C   its status byte
|   0x1020 READ(6) of sector 9, past the end of the image: status byte
|   0x1024   REQUEST SENSE: the four sense bytes
|   0x1028 hard-disk interrupts taken (vector 0x42)
|   0x102C unexpected exceptions
|   0x1030 IOC status at the end
|   0x1034 READ(6) of sectors 2-3 by DMAC channel 1: CSR at the end of the transfer
|   0x1038   bus status then
|   0x103C   its status byte
|   0x1040 WRITE(6) of sector 6 by DMAC channel 1, from the data of sector 2: CSR
|   0x1044   its status byte
|   0x1048 READ(6) of sectors 7-8 by DMAC channel 1, 8 past the end: the channel's
|          count left once the bus is in the status phase
|   0x104C   CSR then (before the driver aborts the channel)
|   0x1050   the status byte
|   0x1054   CSR's ERR and ACT after the abort
|   0x1100-0x12FF data of sectors 0-1
|   0x1300-0x14FF data of sectors 2-3
|   0x1500-0x16FF data of sector 7, then what the failed sector left (untouched)
        .text
        .equ    SASI_DATA, 0xE96001
        .equ    SASI_STAT, 0xE96003
        .equ    SASI_RESET, 0xE96005
        .equ    SASI_SEL, 0xE96007
        .equ    IOC_STAT, 0xE9C001
        .equ    IOC_VEC, 0xE9C003
        .equ    MFP_IERA, 0xE88007
        .equ    MFP_IERB, 0xE88009
        .equ    RESULT, 0x1000
        .equ    STAGE, RESULT+0x04
        .equ    POLL_DATA, 0x1100
        .equ    DMA_DATA, 0x1300
        .equ    DMA_FAIL_DATA, 0x1500

        | DMAC channel 1
        .equ    DMA1, 0xE84040
        .equ    CSR, DMA1+0x00
        .equ    DCR, DMA1+0x04
        .equ    OCR, DMA1+0x05
        .equ    SCR, DMA1+0x06
        .equ    CCR, DMA1+0x07
        .equ    MTC, DMA1+0x0A
        .equ    MAR, DMA1+0x0C
        .equ    DAR, DMA1+0x14

        | Bus status values by phase.
        .equ    ST_FREE, 0x00
        .equ    ST_COMMAND, 0x0B
        .equ    ST_DATA_IN, 0x07
        .equ    ST_DATA_OUT, 0x03
        .equ    ST_STATUS, 0x0F
        .equ    ST_MESSAGE, 0x1F

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x53415349,(%a0)+      | 'SASI'
        move.w  #16,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b
        lea     8,%a0
        move.w  #253,%d0
1:      move.l  #unexpected,(%a0)+
        dbra    %d0,1b
        move.l  #hdd_irq,0x42*4
        move.b  #0x40,IOC_VEC
        move.b  #0x08,IOC_STAT          | hard-disk interrupt enable
        move.b  #0,SASI_RESET
        move.b  #0,MFP_IERA             | only the hard disk may interrupt
        move.b  #0,MFP_IERB
        move.w  #0x2000,%sr             | level 1 in
        move.l  #1,STAGE

        | TEST UNIT READY
        lea     cmd_tur,%a1
        bsr     send_command
        bsr     finish
        move.l  %d0,RESULT+0x08
        move.l  #2,STAGE

        | READ(6) sectors 0-1, polled
        lea     cmd_read01,%a1
        bsr     send_command
        lea     POLL_DATA,%a2
        moveq   #0,%d3
2:      move.b  SASI_STAT,%d0
        cmp.b   #ST_DATA_IN,%d0
        bne.s   3f
        move.b  SASI_DATA,(%a2)+
        addq.l  #1,%d3
        bra.s   2b
3:      move.l  %d3,RESULT+0x0C
        moveq   #0,%d0
        move.b  SASI_STAT,%d0
        move.l  %d0,RESULT+0x14
        bsr     finish
        move.l  %d0,RESULT+0x10
        move.l  #3,STAGE

        | WRITE(6) sector 5, polled
        lea     cmd_write5,%a1
        bsr     send_command
        moveq   #0,%d3
2:      move.b  SASI_STAT,%d0
        cmp.b   #ST_DATA_OUT,%d0
        bne.s   3f
        move.b  %d3,%d2
        eor.b   #0x5A,%d2
        move.b  %d2,SASI_DATA
        addq.l  #1,%d3
        bra.s   2b
3:      move.l  %d3,RESULT+0x18
        bsr     finish
        move.l  %d0,RESULT+0x1C
        move.l  #4,STAGE

        | READ(6) sector 9: not in the image; the bytes are thrown away
        lea     cmd_read9,%a1
        bsr     send_command
2:      move.b  SASI_STAT,%d0
        cmp.b   #ST_DATA_IN,%d0
        bne.s   3f
        tst.b   SASI_DATA
        bra.s   2b
3:      bsr     finish
        move.l  %d0,RESULT+0x20
        lea     cmd_sense,%a1
        bsr     send_command
        lea     RESULT+0x24,%a2
        moveq   #3,%d3
2:      move.b  SASI_DATA,(%a2)+
        dbra    %d3,2b
        bsr     finish
        move.l  #5,STAGE

        | READ(6) sectors 2-3 by DMA: the channel is started once the data
        | phase is there.
        lea     cmd_read23,%a1
        bsr     send_command
        lea     DMA_DATA,%a2
        move.w  #512,%d2
        move.b  #0x80,%d3               | device to memory, byte
        bsr     run_dma
        move.l  %d0,RESULT+0x34
        moveq   #0,%d0
        move.b  SASI_STAT,%d0
        move.l  %d0,RESULT+0x38
        bsr     finish
        move.l  %d0,RESULT+0x3C
        move.l  #6,STAGE

        | WRITE(6) sector 6 by DMA, from what sector 2 read
        lea     cmd_write6,%a1
        bsr     send_command
        lea     DMA_DATA,%a2
        move.w  #256,%d2
        move.b  #0x00,%d3               | memory to device, byte
        bsr     run_dma
        move.l  %d0,RESULT+0x40
        bsr     finish
        move.l  %d0,RESULT+0x44
        move.l  #7,STAGE

        | READ(6) sectors 7-8 by DMA: sector 8 is past the end, so the command
        | ends after sector 7 with the channel's count not run out. The channel
        | waits (it moves only in a data phase); the driver sees the status phase,
        | aborts the channel and reads the status and message itself.
        lea     cmd_read78,%a1
        bsr     send_command
        move.b  #0xFF,CSR
        move.b  #0x00,DCR
        move.b  #0x80,OCR               | device to memory, byte
        move.b  #0x04,SCR
        move.w  #512,MTC
        move.l  #DMA_FAIL_DATA,MAR
        move.l  #SASI_DATA,DAR
        move.b  #0x80,CCR
1:      move.b  SASI_STAT,%d0
        cmp.b   #ST_STATUS,%d0
        bne.s   1b
        moveq   #0,%d0
        move.w  MTC,%d0
        move.l  %d0,RESULT+0x48
        moveq   #0,%d0
        move.b  CSR,%d0
        move.l  %d0,RESULT+0x4C
        move.b  #0x10,CCR               | software abort
        bsr     finish
        move.l  %d0,RESULT+0x50
        moveq   #0,%d0
        move.b  CSR,%d0
        andi.b  #0x18,%d0               | ERR and ACT
        move.l  %d0,RESULT+0x54
        move.l  #8,STAGE

        moveq   #0,%d0
        move.b  IOC_STAT,%d0
        move.l  %d0,RESULT+0x30
        move.l  #0x0D0E,STAGE
done:   bra.s   done

| Selects device 0 and sends the six bytes at a1, each when the bus asks for one.
send_command:
        move.b  #0x01,SASI_SEL
1:      btst    #1,SASI_STAT            | BSY
        beq.s   1b
        move.b  #0,SASI_STAT            | to the command phase
        moveq   #5,%d1
2:      move.b  SASI_STAT,%d0
        cmp.b   #ST_COMMAND,%d0
        bne.s   2b
        move.b  (%a1)+,SASI_DATA
        dbra    %d1,2b
        rts

| Channel 1 between memory at a2 and the data register, d2 bytes, OCR d3; waits
| for the end of the operation; d0 = CSR then.
run_dma:
        move.b  #0xFF,CSR               | clear the last operation's status
        move.b  #0x00,DCR               | 8-bit port
        move.b  %d3,OCR
        move.b  #0x04,SCR               | memory address up, device address fixed
        move.w  %d2,MTC
        move.l  %a2,MAR
        move.l  #SASI_DATA,DAR
        move.b  #0x80,CCR               | start, no interrupt
1:      move.b  CSR,%d0
        andi.b  #0x90,%d0               | COC or ERR
        beq.s   1b
        moveq   #0,%d0
        move.b  CSR,%d0
        rts

| Status and message phases; d0 = the status byte.
finish:
1:      move.b  SASI_STAT,%d0
        cmp.b   #ST_STATUS,%d0
        bne.s   1b
        moveq   #0,%d0
        move.b  SASI_DATA,%d0
1:      move.b  SASI_STAT,%d1
        cmp.b   #ST_MESSAGE,%d1
        bne.s   1b
        tst.b   SASI_DATA
1:      tst.b   SASI_STAT
        bne.s   1b
        rts

hdd_irq:
        addq.l  #1,RESULT+0x28
        rte
unexpected:
        addq.l  #1,RESULT+0x2C
        rte

cmd_tur:    .byte   0x00, 0x00, 0x00, 0x00, 0x00, 0x00
cmd_read01: .byte   0x08, 0x00, 0x00, 0x00, 0x02, 0x00
cmd_write5: .byte   0x0A, 0x00, 0x00, 0x05, 0x01, 0x00
cmd_read9:  .byte   0x08, 0x00, 0x00, 0x09, 0x01, 0x00
cmd_sense:  .byte   0x03, 0x00, 0x00, 0x00, 0x00, 0x00
cmd_read23: .byte   0x08, 0x00, 0x00, 0x02, 0x02, 0x00
cmd_write6: .byte   0x0A, 0x00, 0x00, 0x06, 0x01, 0x00
cmd_read78: .byte   0x08, 0x00, 0x00, 0x07, 0x02, 0x00

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
