| Exceptions on the whole machine: a TRAP, an address error and a privilege
| violation, each handler noting what the CPU stacked. Results at 0x1000:
|   +0  'EXCP'
|   +4  TRAP count         +8  TRAP stacked PC     +12 TRAP stacked SR (word, in a long)
|   +16 address error access address               +20 address error stacked PC
|   +24 privilege stacked PC                       +28 privilege stacked SR
|   +32 where each PC should point: after the TRAP, after the faulting MOVE,
|       at the privileged MOVE (three longs)
|   +44 'DONE'
        .text
        .equ    RESULT, 0x1000

start:
        move.w  #0x2700,%sr
        lea     RESULT,%a0
        move.l  #0x45584350,(%a0)       | 'EXCP'
        moveq   #11,%d0
1:      clr.l   4(%a0)
        addq.l  #4,%a0
        dbra    %d0,1b
        move.l  #address_error,0x0C     | vector 3
        move.l  #privilege,0x20         | vector 8
        move.l  #trap1,0x84             | vector 33: TRAP #1
        move.l  #after_trap,RESULT+32
        move.l  #after_fault,RESULT+36
        move.l  #privileged,RESULT+40

        trap    #1
after_trap:
        move.w  0x00001001,%d0          | odd word read: address error
after_fault:
        move.l  #0x3000,%a0
        move.l  %a0,%usp
        move.w  #0x0700,%sr             | to user mode, interrupts still masked
privileged:
        move.w  #0x2700,%sr             | privilege violation
back_in_supervisor:
        move.l  #0x444F4E45,RESULT+44   | 'DONE'
idle:   bra.s   idle

trap1:  addq.l  #1,RESULT+4
        move.l  2(%sp),RESULT+8
        moveq   #0,%d1
        move.w  (%sp),%d1
        move.l  %d1,RESULT+12
        rte

address_error:
        move.l  2(%sp),RESULT+16        | the access address
        move.l  10(%sp),RESULT+20       | the stacked PC
        addq.l  #8,%sp                  | skip to the SR and PC words
        rte

privilege:
        move.l  2(%sp),RESULT+24
        moveq   #0,%d1
        move.w  (%sp),%d1
        move.l  %d1,RESULT+28
        move.w  #0x2700,(%sp)           | come back in supervisor mode
        move.l  #back_in_supervisor,2(%sp)
        rte

        .org    0x10000                 | FF0000: reset vectors
        .long   0x00002000
        .long   start
