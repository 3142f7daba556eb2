# The core compiled once for the flat test memory, shared by the cpu tests and the
# sst-runner tool. Its opcode map comes in parts, one file each, so that the slowest
# files of the build compile side by side.
file(GLOB FLAT_CPU_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tools/flat_cpu*.cpp)
add_library(mivoda_flat_cpu STATIC ${FLAT_CPU_SOURCES})
target_include_directories(mivoda_flat_cpu PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(cpu_tests PRIVATE mivoda_flat_cpu)

# sst-runner DIR: the 68000 single-step suite against the CPU core on the flat test
# memory. Header-only apart from the core's flat-memory instantiation, so it builds
# without the rest of the machine.
add_executable(sst-runner ${CMAKE_CURRENT_LIST_DIR}/tools/sst_runner.cpp)
target_link_libraries(sst-runner PRIVATE mivoda_flat_cpu)
