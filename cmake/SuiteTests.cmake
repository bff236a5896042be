# Read by CTest when it starts (never by a configure): lists a test program's tests and adds
# one CTest entry per test suite, or per group of at most VELMORANT_SUITE_GROUP tests of a
# larger suite, each running its tests in one process.
#
# Why not one entry per test: starting a test program loads about two hundred shared libraries
# with immediate binding, which cost more CPU than most tests themselves. A suite's tests share
# their fixture's shape and were written to run in one process, as the test framework runs
# them by default; groups keep a suite of slow tests from holding one job for minutes.
#
# Expects: VELMORANT_SUITE_PROGRAM (the program), VELMORANT_SUITE_LAUNCHER (a list, may be
# empty), VELMORANT_SUITE_LABEL, VELMORANT_SUITE_GROUP, VELMORANT_SUITE_ENVIRONMENT (a list) and
# VELMORANT_SUITE_SELECT: a regular expression a test's full name must match to have an entry,
# or empty for every test. Selected entries are labelled "concurrency" besides their area.
# VELMORANT_SUITE_ALONE: a regular expression on a test's full name: a test it matches has an
# entry of its own, with a cost that makes CTest start it first.

if(NOT EXISTS "${VELMORANT_SUITE_PROGRAM}")
  return()
endif()

execute_process(COMMAND ${VELMORANT_SUITE_LAUNCHER} "${VELMORANT_SUITE_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 120)
get_filename_component(program_name "${VELMORANT_SUITE_PROGRAM}" NAME)
set(VELMORANT_SUITE_LABELS "${VELMORANT_SUITE_LABEL}")
if(VELMORANT_SUITE_SELECT)
  list(APPEND VELMORANT_SUITE_LABELS concurrency)
endif()
if(NOT listed EQUAL 0)
  # The whole program as one entry: it fails with the program's own words if it cannot start,
  # rather than the run silently lacking its tests.
  add_test("${program_name}" ${VELMORANT_SUITE_LAUNCHER} "${VELMORANT_SUITE_PROGRAM}")
  set_tests_properties("${program_name}" PROPERTIES LABELS "${VELMORANT_SUITE_LABELS}"
                       ENVIRONMENT "${VELMORANT_SUITE_ENVIRONMENT}")
  return()
endif()

function(velmorant_add_entry name filter)
  add_test("${name}" ${VELMORANT_SUITE_LAUNCHER} "${VELMORANT_SUITE_PROGRAM}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES LABELS "${VELMORANT_SUITE_LABELS}"
                       ENVIRONMENT "${VELMORANT_SUITE_ENVIRONMENT}")
endfunction()

# Adds the entry for `tests` of `suite`: named after the suite, with the part's number when the
# suite is split.
function(velmorant_add_suite_entry suite part parts tests whole)
  if(parts GREATER 1 OR NOT whole)
    set(name "${suite}.part${part}of${parts}")
    list(JOIN tests ":" filter)
  else()
    set(name "${suite}")
    set(filter "${suite}.*")
  endif()
  velmorant_add_entry("${name}" "${filter}")
endfunction()

# `whole`: false when some of the suite's tests have entries of their own, so that the rest are
# named one by one.
function(velmorant_flush_suite suite tests whole)
  list(LENGTH tests count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR parts "(${count} + ${VELMORANT_SUITE_GROUP} - 1) / ${VELMORANT_SUITE_GROUP}")
  set(part 1)
  set(group "")
  foreach(test IN LISTS tests)
    list(APPEND group "${test}")
    list(LENGTH group size)
    if(size EQUAL VELMORANT_SUITE_GROUP)
      velmorant_add_suite_entry("${suite}" ${part} ${parts} "${group}" ${whole})
      math(EXPR part "${part} + 1")
      set(group "")
    endif()
  endforeach()
  if(group)
    velmorant_add_suite_entry("${suite}" ${part} ${parts} "${group}" ${whole})
  endif()
endfunction()

# The listing: "Suite." on a line of its own (a typed or parameterised one followed by a
# comment), then each test indented by two spaces (a parameterised one followed by a comment).
# Disabled suites and tests stay out, as a plain run of the program leaves them.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(tests "")
set(whole TRUE)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    velmorant_flush_suite("${suite}" "${tests}" ${whole})
    set(suite "${CMAKE_MATCH_1}")
    set(tests "")
    set(whole TRUE)
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    set(test "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "^DISABLED_")
      continue()
    elseif(VELMORANT_SUITE_SELECT AND NOT "${suite}.${test}" MATCHES "${VELMORANT_SUITE_SELECT}")
      # Left out: the rest of its suite is named test by test.
      set(whole FALSE)
    elseif("${suite}.${test}" MATCHES "Jack")
      # A test that starts and kills a JACK server leaves the client library's threads and their
      # stacks behind it; a later test's client thread on a reused stack trips AddressSanitizer's
      # stack bookkeeping. Such a test has a process of its own.
      velmorant_add_entry("${suite}.${test}" "${suite}.${test}")
      set(whole FALSE)
    elseif(VELMORANT_SUITE_ALONE AND "${suite}.${test}" MATCHES "${VELMORANT_SUITE_ALONE}")
      # Started first, so that the longest tests are not the last ones still running (CTest
      # keeps a test's own cost before what it measured of it in earlier runs).
      velmorant_add_entry("${suite}.${test}" "${suite}.${test}")
      set_tests_properties("${suite}.${test}" PROPERTIES COST 1000)
      set(whole FALSE)
    else()
      list(APPEND tests "${suite}.${test}")
    endif()
  endif()
endforeach()
velmorant_flush_suite("${suite}" "${tests}" ${whole})
