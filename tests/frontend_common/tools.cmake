# The GDB tests' C program: compiled with the cross compiler (debugging information,
# position-independent, no libgcc), linked at 0 as an ELF file for GDB's symbols,
# and as a flat image inside an IPL ROM that copies it to RAM and runs it there, and
# inside a Human68k X executable.
find_program(M68K_GCC m68k-linux-gnu-gcc)
if(M68K_GCC)
  set(GDB_C_DIR ${CMAKE_CURRENT_SOURCE_DIR}/programs)
  set(GDB_C_OUT ${PROGRAM_DIR})
  add_custom_command(OUTPUT ${GDB_C_OUT}/gdb_c_program.elf ${GDB_C_OUT}/gdb_c_loader.bin ${GDB_C_OUT}/gdb_c_program.x
    COMMAND ${M68K_GCC} -m68000 -O1 -g -mpcrel -fno-pic -ffreestanding -nostdlib -ffunction-sections
            -c ${GDB_C_DIR}/gdb_c_program.c -o ${GDB_C_OUT}/gdb_c_program.o
    COMMAND ${M68K_LD} -T ${GDB_C_DIR}/gdb_c_program.ld -o ${GDB_C_OUT}/gdb_c_program.elf
            ${GDB_C_OUT}/gdb_c_program.o
    COMMAND ${M68K_OBJCOPY} -O binary -j .text ${GDB_C_OUT}/gdb_c_program.elf ${GDB_C_OUT}/gdb_c_program.bin
    COMMAND ${M68K_AS} -m68000 -I${GDB_C_OUT} -o ${GDB_C_OUT}/gdb_c_loader.o ${GDB_C_DIR}/gdb_c_loader.s
    COMMAND ${M68K_LD} -T ${GDB_C_DIR}/ipl.ld -o ${GDB_C_OUT}/gdb_c_loader.elf ${GDB_C_OUT}/gdb_c_loader.o
    COMMAND ${M68K_OBJCOPY} -O binary --pad-to=0x1000000 --gap-fill=0xff ${GDB_C_OUT}/gdb_c_loader.elf
            ${GDB_C_OUT}/gdb_c_loader.bin
    COMMAND ${M68K_AS} -m68000 -I${GDB_C_OUT} -o ${GDB_C_OUT}/gdb_c_xfile.o ${GDB_C_DIR}/gdb_c_xfile.s
    COMMAND ${M68K_LD} -T ${GDB_C_DIR}/xexec.ld -o ${GDB_C_OUT}/gdb_c_xfile.elf ${GDB_C_OUT}/gdb_c_xfile.o
    COMMAND ${M68K_OBJCOPY} -O binary ${GDB_C_OUT}/gdb_c_xfile.elf ${GDB_C_OUT}/gdb_c_program.x
    DEPENDS ${GDB_C_DIR}/gdb_c_program.c ${GDB_C_DIR}/gdb_c_program.ld ${GDB_C_DIR}/gdb_c_loader.s
            ${GDB_C_DIR}/gdb_c_xfile.s ${GDB_C_DIR}/ipl.ld ${GDB_C_DIR}/xexec.ld
    COMMENT "Building the GDB tests' C program")
  add_custom_target(gdb_c_program ALL DEPENDS ${GDB_C_OUT}/gdb_c_program.elf ${GDB_C_OUT}/gdb_c_loader.bin
    ${GDB_C_OUT}/gdb_c_program.x)
  add_dependencies(frontend_common_tests gdb_c_program)
endif()
# The desktop's GDB tests run it too.
if(TARGET gdb_c_program AND TARGET frontend_tests)
  add_dependencies(frontend_tests gdb_c_program)
endif()
