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

# bt_add_board_program_test(NAME name SOURCES ... [LIBS ...])
# Routines of the board program on a board of its own (label board): the program's objects, the
# simulated board, the QSPI flash image and fonts the program draws with, and the headers of the
# program and of the test support.
function(bt_add_board_program_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  bt_add_gtest(NAME ${T_NAME} SOURCES ${T_SOURCES} $<TARGET_OBJECTS:bt_board>
               LIBS bt_board bt_simboard ${T_LIBS} LABELS "board")
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/Core/Inc ${PROJECT_SOURCE_DIR}/Tasks
                             ${PROJECT_SOURCE_DIR}/tests/support)
  if(TARGET bt_qspi_image)
    target_sources(${T_NAME} PRIVATE $<TARGET_OBJECTS:bt_qspi_image>)
    add_dependencies(${T_NAME} bt_qspi_image)
  endif()
  if(TARGET bt_fonts)
    target_link_libraries(${T_NAME} PRIVATE bt_fonts)
  endif()
endfunction()

# bt_fuzz_target(TARGET...)
# libFuzzer targets (and what their tests need built beside them): the fuzz tree's fuzz_all builds
# them. The fuzz tree only builds fuzz_all: its stack carries coverage instrumentation that the
# ordinary test executables do not link.
function(bt_fuzz_target)
  if(TARGET fuzz_all)
    add_dependencies(fuzz_all ${ARGN})
  endif()
endfunction()
