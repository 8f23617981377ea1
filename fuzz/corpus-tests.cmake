# SPDX-License-Identifier: MIT
# The fuzz corpus replayed as a GoogleTest in the ordinary builds (included from tests/core).
add_executable(fuzz_corpus_tests ${CMAKE_CURRENT_LIST_DIR}/test_corpus.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/parse_checks.cpp)
target_include_directories(fuzz_corpus_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(fuzz_corpus_tests
                           PRIVATE AUTO_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_LIST_DIR}/corpus")
target_link_libraries(fuzz_corpus_tests PRIVATE autocore auto_warnings GTest::gtest
                                                GTest::gtest_main)
gtest_discover_tests(fuzz_corpus_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS core)
add_dependencies(quick_tests fuzz_corpus_tests)
