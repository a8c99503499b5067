# The CTest labels of the test programs, read from the declarations beside the suites in their
# sources (tests/support/TestLabels.h), one a line:
#   OSTREL_TEST_LABEL(Suite, label);
#   OSTREL_TEST_LABEL(Suite.Test, label);  (browser and serial_browser only)
# with label one of browser, serial_browser, e2e and threads. A declaration CMake cannot read, or an
# unknown label, stops the configuration; the compiler refuses an unknown label as well, and each
# test program checks the labels CTest gives its tests against the declarations it was compiled
# with, so a suite declared in a form this reader misses fails its tests rather than losing them.

set(OSTREL_TEST_LABEL_KINDS browser serial_browser e2e threads)

# ostrel_declared_test_labels(<prefix> <source>...)
# Sets, in the caller's scope, for each kind of label a gtest filter naming what the sources
# declare so (<prefix>_browser, <prefix>_serial_browser, <prefix>_e2e, <prefix>_threads: "A.*:B.T",
# "*/C.*" for a parameterised suite, empty when none), and the suites holding browser tests (both
# kinds) and end-to-end tests (<prefix>_browser_suites, <prefix>_e2e_suites: suite names).
function(ostrel_declared_test_labels prefix)
  foreach(kind IN LISTS OSTREL_TEST_LABEL_KINDS)
    set(filter_${kind})
  endforeach()
  set(browser_suites)
  set(e2e_suites)
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} lines REGEX "^[ \t]*(OSTREL_TEST_LABEL|TEST_P)[ \t]*\\(")
    # An instantiated suite's tests are named "Prefix/Suite.Test/Parameter".
    set(parameterised)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*TEST_P\\([ \t]*([A-Za-z0-9_]+)[ \t]*,")
        list(APPEND parameterised ${CMAKE_MATCH_1})
      endif()
    endforeach()
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*OSTREL_TEST_LABEL[ \t]*\\(")
        continue()
      endif()
      if(NOT line MATCHES "^[ \t]*OSTREL_TEST_LABEL\\([ \t]*([A-Za-z0-9_]+)(\\.[A-Za-z0-9_]+)?[ \t]*,[ \t]*([A-Za-z0-9_]+)[ \t]*\\)")
        message(FATAL_ERROR "${source}: a test label is declared on one line as OSTREL_TEST_LABEL(Suite, label) "
          "or OSTREL_TEST_LABEL(Suite.Test, label), not \"${line}\"")
      endif()
      set(suite ${CMAKE_MATCH_1})
      set(test ${CMAKE_MATCH_2})
      set(kind ${CMAKE_MATCH_3})
      if(NOT kind IN_LIST OSTREL_TEST_LABEL_KINDS)
        message(FATAL_ERROR "${source}: ${suite}${test} is declared with the test label \"${kind}\"; "
          "the labels are ${OSTREL_TEST_LABEL_KINDS}")
      endif()
      # CTest runs the other kinds a suite per process (GTestSuites.cmake): all of its tests.
      if(test AND NOT kind MATCHES "browser$")
        message(FATAL_ERROR "${source}: ${suite}${test} is one test; only browser tests are declared one at a time, "
          "the others as their suite: OSTREL_TEST_LABEL(${suite}, ${kind})")
      endif()
      if(suite IN_LIST parameterised)
        if(test)
          set(pattern "*/${suite}${test}/*")
        else()
          set(pattern "*/${suite}.*")
        endif()
      elseif(test)
        set(pattern "${suite}${test}")
      else()
        set(pattern "${suite}.*")
      endif()
      list(APPEND filter_${kind} ${pattern})
      if(kind MATCHES "browser$")
        list(APPEND browser_suites ${suite})
      elseif(kind STREQUAL "e2e")
        list(APPEND e2e_suites ${suite})
      endif()
    endforeach()
  endforeach()
  # A suite whose tests lie in several sources is declared in each.
  foreach(kind IN LISTS OSTREL_TEST_LABEL_KINDS)
    list(REMOVE_DUPLICATES filter_${kind})
    list(JOIN filter_${kind} ":" filter)
    set(${prefix}_${kind} "${filter}" PARENT_SCOPE)
  endforeach()
  list(REMOVE_DUPLICATES browser_suites)
  list(REMOVE_DUPLICATES e2e_suites)
  set(${prefix}_browser_suites ${browser_suites} PARENT_SCOPE)
  set(${prefix}_e2e_suites ${e2e_suites} PARENT_SCOPE)
endfunction()
