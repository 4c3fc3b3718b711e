# SPDX-License-Identifier: GPL-3.0-or-later
# korvane_add_test(NAME SOURCES file... LIBS target... [LABELS label...]
#                  [SPLIT part=filter...])
# One GoogleTest executable linked to just what it needs; run by ctest.
# Tests find the simulated instrument through KORVANE_SIM.
# SPLIT runs a slow executable as several ctest entries NAME.part, one per GoogleTest filter,
# so that ctest -j can run them side by side; the filter * takes the tests no other part names.
function(korvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;SPLIT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(entries)
  if(T_SPLIT)
    set(named)
    foreach(part IN LISTS T_SPLIT)
      string(REGEX REPLACE "^[^=]*=" "" filter "${part}")
      if(NOT filter STREQUAL "*")
        list(APPEND named "${filter}")
      endif()
    endforeach()
    list(JOIN named ":" others)
    foreach(part IN LISTS T_SPLIT)
      string(REGEX MATCH "^[^=]+" label "${part}")
      string(REGEX REPLACE "^[^=]*=" "" filter "${part}")
      if(filter STREQUAL "*")
        set(filter "*-${others}")
      endif()
      add_test(NAME ${name}.${label} COMMAND ${name} --gtest_filter=${filter})
      list(APPEND entries ${name}.${label})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(entries ${name})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  if(TARGET korvane-sim)
    list(APPEND env "KORVANE_SIM=$<TARGET_FILE:korvane-sim>")
  endif()
  if(KORVANE_SANITIZE)
    # Also read by the programs a test starts. A finding exits with 86, which no
    # test expects, so a fault in korvane-cli or korvane-sim fails the test too.
    list(APPEND env
      "ASAN_OPTIONS=exitcode=86:detect_leaks=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
  endif()
  set_tests_properties(${entries} PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}")
endfunction()
