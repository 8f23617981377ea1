# SPDX-License-Identifier: MIT
# One call a test: what every test of a kind needs (its label, time-out, locks, the sanitizers'
# settings and skip code, the quick stage's build) is said here once, so that a new test cannot
# miss a part of it. Included by tests/CMakeLists.txt, for the Linux and the Windows tree alike.

# Stops at what a call leaves unsaid or says that its function does not know: a test that
# silently lost an option or its program would run, or pass, without it.
macro(auto_tests_check_call function required)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${function}: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_${required})
    message(FATAL_ERROR "${function}: no ${required}")
  endif()
endmacro()

# auto_window_program(<name> SOURCES <file>... [DIALOGS])
#
# A Qt Test program of the window (tests/app): linked to the window's library, with the Windows
# plugins where Qt is static, and built by the quick stage. DIALOGS adds the dialog driver, for
# tests that answer the program's modal dialogs.
function(auto_window_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DIALOGS" "" "SOURCES")
  auto_tests_check_call("auto_window_program(${name})" SOURCES)
  set(sources ${arg_SOURCES})
  if(arg_DIALOGS)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/app/dialogdriver.cpp
         ${PROJECT_SOURCE_DIR}/tests/app/dialogdriver.h)
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/app/testsupport.h)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE autoapp auto_warnings Qt6::Test)
  autoapp_windows_plugins(${name})
  add_dependencies(quick_tests ${name})
endfunction()

# auto_window_run(<test> COMMAND <command>... [TIMEOUT <s>] [PLATFORM <platform>]
#                 [ENVIRONMENT <var=value>...])
#
# One run of a window program as the test <test>, labelled window, on the platform above (or
# PLATFORM, e.g. offscreen with a screen configuration) with ENVIRONMENT added; 120 s unless
# TIMEOUT says otherwise.
function(auto_window_run test)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;PLATFORM" "COMMAND;ENVIRONMENT")
  auto_tests_check_call("auto_window_run(${test})" COMMAND)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  # On Linux the tests run on Qt's offscreen platform, which needs no display. The Windows build
  # runs them on its own platform, the one its users have, under Wine on a private X display
  # (scripts/windows-check.sh).
  if(NOT arg_PLATFORM AND WIN32)
    set(arg_PLATFORM windows)
  elseif(NOT arg_PLATFORM)
    set(arg_PLATFORM offscreen)
  endif()
  set(environment QT_QPA_PLATFORM=${arg_PLATFORM} ${arg_ENVIRONMENT})
  add_test(NAME ${test} COMMAND ${arg_COMMAND})
  set_tests_properties(${test} PROPERTIES LABELS window TIMEOUT ${arg_TIMEOUT}
                                          ENVIRONMENT "${environment}")
  if(WIN32)
    # Real windows on one display: two programs at once would take the keyboard from each other.
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()

# auto_window_test(<name> SOURCES <file>... [DIALOGS] [TIMEOUT <s>] [PLATFORM <platform>]
#                  [ENVIRONMENT <var=value>...])
#
# The usual window test: the program <name> (auto_window_program) run once as the test <name>
# (auto_window_run).
function(auto_window_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DIALOGS" "TIMEOUT;PLATFORM" "SOURCES;ENVIRONMENT")
  auto_tests_check_call("auto_window_test(${name})" SOURCES)
  set(program SOURCES ${arg_SOURCES})
  if(arg_DIALOGS)
    list(APPEND program DIALOGS)
  endif()
  set(run COMMAND ${name} ENVIRONMENT ${arg_ENVIRONMENT})
  foreach(option TIMEOUT PLATFORM)
    if(DEFINED arg_${option})
      list(APPEND run ${option} ${arg_${option}})
    endif()
  endforeach()
  auto_window_program(${name} ${program})
  auto_window_run(${name} ${run})
endfunction()

# auto_e2e_test(<name> SCRIPT <script> <argument>... [TIMEOUT <s>] [COMPOSITOR] [SKIPPABLE]
#               [SLOW_UNWIND] [SERIAL])
#
# The real program worked by a script of tests/e2e (a path relative to that folder), labelled
# e2e; 120 s unless TIMEOUT says otherwise.
#   COMPOSITOR   compositors run one at a time: on a busy machine two of them, each with its
#                program, starve each other's clients of the time their waits allow.
#   SKIPPABLE    the script ends with 77 where the machine cannot show what it needs; ctest
#                reports that as skipped, never as passed (harness.skip).
#   SLOW_UNWIND  under AddressSanitizer, the slow unwinder for the leak reports: a suppression
#                in sanitizers/lsan.supp names frames that only that unwinder sees (libraries
#                without frame pointers in between).
#   SERIAL       the test runs alone.
function(auto_e2e_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "COMPOSITOR;SKIPPABLE;SLOW_UNWIND;SERIAL" "TIMEOUT"
                        "SCRIPT")
  auto_tests_check_call("auto_e2e_test(${name})" SCRIPT)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  list(POP_FRONT arg_SCRIPT script)
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${script} ${arg_SCRIPT})
  set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT ${arg_TIMEOUT})
  if(arg_COMPOSITOR)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK compositor)
  endif()
  if(arg_SKIPPABLE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(arg_SLOW_UNWIND)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
                         "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endif()
  if(arg_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
