# Small helpers shared by the module CMakeLists.

# bt_add_gtest(NAME name SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest executable, registered with CTest. Labels:
#   unit       fast host-side tests
#   board      whole-board runs (map the memory windows)
#   nowindows  tests that never map the board's memory windows (safe under AddressSanitizer)
#   fault      deliberate page-protection faults (kept out of valgrind runs)
function(bt_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Halts name the function that stopped the board: keep symbols visible to dladdr.
  set_target_properties(${T_NAME} PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
  # Discovered tests lose all but the first label of a list; the directory's labels reach every
  # test of the directory, so keep one kind of test per directory.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${T_LABELS})
endfunction()
