/* The CPU benchmark's workload as an IPL ROM: the loader at FE0000, then the program
   linked for main memory at 0x1000 as the flat benchmark loads it, stored in the ROM
   after the loader; the reset vectors at FF0000. */
ENTRY(loader)
SECTIONS
{
  .rom 0xFE0000 : { KEEP(*(.text.loader)) . = ALIGN(4); }
  .ram 0x1000 : AT(LOADADDR(.rom) + SIZEOF(.rom)) {
    KEEP(*(.text.start)) *(.text) *(.text.*) *(.rodata) *(.rodata.*) *(.data) *(.data.*)
    . = ALIGN(4);
  }
  ram_image = LOADADDR(.ram);
  ram_start = ADDR(.ram);
  ram_end = ADDR(.ram) + SIZEOF(.ram);
  .bss (NOLOAD) : { bss_start = .; *(.bss) *(.bss.*) *(COMMON) . = ALIGN(4); bss_end = .; }
  ASSERT(ram_image + SIZEOF(.ram) <= 0xFF0000, "the program does not fit below the vectors")
  .vectors 0xFF0000 : AT(0xFF0000) { KEEP(*(.vectors)) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
