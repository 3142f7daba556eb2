# sst-runner DIR: the 68000 single-step suite against the CPU core on the flat test
# memory. Header-only apart from the core's flat-memory instantiation, so it builds
# without the rest of the machine.
add_executable(sst-runner
  ${CMAKE_CURRENT_LIST_DIR}/tools/sst_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flat_cpu.cpp)
target_include_directories(sst-runner PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
