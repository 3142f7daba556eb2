# The sound stream's ring with its two sides on two threads: an executable of its
# own, so that the ThreadSanitizer build can run it alone (label `tsan`, and the
# target among the `tsan_tests`).
file(GLOB AUDIO_RING_THREAD_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/threaded/*.cpp)
add_executable(audio_ring_thread_tests ${AUDIO_RING_THREAD_TEST_SOURCES})
target_include_directories(audio_ring_thread_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(audio_ring_thread_tests PRIVATE mivoda_core Threads::Threads GTest::gtest GTest::gtest_main)
gtest_discover_tests(audio_ring_thread_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 LABELS tsan)
set_property(GLOBAL APPEND PROPERTY MIVODA_TSAN_TARGETS audio_ring_thread_tests)
