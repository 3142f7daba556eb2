| MIVDRV.SYS: the Human68k remote-drive device driver for Mivoda's host file bridge.
|
| Put it on the boot disk and name it in CONFIG.SYS:  DEVICE = MIVDRV.SYS
|
| Human68k calls the strategy entry with the request header in A5, then the
| interrupt entry. Every request is handed to the bridge as it stands: A5 holds the
| header, D0 the command code, and one byte written to the bridge's port runs the
| request on the host; the result is in the header when the write returns.
|
| At initialisation the driver looks for the bridge (its port reads "W"), asks it
| how many host drives it serves, and prints the drive letters. Without the bridge,
| or with no host directory configured, it says why and does not stay resident.
|
| The file is a Human68k X executable whose text starts with the device header; the
| two entry addresses of the header are the only words Human68k has to relocate.

        .set    PORT_SIGNATURE, 0xE9F000   | reads "W" where the bridge is
        .set    PORT_COMMAND,   0xE9F000   | a byte written here runs a request
        .set    SIGNATURE,      'W'
        .set    BUS_ERROR_VECTOR, 0x0008

        .set    ATTR_REMOTE,    0x2000     | block device, remote drive

        | Request header fields.
        .set    REQ_UNIT,       1
        .set    REQ_COMMAND,    2
        .set    REQ_ERROR_LOW,  3
        .set    REQ_ERROR_HIGH, 4
        .set    REQ_UNITS,      13         | initialise: units served
        .set    REQ_BREAK,      14         | initialise: end of the resident part
        .set    REQ_FIRST_DRIVE, 22        | initialise: drive number of the first unit

        .set    CMD_MASK,       0x7F
        .set    CMD_INITIALISE, 0x40
        .set    ERR_GENERAL,    0x0C       | "general failure"
        .set    ERR_ABORT,      0x10       | the only choice offered: abort

        .set    _PRINT,         0xFF09

        .text
x_header:
        .ascii  "HU"
        .byte   0, 0                    | reserved, load mode 0 (normal)
        .long   0                       | base address
        .long   0                       | entry point: unused for a device driver
        .long   x_text_end - x_text     | text size
        .long   0                       | data size
        .long   0                       | BSS size
        .long   x_reloc_end - x_reloc   | relocation table size
        .long   0                       | symbol table size
        .fill   0x40 - 0x20, 1, 0       | debug tables and reserved words
x_text:

| ---- Resident part ----

device_header:
        .long   -1                      | no next device
        .word   ATTR_REMOTE
        .long   strategy - x_text       | relocated
        .long   interrupt - x_text      | relocated
device_units:
        .byte   1                       | units (set at initialisation)
        .ascii  "MIVDRV "

request:
        .long   0                       | the header of the request being served

strategy:
        move.l  %a0, -(%sp)
        lea     request(%pc), %a0
        move.l  %a5, (%a0)
        move.l  (%sp)+, %a0
        rts

interrupt:
        movem.l %d0-%d2/%a0-%a2/%a5, -(%sp)
        move.l  request(%pc), %a5
        moveq   #0, %d0
        move.b  REQ_COMMAND(%a5), %d0
        move.b  %d0, %d1
        andi.b  #CMD_MASK, %d1
        beq.s   initialise_request      | some callers number it 0
        cmpi.b  #CMD_INITIALISE, %d1
        beq.s   initialise_request
        bsr.s   forward
done:
        movem.l (%sp)+, %d0-%d2/%a0-%a2/%a5
        rts

initialise_request:
        bsr     initialise
        bra.s   done

| Hands the request in A5 to the bridge, command code in D0, and reports success to
| Human68k: the command's own result is in the header already.
forward:
        move.b  %d0, PORT_COMMAND
        clr.b   REQ_ERROR_LOW(%a5)
        clr.b   REQ_ERROR_HIGH(%a5)
        rts

resident_end:

| ---- Initialisation: discarded once it has run ----

initialise:
        bsr     find_bridge
        tst.l   %d0
        bne.s   no_bridge
        moveq   #CMD_INITIALISE, %d0
        bsr.s   forward
        moveq   #0, %d1
        move.b  REQ_UNITS(%a5), %d1
        beq.s   no_drives
        lea     device_units(%pc), %a0
        move.b  %d1, (%a0)
        lea     resident_end(%pc), %a0
        move.l  %a0, REQ_BREAK(%a5)
        | "MIVDRV: host drives C: D:" with the letters the units got.
        lea     message(%pc), %a1
        lea     banner(%pc), %a0
        bsr.s   copy_text
        moveq   #'A', %d2
        add.b   REQ_FIRST_DRIVE(%a5), %d2
        subq.w  #1, %d1
next_letter:
        move.b  #' ', (%a1)+
        move.b  %d2, (%a1)+
        move.b  #':', (%a1)+
        addq.b  #1, %d2
        dbra    %d1, next_letter
        lea     line_end(%pc), %a0
        bsr.s   copy_text
        clr.b   (%a1)
        pea     message(%pc)
        .dc.w   _PRINT
        addq.l  #4, %sp
        rts

no_bridge:
        pea     text_no_bridge(%pc)
        bra.s   refuse
no_drives:
        pea     text_no_drives(%pc)
refuse:
        .dc.w   _PRINT
        addq.l  #4, %sp
        clr.b   REQ_UNITS(%a5)
        lea     device_header(%pc), %a0
        move.l  %a0, REQ_BREAK(%a5)     | nothing stays
        move.b  #ERR_GENERAL, REQ_ERROR_LOW(%a5)
        move.b  #ERR_ABORT, REQ_ERROR_HIGH(%a5)
        rts

| Copies the NUL-terminated text at A0 to A1 (A1 ends on the copied NUL's place).
copy_text:
        move.b  (%a0)+, (%a1)+
        bne.s   copy_text
        subq.l  #1, %a1
        rts

| D0 = 0 when the bridge answers at its port, -1 otherwise. Where nothing answers
| the read raises a bus error, which is caught for the length of the probe.
find_bridge:
        movem.l %a0-%a1, -(%sp)
        lea     saved_sp(%pc), %a0
        move.l  %sp, (%a0)
        lea     saved_vector(%pc), %a0
        move.l  BUS_ERROR_VECTOR.w, (%a0)
        lea     probe_failed(%pc), %a1
        move.l  %a1, BUS_ERROR_VECTOR.w
        moveq   #-1, %d0
        cmpi.b  #SIGNATURE, PORT_SIGNATURE
        bne.s   probe_done
        moveq   #0, %d0
probe_done:
        move.l  saved_vector(%pc), BUS_ERROR_VECTOR.w
        movem.l (%sp)+, %a0-%a1
        rts
probe_failed:
        move.l  saved_sp(%pc), %sp      | drops the bus error's frame
        moveq   #-1, %d0
        bra.s   probe_done

saved_sp:       .long   0
saved_vector:   .long   0

banner:         .asciz  "MIVDRV: host drives"
line_end:       .asciz  "\r\n"
text_no_bridge: .asciz  "MIVDRV: no Mivoda host file bridge here; not installed\r\n"
text_no_drives: .asciz  "MIVDRV: no host directories are configured; not installed\r\n"
        .even
message:        .fill   20 + 26 * 3 + 4, 1, 0
        .even
x_text_end:

| Relocation table: distances from the start of the text (then from the previous
| entry) to each long that needs the load address added.
x_reloc:
        .word   6                       | device_header + 6: strategy
        .word   4                       | device_header + 10: interrupt
x_reloc_end:
