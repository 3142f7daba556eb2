# The core compiled once for the flat test memory, shared by the cpu tests and the
# sst-runner tool. Its opcode map comes in parts, one generated unit each, so that
# the slowest files of the build compile side by side.
add_library(mivoda_flat_cpu STATIC ${CMAKE_CURRENT_LIST_DIR}/tools/flat_cpu.cpp)
target_include_directories(mivoda_flat_cpu PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
mivoda_opcode_map_units(mivoda_flat_cpu flat_cpu_map mivoda::test::FlatMemory cpu/flat_memory.h)
target_link_libraries(cpu_tests PRIVATE mivoda_flat_cpu)

# sst-runner DIR: the 68000 single-step suite against the CPU core on the flat test
# memory. Header-only apart from the core's flat-memory instantiation, so it builds
# without the rest of the machine.
add_executable(sst-runner ${CMAKE_CURRENT_LIST_DIR}/tools/sst_runner.cpp)
target_link_libraries(sst-runner PRIVATE mivoda_flat_cpu)

# The disassembler's tests reassemble what it writes with the cross assembler.
target_compile_definitions(cpu_tests PRIVATE
  MIVODA_M68K_AS="${M68K_AS}" MIVODA_M68K_OBJCOPY="${M68K_OBJCOPY}")
