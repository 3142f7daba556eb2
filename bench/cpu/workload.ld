/* The benchmark workload: loaded into main memory at 0x1000, entry first. */
ENTRY(_start)
SECTIONS
{
  . = 0x1000;
  .text : { KEEP(*(.text.start)) *(.text) *(.text.*) }
  .rodata : { *(.rodata) *(.rodata.*) }
  .data : { *(.data) *(.data.*) }
  .bss : { *(.bss) *(.bss.*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
