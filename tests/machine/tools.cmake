# The machine on its own thread against a front end without a toolkit, and the
# picture exchange between the two threads: an executable of its own, so that the
# ThreadSanitizer build can run it alone (label `tsan`, and the target among the
# `tsan_tests`).
file(GLOB MACHINE_THREAD_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/thread/*.cpp)
add_executable(machine_thread_tests ${MACHINE_THREAD_TEST_SOURCES} ${TEST_SUPPORT_SOURCES})
target_include_directories(machine_thread_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(machine_thread_tests PRIVATE mivoda_frontend_common Threads::Threads GTest::gtest
  GTest::gtest_main)
target_compile_definitions(machine_thread_tests PRIVATE
  MIVODA_TEST_PROGRAMS="${PROGRAM_DIR}"
  MIVODA_TEST_SOURCES="${CMAKE_CURRENT_SOURCE_DIR}"
  MIVODA_TESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata"
  MIVODA_SHARED_TOOLS="${CMAKE_SOURCE_DIR}/../shared/tools"
  MIVODA_HEADLESS="$<TARGET_FILE:mivoda-headless>")
# The busy test program it runs.
add_dependencies(machine_thread_tests test_programs)
gtest_discover_tests(machine_thread_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 LABELS tsan)
set_property(GLOBAL APPEND PROPERTY MIVODA_TSAN_TARGETS machine_thread_tests)
