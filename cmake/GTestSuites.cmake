# Registers a gtest program's tests with CTest one suite at a time: each CTest test runs one suite
# (its gtest filter "Suite.*") in one process. A process per test cost about a second each under
# the sanitizers before the test itself began (mapping the shadow memory, relocating a program of
# every layer, starting Qt), which for over a thousand tests was a large part of the suite's time.
# Like gtest_discover_tests(... DISCOVERY_MODE PRE_TEST), the suites are listed when CTest starts,
# from the program as built; a program that was not built stands as <program>_NOT_BUILT.
# They are listed again when the program, the filter or the properties change (file(GENERATE)
# rewrites this file only when its content does).
#
# ostrel_discover_suites(<target> [TEST_FILTER <gtest filter>] [PROPERTIES <CTest properties>...])
# TEST_FILTER names whole suites ("A.*:B*") or leaves suites out ("-A.*:B.*"), as the callers' do.
# Each test gets its LABELS in the environment as well (OSTREL_TEST_LABELS, empty without), where
# the test support checks them against what the test does (tests/support/TestLabels.h).
set(OSTREL_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake)

function(ostrel_discover_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_FILTER" "PROPERTIES")
  get_property(count TARGET ${target} PROPERTY OSTREL_SUITE_LISTS)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY OSTREL_SUITE_LISTS ${count})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}[${count}]")
  set(labels)
  list(FIND arg_PROPERTIES LABELS at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET arg_PROPERTIES ${at} labels)
  endif()
  list(APPEND arg_PROPERTIES ENVIRONMENT_MODIFICATION "OSTREL_TEST_LABELS=set:${labels}")
  set(include_file "${base}_suites_include.cmake")
  set(list_file "${base}_suites.cmake")
  # The properties travel as one argument, their items separated by "|" (none of ours holds one).
  string(REPLACE ";" "|" properties "${arg_PROPERTIES}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${target}>\")
  if(NOT EXISTS \"${list_file}\" OR \"$<TARGET_FILE:${target}>\" IS_NEWER_THAN \"${list_file}\"
     OR \"${OSTREL_LIST_SUITES_SCRIPT}\" IS_NEWER_THAN \"${list_file}\"
     OR \"${include_file}\" IS_NEWER_THAN \"${list_file}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\"
      \"-DPROGRAM=$<TARGET_FILE:${target}>\" \"-DFILTER=${arg_TEST_FILTER}\"
      \"-DPROPERTIES=${properties}\" \"-DOUTPUT=${list_file}\"
      -P \"${OSTREL_LIST_SUITES_SCRIPT}\" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR \"Listing the suites of ${target} failed\")
    endif()
  endif()
  include(\"${list_file}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
