# Project-wide compile flags and the one rule by which a subsystem folder
# becomes a static library with its test binary and benchmarks.

add_compile_options(
  -finput-charset=UTF-8 -fexec-charset=GBK
  -Wall -Wextra
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-psabi>)

# Campaign builds only (./build.sh fuzz): every object reports its edges
# through __sanitizer_cov_trace_pc (cmake/AflDriver.cpp) into AFL++'s map.
# Such a tree builds the fuzz drivers, not the tests.
if(KELO_FUZZ_AFL)
  find_file(KELO_AFL_RUNTIME afl-compiler-rt.o PATHS /usr/lib/afl /usr/local/lib/afl REQUIRED)
  add_compile_options(-fsanitize-coverage=trace-pc)
endif()

if(KELO_SANITIZE)
  # -O1 with line tables only: half the compile time of -O2 -g, and the
  # reports still name file and line.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
  # What system libraries keep for the life of the process is not a leak of ours.
  set(KELO_TEST_ENV "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
else()
  set(KELO_TEST_ENV "")
endif()

# The tests replay the fuzz seeds through the entry points themselves; the
# file-input drivers are for running a file or a corpus by hand, so they
# build once, in the plain tree (campaigns build their own, see
# FuzzCampaign.sh). Their main is compiled once for all of them.
set(KELO_FUZZ_DRIVERS ON)
if(KELO_SANITIZE AND NOT KELO_FUZZ_AFL)
  set(KELO_FUZZ_DRIVERS OFF)
elseif(KELO_FUZZ_AFL)
  add_library(kelo_fuzz_driver OBJECT ${CMAKE_SOURCE_DIR}/cmake/AflDriver.cpp)
  target_link_libraries(kelo_fuzz_driver INTERFACE ${KELO_AFL_RUNTIME})
else()
  add_library(kelo_fuzz_driver OBJECT ${CMAKE_SOURCE_DIR}/cmake/FuzzDriver.cpp)
endif()

# A library compiles its sources eight to a unit: the platform's and the
# grids' headers are parsed once per unit instead of once per source.
set(KELO_UNITY_BATCH 8 CACHE STRING "Library sources compiled together as one unit")
# Sources whose file-local names (anonymous namespace, static) clash with a
# neighbour's, or whose local types GCC would then warn about
# (-Wsubobject-linkage), compile on their own. A new clash shows as a
# redefinition error: rename the local name or add the source here.
set(KELO_UNITY_ALONE
  foundation/ugdClasses.cpp foundation/uvqVariant.cpp
  griddata/uvqDbGridsHelperProvider.cpp griddata/uvqDbHelperInfo.cpp griddata/uvqMemDatasetSort.cpp
  grids/uvqGridsInput.cpp grids/uvqGridsPaint.cpp grids/uvqStdGrids.cpp
  platform/ui/Windows.cpp)
list(TRANSFORM KELO_UNITY_ALONE PREPEND ${CMAKE_SOURCE_DIR}/)
set_source_files_properties(${KELO_UNITY_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# Test binaries compile their sources in units too: GoogleTest's macros are
# most of a test file's compile time and link time is per object. Every
# name a test source keeps to itself (anonymous namespace, static, a
# using-alias) must therefore differ from those of the other test sources
# of the same binary, unless it is the very same alias: the units are
# regrouped whenever a file is added. A clash shows as a redefinition or
# conflicting declaration; rename the new file's name (prefix it with
# what the file tests). A fixture in an anonymous namespace is fine: GCC
# takes an included source for a header and would warn about it.
#
# GoogleTest's headers are parsed once for all test binaries: each takes
# the one precompiled header of kelo_tests_pch, built with their flags (a
# header built without the platform's -pthread would go unused).
add_executable(kelo_tests_pch ${CMAKE_SOURCE_DIR}/cmake/TestsPch.cpp)
target_link_libraries(kelo_tests_pch PRIVATE GTest::gtest platform)
target_compile_options(kelo_tests_pch PRIVATE -Wno-subobject-linkage)
target_precompile_headers(kelo_tests_pch PRIVATE <gtest/gtest.h> <functional> <sstream> <string> <vector>)
# Test code is compiled unoptimised and without debug information: the code
# under test keeps its build's flags, and GoogleTest's expanded macros
# would otherwise take half the build's time in the optimiser.
set(KELO_TEST_CODE_FLAGS -O0 -g0)
target_compile_options(kelo_tests_pch PRIVATE ${KELO_TEST_CODE_FLAGS})
function(kelo_unity_tests TARGET)
  set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KELO_UNITY_BATCH})
  target_compile_options(${TARGET} PRIVATE -Wno-subobject-linkage ${KELO_TEST_CODE_FLAGS})
  target_precompile_headers(${TARGET} REUSE_FROM kelo_tests_pch)
endfunction()

# kelo_folder(NAME DEPS ...)
#   NAME/*.cpp and NAME/<sub>/*.cpp        -> static library NAME
#   NAME/tests/*.cpp, NAME/<sub>/tests/*.cpp -> test binary NAME_tests (own main)
#   NAME/bench/*.cpp, NAME/<sub>/bench/*.cpp -> one benchmark binary per file
#   NAME/fuzz/*.cpp, NAME/<sub>/fuzz/*.cpp   -> one file-input fuzz driver per file
function(kelo_folder NAME)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${NAME})
  file(GLOB lib_candidates CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*/*.cpp)
  # Matched below the folder: a checkout inside a folder named "fuzz" (or
  # "tests") must not lose its library sources.
  set(srcs)
  foreach(s ${lib_candidates})
    file(RELATIVE_PATH rel ${dir} ${s})
    if(NOT rel MATCHES "^(tests|bench|fuzz|sim)/")
      list(APPEND srcs ${s})
    endif()
  endforeach()
  if(srcs)
    add_library(${NAME} STATIC ${srcs})
    set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KELO_UNITY_BATCH})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${NAME} PUBLIC ${K_DEPS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${NAME} INTERFACE ${K_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/*/tests/*.cpp)
  if(tests)
    add_executable(${NAME}_tests ${tests})
    kelo_unity_tests(${NAME}_tests)
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} GTest::gtest GTest::gmock)
    target_compile_definitions(${NAME}_tests PRIVATE KELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${NAME} COMMAND ${NAME}_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(KELO_TEST_ENV)
      set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${KELO_TEST_ENV}")
    endif()
  endif()

  set(benches)
  if(KELO_BENCH AND benchmark_FOUND)
    file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp ${dir}/*/bench/*.cpp)
  endif()
  set(fuzzers)
  if(KELO_FUZZ_DRIVERS)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp ${dir}/*/fuzz/*.cpp)
  endif()
  kelo_tools_pch(${NAME} bench ${benches})
  kelo_tools_pch(${NAME} fuzz ${fuzzers})
  foreach(b ${benches})
    get_filename_component(bn ${b} NAME_WE)
    add_executable(${bn} ${b})
    target_link_libraries(${bn} PRIVATE ${NAME} benchmark::benchmark PkgConfig::SQLITE3)
    kelo_use_tools_pch(${NAME}_bench_pch ${bn})
  endforeach()
  foreach(f ${fuzzers})
    get_filename_component(fn ${f} NAME_WE)
    add_executable(${fn} ${f})
    target_link_libraries(${fn} PRIVATE ${NAME} kelo_fuzz_driver)
    kelo_use_tools_pch(${NAME}_fuzz_pch ${fn})
  endforeach()
endfunction()

# A folder's benchmarks and fuzz drivers are one program each, and each
# parses most of the framework's headers: the benchmarks share one
# precompiled header of every header any of them includes, the fuzz drivers
# another (the benchmark library's header starts that library, which a
# driver does not link). -Winvalid-pch turns a header the compiler could
# not use (other flags) into a warning.
function(kelo_tools_pch NAME KIND)
  set(headers)
  foreach(src ${ARGN})
    file(STRINGS ${src} lines REGEX "^#include [<\"]")
    foreach(l ${lines})
      if(l MATCHES "^#include \"([^\"]+\\.h)\"")
        list(APPEND headers "${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}")
      elseif(l MATCHES "^#include <([^>]+)>")
        list(APPEND headers "<${CMAKE_MATCH_1}>")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  if(NOT headers)
    return()
  endif()
  set(pch ${NAME}_${KIND}_pch)
  # Compiled, never linked: in a campaign tree every object calls the
  # coverage hook, which only a driver's link brings.
  add_library(${pch} OBJECT ${CMAKE_SOURCE_DIR}/cmake/ToolsPch.cpp)
  # Compiled as the executables that use its header are (-fPIE, not a
  # library's -fPIC), or the compiler cannot use the header.
  set_target_properties(${pch} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${pch} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_link_libraries(${pch} PRIVATE ${NAME} PkgConfig::SQLITE3)
  if(KIND STREQUAL "bench")
    target_link_libraries(${pch} PRIVATE benchmark::benchmark)
  endif()
  target_precompile_headers(${pch} PRIVATE ${headers})
  target_compile_options(${pch} PRIVATE -Winvalid-pch)
endfunction()

function(kelo_use_tools_pch PCH TARGET)
  if(TARGET ${PCH})
    target_precompile_headers(${TARGET} REUSE_FROM ${PCH})
    target_compile_options(${TARGET} PRIVATE -Winvalid-pch)
  endif()
endfunction()
