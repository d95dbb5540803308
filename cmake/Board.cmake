# Small helpers shared by the module CMakeLists.

# bt_add_gtest(NAME name SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest executable, registered with CTest. Labels:
#   unit       fast host-side tests
#   board      whole-board runs (map the memory windows)
#   nowindows  tests that never map the board's memory windows (safe under AddressSanitizer)
#   fault      deliberate page-protection faults (kept out of valgrind runs)
#
# The test executables' own sources take line tables for debug information (BT_TEST_FLAGS, which
# also leaves the UndefinedBehaviorSanitizer's checks to the code under test)
# and share one precompiled header of GoogleTest, the JSON library and the standard headers the
# tests use most (bt_test_pch): parsing those is half of a test source's compile time. The sanitizer
# trees build only what they run: `bt_nowindows_tests` is every executable labelled nowindows, and
# with BT_NOWINDOWS_TESTS off `all` leaves them out (the tree whose tests they are builds them).
function(bt_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Halts name the function that stopped the board: keep symbols visible to dladdr. No
  # <name>_EXPORTS macro: nothing reads it, and a macro of its own would keep each executable from
  # the shared precompiled header.
  set_target_properties(${T_NAME} PROPERTIES ENABLE_EXPORTS ON DEFINE_SYMBOL "")
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_options(${T_NAME} PRIVATE ${BT_TEST_FLAGS})
  if(TARGET bt_test_pch)
    target_precompile_headers(${T_NAME} REUSE_FROM bt_test_pch)
  endif()
  if("nowindows" IN_LIST T_LABELS)
    if(NOT BT_NOWINDOWS_TESTS)
      set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    if(NOT TARGET bt_nowindows_tests)
      add_custom_target(bt_nowindows_tests)
    endif()
    add_dependencies(bt_nowindows_tests ${T_NAME})
  endif()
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

# The precompiled header's host: an executable compiled exactly as the tests are (GCC takes a
# precompiled header only when the options that shape it match). Clang refuses a header built with
# other macro definitions, and every test executable defines its own name: the clang fuzz tree
# builds without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(BT_TEST_PCH "test executables share a precompiled header" ON)
else()
  set(BT_TEST_PCH OFF)
endif()
# tests/ makes it before its folders.
function(bt_test_pch_host)
  if(NOT BT_TEST_PCH OR TARGET bt_test_pch)
    return()
  endif()
  find_package(nlohmann_json REQUIRED)
  add_executable(bt_test_pch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  set_target_properties(bt_test_pch PROPERTIES ENABLE_EXPORTS ON DEFINE_SYMBOL "")
  target_link_libraries(bt_test_pch PRIVATE GTest::gtest GTest::gtest_main nlohmann_json::nlohmann_json)
  target_compile_options(bt_test_pch PRIVATE ${BT_TEST_FLAGS})
  target_precompile_headers(bt_test_pch PRIVATE
    <gtest/gtest.h> <nlohmann/json.hpp>
    <algorithm> <array> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <optional> <set> <sstream> <string> <string_view> <vector>)
endfunction()
