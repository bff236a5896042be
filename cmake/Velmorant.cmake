# Helpers shared by every area's CMakeLists.txt.

# velmorant_library(<area> [SOURCES_DIR <dir>])
# One static library per area, named vm_<area with / replaced by _>, built from every .cpp
# below the area's folder. Sources are globbed so that adding a file needs no edit here. A
# folder inside the area that is an area of its own (dsp/timecode inside dsp) builds its own
# library and its own tests, and is left out of the enclosing area's.
function(velmorant_exclude_nested_areas base area list_var)
  set(kept ${${list_var}})
  foreach(other IN LISTS VELMORANT_AREAS)
    string(FIND "${other}" "${area}/" at)
    if(at EQUAL 0)
      list(FILTER kept EXCLUDE REGEX "^${base}/${other}/")
    endif()
  endforeach()
  set(${list_var} ${kept} PARENT_SCOPE)
endfunction()

function(velmorant_library area)
  string(REPLACE "/" "_" target "vm_${area}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${area}/*.cpp ${CMAKE_SOURCE_DIR}/${area}/*.c)
  velmorant_exclude_nested_areas(${CMAKE_SOURCE_DIR} ${area} sources)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  # Batched once the area's CMakeLists.txt has given its files their own options (a deferred
  # call reads its arguments when it runs, so the name goes in now).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL velmorant_library_batches ${target})")
  set(VELMORANT_TARGET ${target} PARENT_SCOPE)
endfunction()

# The optimisation of the test programs' own files. What a test checks runs in the areas'
# libraries, which keep the build's level; a test file is fixtures and assertions, whose
# optimisation is two thirds of what compiling one costs (a sanitizer's instrumentation most of
# the rest) and buys its run almost nothing. The allocator hook, which every allocation of a
# test process goes through, keeps the libraries' level. A plain debug build is left as it is.
if(VELMORANT_SANITIZE)
  set(VELMORANT_TEST_FILES_LEVEL -O0)
  set(VELMORANT_LIBRARY_LEVEL -O1)
elseif(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  set(VELMORANT_TEST_FILES_LEVEL -O1)
  set(VELMORANT_LIBRARY_LEVEL -O2)
endif()

# velmorant_hot_loops(<files...> OPTIONS <options...>)
# Files whose inner loops the DSP runs on every block, written to be vectorised: given their
# options, and -O2 in the sanitizer builds, whose -O1 does not vectorise. Unvectorised under a
# sanitizer, these loops were a tenth of what the tests cost; instrumented at -O2, every access
# of theirs is still checked. The optimised builds compile them at -O2 anyway.
function(velmorant_hot_loops)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  set(options ${ARG_OPTIONS})
  if(VELMORANT_SANITIZE)
    list(APPEND options -O2)
  endif()
  set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

# velmorant_test_headers(<target> [MAKES])
# The test programs compile the test framework and the standard headers every test file reads
# once, as a precompiled header, instead of in each of their files: they are half of what
# compiling a test file costs. One program makes it (MAKES: vm_testheaders, tests/CMakeLists.txt),
# every other test program reads that one. The header is built at the test files' level, as the
# compiler uses it only for files compiled like it; a file it would not serve stops the build
# rather than silently compiling the headers again.
function(velmorant_test_headers target)
  cmake_parse_arguments(ARG "MAKES" "" "" ${ARGN})
  if(ARG_MAKES)
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring> <filesystem> <fstream>
      <functional> <map> <memory> <mutex> <set> <sstream> <string> <thread> <vector>)
  else()
    target_precompile_headers(${target} REUSE_FROM vm_testheaders)
    target_compile_options(${target} PRIVATE -Werror=invalid-pch)
  endif()
  if(VELMORANT_TEST_FILES_LEVEL)
    target_compile_options(${target} PRIVATE ${VELMORANT_TEST_FILES_LEVEL})
  endif()
endfunction()

# velmorant_test_launcher(<target>)
# With VELMORANT_TEST_COSTS, CTest starts the test program through scripts/test-cost-launcher,
# which records each test's wall time and CPU in <build>/test-costs.tsv for scripts/test-costs.
# Set before the program's tests are discovered: discovery takes the launcher from the target.
function(velmorant_test_launcher target)
  if(VELMORANT_TEST_COSTS)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
      "${CMAKE_SOURCE_DIR}/scripts/test-cost-launcher;${CMAKE_BINARY_DIR}/test-costs.tsv")
  endif()
endfunction()

# velmorant_batches(<target> <sources> <out_var>)
# A library or test program compiles its files in batches of VELMORANT_BATCH, each batch one
# file of #include lines: parsing the headers is most of what compiling one of our files costs
# (two thirds to three quarters), and a batch parses the ones its files share once. So what a
# file keeps to itself (its anonymous namespace, its static functions and variables, its macros
# and using-directives) must not meet another file's of the same library or program: the
# compiler stops on most clashes, but two functions of one name and different arguments would
# silently overload each other. The batch files name their files from the top of the tree,
# which the include path holds, so that they read the same in every clone and the compile
# cache serves each clone. PREAMBLE: lines each batch starts with.
set(VELMORANT_BATCH 8 CACHE STRING "Files compiled together as one (1: each on its own)")
function(velmorant_batches target sources out_var)
  cmake_parse_arguments(ARG "" "PREAMBLE" "" ${ARGN})
  if(VELMORANT_BATCH LESS 2)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(batches "")
  set(text "${ARG_PREAMBLE}")
  set(count 0)
  list(LENGTH sources total)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR batch_end "${count} % ${VELMORANT_BATCH}")
    if(batch_end EQUAL 0 OR count EQUAL total)
      list(LENGTH batches index)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
      list(APPEND batches ${batch})
      set(text "${ARG_PREAMBLE}")
    endif()
  endforeach()
  set(${out_var} ${batches} PARENT_SCOPE)
endfunction()

# velmorant_library_batches(<target>)
# The library's C++ files in batches. A file given options or definitions of its own (the
# analysis loops' cost model, the filter bank's fused multiply-adds) is compiled alone, so that
# they reach no other file; so is one that opens a namespace to the whole file (a using-directive
# at the file's top level), which would reach every file after it in its batch; so is C.
function(velmorant_library_batches target)
  get_target_property(sources ${target} SOURCES)
  set(alone "")
  set(together "")
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    set(directive "")
    if(source MATCHES "\\.cpp$")
      file(STRINGS ${source} directive REGEX "^using namespace " LIMIT_COUNT 1)
    endif()
    if(NOT source MATCHES "\\.cpp$" OR options OR definitions OR directive)
      list(APPEND alone ${source})
    else()
      list(APPEND together ${source})
    endif()
  endforeach()
  velmorant_batches(${target} "${together}" batches)
  set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${batches})
  set_property(TARGET ${target} PROPERTY VELMORANT_FILES ${sources})
  # A class of a header whose member has a type from the file's anonymous namespace (a state
  # kept out of the header) is fine in a file compiled alone; the compiler warns about it once
  # the file is included (a warning clang, which builds the fuzz targets, does not have).
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# velmorant_selected_tests(<source> <declares_var> <selected_var> [<instantiates_var>])
# Whether a file declares tests (TEST, TEST_F, TEST_P), whether one of them, as Suite.Name, is
# among those VELMORANT_TSAN_SUITES selects, and whether it instantiates a parameterised suite.
function(velmorant_selected_tests source declares_var selected_var)
  file(READ ${source} text)
  string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+,[ \t\r\n]*[A-Za-z0-9_]+" declared "${text}")
  set(selected FALSE)
  foreach(declaration IN LISTS declared)
    string(REGEX REPLACE "^TEST(_F|_P)?\\([ \t\r\n]*([A-Za-z0-9_]+),[ \t\r\n]*([A-Za-z0-9_]+)$" "\\2.\\3" name
           "${declaration}")
    if(name MATCHES "${VELMORANT_TSAN_SUITES}")
      set(selected TRUE)
      break()
    endif()
  endforeach()
  set(declares FALSE)
  if(declared)
    set(declares TRUE)
  endif()
  set(${declares_var} ${declares} PARENT_SCOPE)
  set(${selected_var} ${selected} PARENT_SCOPE)
  if(ARGC GREATER 3)
    string(FIND "${text}" "INSTANTIATE_TEST_SUITE_P" at)
    set(instantiates FALSE)
    if(at GREATER -1)
      set(instantiates TRUE)
    endif()
    set(${ARGV3} ${instantiates} PARENT_SCOPE)
  endif()
endfunction()

# velmorant_tsan_files(<sources> <out_var>)
# The ThreadSanitizer build runs only the tests VELMORANT_TSAN_SUITES selects, so a test program
# there compiles only the files that declare one of them, and the files that declare no test
# (fixtures and helpers) or instantiate a parameterised suite (whose tests another file may
# declare). The rest were more than half of what that build compiled, for tests it never runs.
function(velmorant_tsan_files sources out_var)
  set(kept "")
  foreach(source IN LISTS sources)
    velmorant_selected_tests(${source} declares selected instantiates)
    if(selected OR NOT declares OR instantiates)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# velmorant_tests(<area> LIBS <libs...>)
# One test executable per area, from every .cpp under tests/<area>, each test labelled with
# the area so that `ctest -L <area>` runs just that folder.
function(velmorant_tests area)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  string(REPLACE "/" "_" name "${area}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  velmorant_exclude_nested_areas(${CMAKE_SOURCE_DIR}/tests ${area} sources)
  if(VELMORANT_TSAN_SUITES)
    velmorant_tsan_files("${sources}" sources)
  endif()
  if(NOT sources)
    return()
  endif()
  # GLEW must come before the system's GL header, which the toolkit's GL canvas reads: in a
  # program whose files or helpers read GLEW, every batch reads it first, whichever files it
  # holds (the ThreadSanitizer build's batches hold other files than the rest's).
  file(GLOB_RECURSE helpers ${CMAKE_SOURCE_DIR}/tests/${area}/*.h)
  set(preamble "")
  foreach(file IN LISTS sources helpers)
    file(STRINGS ${file} glew REGEX "^#include <GL/glew[.]h>" LIMIT_COUNT 1)
    if(glew)
      set(preamble "#include <GL/glew.h>\n")
      break()
    endif()
  endforeach()
  velmorant_batches(${name}_tests "${sources}" batches PREAMBLE "${preamble}")
  add_executable(${name}_tests ${batches})
  set_property(TARGET ${name}_tests PROPERTY VELMORANT_FILES ${sources})
  # A fixture declared in a file's anonymous namespace is a base of its tests, which the
  # compiler warns about once the file is included rather than compiled on its own.
  target_compile_options(${name}_tests PRIVATE -Wno-subobject-linkage)
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} vm_testprogram vm_testsupport GTest::gtest GTest::gmock
                        GTest::gtest_main)
  velmorant_test_headers(${name}_tests)
  velmorant_test_launcher(${name}_tests)
  velmorant_discover_tests(${name}_tests "${area}")
endfunction()

# velmorant_discover_tests(<target> <label>)
# CTest lists the program's tests when it starts and runs each test suite in one process (see
# cmake/SuiteTests.cmake). The ThreadSanitizer build takes only the tests its selection names,
# grouped the same way, and labels their entries "concurrency".
set(VELMORANT_SUITE_GROUP 6 CACHE STRING "At most this many tests of a suite share one process")
# Tests that take tens of seconds each, and minutes under a sanitizer on a loaded machine. Each
# has an entry of its own, which CTest starts before the rest: six of them in one process,
# started last, kept one job busy for minutes after every other job had ended.
set(VELMORANT_SUITE_ALONE
    # the whole application, started again and again
    "StrundelApp"
    # a corpus of audio analysed, the slowest under AddressSanitizer
    "^QVAudioDetectionTevuk[^.]*[.](CorpusTempos|ArrayBoundsStress|BeatsSit)"
    # whole tracks decoded and played by several threads, the slowest under ThreadSanitizer
    "^CSoundSource(StreamingTest[.](LongTrack|ReadersOff)|RequestsTest[.]RequestsMadeWhile|ScratchTest[.]JogEncodings)")
list(JOIN VELMORANT_SUITE_ALONE "|" VELMORANT_SUITE_ALONE)
function(velmorant_discover_tests target label)
  get_target_property(launcher ${target} CROSSCOMPILING_EMULATOR)
  if(NOT launcher)
    set(launcher "")
  endif()
  set(environment "LANG=C.UTF-8")
  if(VELMORANT_TSAN_SUITES)
    # The script engine stops a runaway script by interrupting its thread with a signal, and
    # ThreadSanitizer holds a signal back until the thread next calls into the C library, which
    # compiled script code never does: the stop would wait forever. Under this build the engine
    # checks for the stop in its loops instead.
    list(APPEND environment "JSC_usePollingTraps=true")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(VELMORANT_SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(VELMORANT_SUITE_LAUNCHER [==[${launcher}]==])
set(VELMORANT_SUITE_LABEL [==[${label}]==])
set(VELMORANT_SUITE_GROUP ${VELMORANT_SUITE_GROUP})
set(VELMORANT_SUITE_ALONE [==[${VELMORANT_SUITE_ALONE}]==])
set(VELMORANT_SUITE_ENVIRONMENT [==[${environment}]==])
set(VELMORANT_SUITE_SELECT [==[${VELMORANT_TSAN_SUITES}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/SuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
