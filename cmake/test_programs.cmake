# GoogleTest, and how every test program is compiled.
#
# Test code is built for building speed: unoptimised it compiles in half the
# time, and the code under test (the plugin, the test host, the tools'
# libraries) keeps its build's own flags. GoogleTest's header, the largest part
# of every test source, is read from one precompiled copy; GCC takes that copy
# only where the flags match and where nothing comes before it, so the programs
# that make and read it are compiled alike and nothing is forced in ahead of it.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(KESTRUNE_TEST_OPTIONS -O0)
if(KESTRUNE_SANITIZE MATCHES "undefined")
  # Undefined-behaviour checks instrument the code under test; in the test
  # code's own arithmetic they would double its compile time. Memory checks
  # stay on everywhere.
  list(APPEND KESTRUNE_TEST_OPTIONS -fno-sanitize=undefined)
endif()
set(gtest_prelude "")
if(WIN32)
  # The win32 thread model has no std::mutex: GoogleTest gets its one
  # synchronisation object from us, declared before its own header.
  set(gtest_prelude ${CMAKE_CURRENT_LIST_DIR}/gtest_notification_win32.hpp)
  add_compile_definitions(GTEST_HAS_NOTIFICATION_=1)
endif()
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(WIN32)
  target_sources(gtest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gtest_notification_win32.cpp)
endif()

# Test code outside the test programs: GoogleTest itself and the tests' own
# libraries.
function(kestrune_test_code name)
  target_compile_options(${name} PRIVATE ${KESTRUNE_TEST_OPTIONS})
  if(gtest_prelude)
    target_compile_options(${name} PRIVATE -include ${gtest_prelude})
  endif()
endfunction()
kestrune_test_code(gtest)
kestrune_test_code(gtest_main)

# The program that makes the precompiled header; it has no tests of its own.
add_executable(kestrune_test_header ${CMAKE_CURRENT_LIST_DIR}/test_header.cpp)
target_link_libraries(kestrune_test_header PRIVATE gtest_main)
target_compile_options(kestrune_test_header PRIVATE ${KESTRUNE_WARNINGS} ${KESTRUNE_TEST_OPTIONS})
target_precompile_headers(kestrune_test_header PRIVATE ${gtest_prelude} <gtest/gtest.h>)

# A test program: its sources, compiled as above, with GoogleTest's main.
function(kestrune_test_compiled name)
  target_link_libraries(${name} PRIVATE gtest_main)
  target_compile_options(${name} PRIVATE ${KESTRUNE_WARNINGS} ${KESTRUNE_TEST_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM kestrune_test_header)
endfunction()

# The tests of the tools that load no plugin run where they are cheapest and
# still say something new: the Windows build (32-bit sizes, the shipped
# compiler) and the build for the machine's own processor, with sanitizers in
# scripts/test. The Linux i386 builds leave them out: there they would only
# repeat those runs through the emulator. Their programs can still be built by
# name there (scripts/fuzz's seeds, a quick look).
option(KESTRUNE_TOOL_TESTS "Build and run the tests of the tools that load no plugin" ON)

# A test program of a tool that loads no plugin: the folder adds its test
# right after this call, which is disabled (at the end of the folder's list)
# where the build leaves such tests out.
function(kestrune_test_program name)
  kestrune_test_compiled(${name})
  if(NOT KESTRUNE_TOOL_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    # The name is put in now: a deferred call reads its variables when it runs.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL set_tests_properties [[${name}]] PROPERTIES DISABLED ON)")
  endif()
endfunction()

# A program the suites do not run (the preview program, the benchmarks, the
# writers of the browser tests' files): the sanitizer build, which only runs
# the suite, and the build for the machine's own processor, which is there
# for its check program and its suite, leave it out of their default build.
function(kestrune_helper_program name)
  if(KESTRUNE_SANITIZE OR NOT KESTRUNE_TEST_HOST)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
