# Desktop tests: the real widgets on Qt's offscreen platform.
if(MIVODA_DESKTOP)
  file(GLOB FRONTEND_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(frontend_tests ${FRONTEND_TEST_SOURCES} ${TEST_SUPPORT_SOURCES})
  target_include_directories(frontend_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(frontend_tests PRIVATE mivoda_desktop Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(frontend_tests PRIVATE
    MIVODA_TEST_PROGRAMS="${PROGRAM_DIR}"
    MIVODA_TESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata"
    MIVODA_SHARED_TOOLS="${CMAKE_SOURCE_DIR}/../shared/tools"
    MIVODA_HEADLESS="$<TARGET_FILE:mivoda-headless>"
    MIVODA_DESKTOP_EXE="$<TARGET_FILE:mivoda>")
  add_dependencies(frontend_tests mivoda)
  gtest_discover_tests(frontend_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;LANGUAGE=;LC_ALL=;LC_MESSAGES=;LANG=C.UTF-8")
endif()
