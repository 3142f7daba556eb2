# MEM_BW, the memory bandwidth program, under Human68k against the real machine's
# results (the shared test data's membw folder): an executable of its own with the
# label `slow`, for it runs a few minutes of emulated time per case (a few seconds).
add_executable(membw_tests ${CMAKE_CURRENT_LIST_DIR}/membw_test.cpp ${TEST_SUPPORT_SOURCES})
target_include_directories(membw_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(membw_tests PRIVATE mivoda_frontend_common GTest::gtest GTest::gtest_main)
target_compile_definitions(membw_tests PRIVATE
  MIVODA_TEST_PROGRAMS="${PROGRAM_DIR}"
  MIVODA_TEST_SOURCES="${CMAKE_CURRENT_SOURCE_DIR}"
  MIVODA_TESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata"
  MIVODA_SHARED_TOOLS="${CMAKE_SOURCE_DIR}/../shared/tools"
  MIVODA_HEADLESS="$<TARGET_FILE:mivoda-headless>")
add_dependencies(membw_tests mivoda-headless)
gtest_discover_tests(membw_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 600 LABELS slow ENVIRONMENT "LANGUAGE=;LC_ALL=;LC_MESSAGES=;LANG=C.UTF-8")
