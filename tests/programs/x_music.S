| A Human68k program that plays music the way a resident sound driver does: OPM
| timer B interrupts (about 95 a second) drive a sequencer that keys all eight FM
| channels: a bass line in eighths, a three-voice pad under the chip's LFO
| (vibrato and tremolo), a lead with software vibrato (KF written every tick),
| its echo a sixteenth later, a bell arpeggio in sixteenths whose level the
| sequencer lowers every tick (TL writes), and a noise hi-hat on channel 7. The
| four bars loop for as long as the machine runs; the main program only idles.
| It never ends: the run's frame count (or time limit) ends it.
        .set    CHANNELS, 8
        .set    STATE_SIZE, 8           | per channel: position, count, age, spare
        .set    X_BSS, CHANNELS * STATE_SIZE
        .include "xexec.inc"

        .set    _SUPER, 0xFF20

        .set    OPM_ADDRESS, 0xE90001
        .set    OPM_DATA, 0xE90003      | data write, status read (bit 7 busy)
        .set    MFP_IERB, 0xE88009
        .set    MFP_ISRB, 0xE88011
        .set    MFP_IMRB, 0xE88015
        .set    MFP_GPIP3, 0x08         | the OPM's IRQ, bit 3 of the B registers
        .set    OPM_VECTOR, 0x10C       | MFP vector 0x43

        .set    REG_KON, 0x08
        .set    REG_CLKB, 0x12
        .set    REG_TIMER, 0x14
        .set    REG_KC, 0x28
        .set    REG_KF, 0x30
        .set    REG_TL_C2, 0x78         | C2 is slot channel + 24
        .set    KEY_ON_ALL, 0x78        | M1, C1, M2 and C2
        .set    TIMER_B, 215            | 256 x 41 us: a tick every 10.5 ms
        .set    TIMER_STOP, 0x30        | both flags reset, both timers stopped
        .set    TIMER_RUN, 0x2A         | load B, IRQ enable B, reset flag B

        .set    S_POS, 0                | offset of the next event in the sequence
        .set    S_COUNT, 2              | ticks left of the current event
        .set    S_AGE, 4                | ticks since the event started
        .set    GATE, 2                 | a note is keyed off this many ticks before the next
        .set    SEQ_END, 0xFF           | back to the start of the sequence
        .set    LEAD_A, 4               | the channels with software vibrato
        .set    LEAD_B, 5
        .set    BELL, 6                 | the channel whose level the sequencer lowers
        .set    BELL_TL, 0x18           | its carrier's level at the note's start
        .set    VIBRATO_DELAY, 12       | ticks of a lead note before its vibrato

start:
        clr.l   -(%sp)
        .short  _SUPER
        addq.l  #4, %sp

        lea     chip(%pc), %a0
        moveq   #0, %d3
        bsr     write_list
        moveq   #0, %d3                 | channel
        lea     x_text_end(%pc), %a1    | channel states
voices: lea     voice_table(%pc), %a2
        move.w  %d3, %d0
        lsl.w   #2, %d0
        move.w  0(%a2, %d0.w), %a0      | the voice, as an offset from voice_table
        add.l   %a2, %a0
        bsr     write_list
        move.w  2(%a2, %d0.w), %a0      | what this channel changes in it
        add.l   %a2, %a0
        bsr     write_list
        clr.w   S_POS(%a1)
        lea     first_delay(%pc), %a0
        moveq   #0, %d0
        move.b  0(%a0, %d3.w), %d0
        move.w  %d0, S_COUNT(%a1)
        clr.w   S_AGE(%a1)
        addq.l  #STATE_SIZE, %a1
        addq.w  #1, %d3
        cmp.w   #CHANNELS, %d3
        bne.s   voices

        lea     opm_interrupt(%pc), %a0
        move.l  %a0, OPM_VECTOR.w
        bset    #3, MFP_IERB
        bset    #3, MFP_IMRB
        moveq   #REG_TIMER, %d1
        moveq   #TIMER_RUN, %d2
        bsr     opm_write
idle:   bra.s   idle

| Writes the (register, value) pairs at a0, ending with register 0, each register
| plus d3 (the channel).
write_list:
        moveq   #0, %d1
        move.b  (%a0)+, %d1
        beq.s   1f
        add.b   %d3, %d1
        moveq   #0, %d2
        move.b  (%a0)+, %d2
        bsr.s   opm_write
        bra.s   write_list
1:      rts

| Register d1 = d2, once the chip is no longer busy.
opm_write:
1:      tst.b   OPM_DATA
        bmi.s   1b
        move.b  %d1, OPM_ADDRESS
1:      tst.b   OPM_DATA
        bmi.s   1b
        move.b  %d2, OPM_DATA
        rts

| Timer B's tick: every channel's sequence moves on by one tick.
opm_interrupt:
        movem.l %d0-%d4/%a0-%a3, -(%sp)
        moveq   #REG_TIMER, %d1
        moveq   #TIMER_RUN, %d2
        bsr.s   opm_write
        lea     x_text_end(%pc), %a1
        lea     sequences(%pc), %a2
        moveq   #0, %d3
channel_tick:
        addq.w  #1, S_AGE(%a1)
        subq.w  #1, S_COUNT(%a1)
        beq.s   next_event
        cmp.w   #GATE, S_COUNT(%a1)
        bne.s   effects
        moveq   #REG_KON, %d1           | key off, all four operators
        move.l  %d3, %d2
        bsr.s   opm_write
        bra.s   effects
next_event:
        lea     sequence_table(%pc), %a3
        move.w  %d3, %d0
        add.w   %d0, %d0
        move.w  0(%a3, %d0.w), %d0
        lea     0(%a2, %d0.w), %a0      | the channel's sequence
        move.w  S_POS(%a1), %d0
        cmp.b   #SEQ_END, 0(%a0, %d0.w)
        bne.s   1f
        moveq   #0, %d0
1:      moveq   #0, %d4
        move.b  0(%a0, %d0.w), %d4      | key code; 0 rests
        moveq   #0, %d1
        move.b  1(%a0, %d0.w), %d1      | length in ticks
        move.w  %d1, S_COUNT(%a1)
        addq.w  #2, %d0
        move.w  %d0, S_POS(%a1)
        clr.w   S_AGE(%a1)
        tst.b   %d4
        beq.s   effects
        moveq   #REG_KC, %d1
        add.b   %d3, %d1
        move.l  %d4, %d2
        bsr     opm_write
        moveq   #REG_KON, %d1
        moveq   #KEY_ON_ALL, %d2
        add.b   %d3, %d2
        bsr     opm_write
effects:
        cmp.w   #LEAD_A, %d3
        beq.s   vibrato
        cmp.w   #LEAD_B, %d3
        beq.s   vibrato
        cmp.w   #BELL, %d3
        bne.s   next_channel
        move.w  S_AGE(%a1), %d2         | the bell fades: a step every second tick
        lsr.w   #1, %d2
        add.w   #BELL_TL, %d2
        cmp.w   #0x7F, %d2
        bls.s   1f
        moveq   #0x7F, %d2
1:      moveq   #REG_TL_C2, %d1
        add.b   %d3, %d1
        bsr     opm_write
        bra.s   next_channel
vibrato:
        moveq   #0, %d2                 | KF 0 at the note's start
        move.w  S_AGE(%a1), %d0
        beq.s   1f
        sub.w   #VIBRATO_DELAY, %d0
        bcs.s   next_channel
        and.w   #15, %d0
        lea     vibrato_kf(%pc), %a3
        move.b  0(%a3, %d0.w), %d2
1:      moveq   #REG_KF, %d1
        add.b   %d3, %d1
        bsr     opm_write
next_channel:
        addq.l  #STATE_SIZE, %a1
        addq.w  #1, %d3
        cmp.w   #CHANNELS, %d3
        bne     channel_tick
        move.b  #~MFP_GPIP3, MFP_ISRB   | end of the interrupt
        movem.l (%sp)+, %d0-%d4/%a0-%a3
        rte

| KF (bits 2-7) over one vibrato period, a triangle of half a semitone.
vibrato_kf:
        .byte   0x00, 0x0C, 0x18, 0x24, 0x30, 0x24, 0x18, 0x0C
        .byte   0x00, 0x0C, 0x18, 0x24, 0x30, 0x24, 0x18, 0x0C
| Ticks before each channel's first event (the echo starts a sixteenth late).
first_delay:
        .byte   1, 1, 1, 1, 1, 13, 1, 1

| The chip: LFO (triangle, about 6 Hz, both depths), noise at a high pitch,
| timer B's period with both timers stopped.
chip:   .byte   0x01, 0x00              | test register
        .byte   0x18, 0xC8              | LFRQ
        .byte   0x19, 0x80 | 0x20       | PMD
        .byte   0x19, 0x28              | AMD
        .byte   0x1B, 0x02              | W: triangle; CT1 and CT2 low
        .byte   0x0F, 0x80 | 0x1C       | noise on, NFRQ
        .byte   REG_CLKB, TIMER_B
        .byte   REG_TIMER, TIMER_STOP
        .byte   0

| Voices as channel 0's (register, value) pairs; M1, M2, C1, C2 are slots +0,
| +8, +16, +24 of each operator register.
bass:   .byte   0x20, 0xF3              | both sides, FB 6, connection 3
        .byte   0x30, 0x00, 0x38, 0x00
        .byte   0x40, 0x01, 0x48, 0x00, 0x50, 0x02, 0x58, 0x01
        .byte   0x60, 0x1A, 0x68, 0x28, 0x70, 0x20, 0x78, 0x04
        .byte   0x80, 0x5F, 0x88, 0x5F, 0x90, 0x5F, 0x98, 0x5F
        .byte   0xA0, 0x08, 0xA8, 0x0A, 0xB0, 0x06, 0xB8, 0x05
        .byte   0xC0, 0x03, 0xC8, 0x03, 0xD0, 0x02, 0xD8, 0x02
        .byte   0xE0, 0x27, 0xE8, 0x27, 0xF0, 0x17, 0xF8, 0x28
        .byte   0
pad:    .byte   0x20, 0xDC              | both sides, FB 3, connection 4
        .byte   0x30, 0x00, 0x38, 0x21  | PMS 2, AMS 1
        .byte   0x40, 0x31, 0x48, 0x71, 0x50, 0x01, 0x58, 0x41
        .byte   0x60, 0x22, 0x68, 0x24, 0x70, 0x10, 0x78, 0x10
        .byte   0x80, 0x12, 0x88, 0x12, 0x90, 0x12, 0x98, 0x12
        .byte   0xA0, 0x04, 0xA8, 0x04, 0xB0, 0x83, 0xB8, 0x83  | AMS-EN on the carriers
        .byte   0xC0, 0x01, 0xC8, 0x01, 0xD0, 0x01, 0xD8, 0x01
        .byte   0xE0, 0x16, 0xE8, 0x16, 0xF0, 0x16, 0xF8, 0x16
        .byte   0
lead:   .byte   0x20, 0xEA              | both sides, FB 5, connection 2
        .byte   0x30, 0x00, 0x38, 0x30  | PMS 3
        .byte   0x40, 0x02, 0x48, 0x01, 0x50, 0x03, 0x58, 0x01
        .byte   0x60, 0x1E, 0x68, 0x26, 0x70, 0x2A, 0x78, 0x08
        .byte   0x80, 0x9C, 0x88, 0x9C, 0x90, 0x9C, 0x98, 0x9C
        .byte   0xA0, 0x05, 0xA8, 0x05, 0xB0, 0x05, 0xB8, 0x05
        .byte   0xC0, 0x03, 0xC8, 0x03, 0xD0, 0x03, 0xD8, 0x03
        .byte   0xE0, 0x36, 0xE8, 0x36, 0xF0, 0x36, 0xF8, 0x36
        .byte   0
bell:   .byte   0x20, 0xED              | both sides, FB 5, connection 5
        .byte   0x30, 0x00, 0x38, 0x00
        .byte   0x40, 0x07, 0x48, 0x02, 0x50, 0x01, 0x58, 0x04
        .byte   0x60, 0x20, 0x68, 0x18, 0x70, 0x14, 0x78, BELL_TL
        .byte   0x80, 0x1F, 0x88, 0x1F, 0x90, 0x1F, 0x98, 0x1F
        .byte   0xA0, 0x0C, 0xA8, 0x0C, 0xB0, 0x0C, 0xB8, 0x0C
        .byte   0xC0, 0x06, 0xC8, 0x06, 0xD0, 0x06, 0xD8, 0x06
        .byte   0xE0, 0x88, 0xE8, 0x88, 0xF0, 0x88, 0xF8, 0x88
        .byte   0
hihat:  .byte   0x20, 0xC7              | both sides, connection 7: C2 plays the noise
        .byte   0x30, 0x00, 0x38, 0x00
        .byte   0x40, 0x01, 0x48, 0x01, 0x50, 0x01, 0x58, 0x01
        .byte   0x60, 0x7F, 0x68, 0x7F, 0x70, 0x7F, 0x78, 0x08
        .byte   0x80, 0x1F, 0x88, 0x1F, 0x90, 0x1F, 0x98, 0x1F
        .byte   0xA0, 0x14, 0xA8, 0x14, 0xB0, 0x14, 0xB8, 0x14
        .byte   0xC0, 0x10, 0xC8, 0x10, 0xD0, 0x10, 0xD8, 0x10
        .byte   0xE0, 0xFF, 0xE8, 0xFF, 0xF0, 0xFF, 0xF8, 0xFF
        .byte   0
| What single channels change in their voice.
pad_right:
        .byte   0x20, 0x9C              | right side only
        .byte   0
pad_left:
        .byte   0x20, 0x5C              | left side only
        .byte   0
echo:   .byte   0x78, 0x18              | quieter, detuned
        .byte   0x58, 0x31
        .byte   0
as_is:  .byte   0
        .even

voice_table:
        .short  bass - voice_table, as_is - voice_table
        .short  pad - voice_table, as_is - voice_table
        .short  pad - voice_table, pad_left - voice_table
        .short  pad - voice_table, pad_right - voice_table
        .short  lead - voice_table, as_is - voice_table
        .short  lead - voice_table, echo - voice_table
        .short  bell - voice_table, as_is - voice_table
        .short  hihat - voice_table, as_is - voice_table

sequence_table:
        .short  seq_bass - sequences, seq_pad_low - sequences, seq_pad_mid - sequences
        .short  seq_pad_high - sequences, seq_lead - sequences, seq_lead - sequences
        .short  seq_bell - sequences, seq_hihat - sequences

| Key codes: octave << 4 | note, notes C# 0, D 1, D# 2, E 4, F 5, F# 6, G 8, G# 9,
| A 10, A# 12, B 13, C 14 (the C above the octave's B). A4 = 0x4A.
        .set    F1, 0x15
        .set    G1, 0x18
        .set    A1, 0x1A
        .set    C2, 0x1E
        .set    F2, 0x25
        .set    G2, 0x28
        .set    A2, 0x2A
        .set    C3, 0x2E
        .set    D3, 0x31
        .set    E3, 0x34
        .set    F3, 0x35
        .set    G3, 0x38
        .set    A3, 0x3A
        .set    B3, 0x3D
        .set    C4, 0x3E
        .set    D4, 0x41
        .set    E4, 0x44
        .set    F4, 0x45
        .set    G4, 0x48
        .set    A4, 0x4A
        .set    B4, 0x4D
        .set    C5, 0x4E
        .set    D5, 0x51
        .set    E5, 0x54
        .set    F5, 0x55
        .set    G5, 0x58
        .set    HIHAT, 0x40             | any key code: the noise has its own pitch
        .set    QUARTER, 48             | ticks
        .set    EIGHTH, 24
        .set    SIXTEENTH, 12
        .set    BAR, 4 * QUARTER

| Each channel's four bars (Am, F, C, G) as (key code, ticks) pairs.
        .macro  eighths low, high
        .rept   4
        .byte   \low, EIGHTH, \high, EIGHTH
        .endr
        .endm
        .macro  arpeggio a, b, c
        .rept   4
        .byte   \a, SIXTEENTH, \b, SIXTEENTH, \c, SIXTEENTH, \b, SIXTEENTH
        .endr
        .endm
sequences:
seq_bass:
        eighths A1, A2
        eighths F1, F2
        eighths C2, C3
        eighths G1, G2
        .byte   SEQ_END
seq_pad_low:
        .byte   A3, BAR, F3, BAR, E3, BAR, D3, BAR, SEQ_END
seq_pad_mid:
        .byte   C4, BAR, A3, BAR, G3, BAR, G3, BAR, SEQ_END
seq_pad_high:
        .byte   E4, BAR, C4, BAR, C4, BAR, B3, BAR, SEQ_END
seq_lead:
        .byte   E5, QUARTER, D5, EIGHTH, C5, EIGHTH, D5, QUARTER, E5, EIGHTH, A4, EIGHTH
        .byte   F5, QUARTER, E5, EIGHTH, D5, EIGHTH, C5, 3 * EIGHTH, A4, EIGHTH
        .byte   G5, QUARTER, E5, EIGHTH, C5, EIGHTH, E5, QUARTER, G5, QUARTER
        .byte   D5, QUARTER, B4, EIGHTH, G4, EIGHTH, D5, EIGHTH, E5, EIGHTH, D5, QUARTER
        .byte   SEQ_END
seq_bell:
        arpeggio A4, C5, E5
        arpeggio F4, A4, C5
        arpeggio E4, G4, C5
        arpeggio D4, G4, B4
        .byte   SEQ_END
seq_hihat:
        .rept   4 * 8
        .byte   HIHAT, EIGHTH
        .endr
        .byte   SEQ_END
        .even
x_text_end:
