# Shared build settings and small helpers used by every folder.

function(th_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    -Wnon-virtual-dtor -Wno-missing-field-initializers)
  # GCC can limit the shadowing warning to locals hiding locals; clang's nearest is
  # its plain -Wshadow.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  else()
    target_compile_options(${target} PRIVATE -Wshadow)
  endif()
  if(TARNHILL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TARNHILL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build: every library is instrumented for libFuzzer's coverage and checked
# by ASan and UBSan; only the harnesses link libFuzzer itself (tests/fuzz).
if(TARNHILL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARNHILL_FUZZ needs clang (cmake --preset fuzz)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# th_library(NAME DIR <dir> [DEPS ...] [PUBLIC_DEPS ...])
# One CMake library per folder: every .cpp directly in DIR (not in subfolders).
function(th_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;PUBLIC_DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
    th_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# th_tests(DIR <dir> LIBS ... [WEB_ENGINE stem ...]): one test executable per
# *_test.cpp in DIR, so that a broken test file never stops the others from
# building. WEB_ENGINE names the tests (file stems) that run the real web
# engine: its JavaScript threads do not survive LeakSanitizer's stop-the-world
# at exit (the tracer dies with a signal now and then, failing a test that
# passed), so leaks are not checked in those; every other test checks them.
# The engine's own vptr reports on tearing a page down are suppressed there.
function(th_tests)
  cmake_parse_arguments(ARG "" "DIR;LABEL" "LIBS;SUPPORT;WEB_ENGINE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${ARG_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  foreach(test_src ${tests})
    get_filename_component(stem ${test_src} NAME_WE)
    set(exe test_${prefix}_${stem})
    add_executable(${exe} ${test_src} ${ARG_SUPPORT})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    th_warnings(${exe})
    # The tests' environment goes in through `env` as the test launcher
    # (NO_AT_BRIDGE: GTK in a web view test does not look for an accessibility
    # bus that Xvfb runs lack, and keeps no strings of that search):
    # gtest_discover_tests splits a list-valued ENVIRONMENT property into
    # separate properties, so only its first entry would arrive.
    set(environment
      "NO_AT_BRIDGE=1;TARNHILL_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARNHILL_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(stem IN_LIST ARG_WEB_ENGINE)
      list(APPEND environment "ASAN_OPTIONS=abort_on_error=0:detect_leaks=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/tests/ubsan_webkit.supp")
    else()
      list(APPEND environment
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
    endif()
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${environment}")
    # A test that hangs fails after ten minutes with its name, rather than
    # holding the whole run.
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 600)
  endforeach()
endfunction()

