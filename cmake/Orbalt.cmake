# Build conventions shared by every folder: hardening, sanitizers, and small helpers that make
# one library per folder, one test binary per library, benchmarks and fuzz targets.

set(ORBALT_ROOT ${CMAKE_CURRENT_SOURCE_DIR})

# orbalt_test_flags(<target>): ORBALT_TEST_FLAGS on a test program's own files (not on the
# libraries it tests, nor on benchmarks, whose raw references must build like the code they
# are measured against).
function(orbalt_test_flags target)
  if(ORBALT_TEST_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${ORBALT_TEST_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(ORBALT_HARDEN)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fPIE)
  # _FORTIFY_SOURCE needs optimisation; Debug builds skip it rather than warn on every file.
  # Sanitizer builds skip it too: the runtimes do not intercept the __*_chk functions it calls,
  # so ASan would miss overflows through them.
  if(NOT ORBALT_SANITIZE AND NOT ORBALT_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-pie -Wl,-z,relro -Wl,-z,now)
endif()

if(ORBALT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ORBALT_FUZZ)
  # Instrument everything for coverage; the fuzzer's main comes in only on the fuzz targets.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# orbalt_library(NAME <target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(orbalt_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${ORBALT_ROOT})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# orbalt_test(NAME <binary> SOURCES ... LIBS ... [ENV k=v ...] [TIMEOUT s] [COST s] [LABELS ...]
#             [LAUNCHER script] [SHARDS n])
# One ctest entry per binary: suites that start servers start them once per binary. COST is
# about how long the binary runs on two cores: ctest starts the longest first when it has no
# times of its own yet (a clean build), so no long test is left running alone at the end.
# SHARDS splits a binary too large for one entry into n entries, <binary>_shard<i>, each
# running its share of the cases (GoogleTest's sharding) under the whole TIMEOUT and a share
# of the COST.
function(orbalt_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT;COST;LAUNCHER;SHARDS" "SOURCES;LIBS;ENV;LABELS"
    ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${ORBALT_ROOT})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE
    ORBALT_SOURCE_DIR="${ORBALT_ROOT}" ORBALT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  orbalt_test_flags(${ARG_NAME})
  if(TARGET test_pch)
    # GoogleTest's headers, precompiled once for all the test binaries (tests/CMakeLists.txt).
    target_precompile_headers(${ARG_NAME} REUSE_FROM test_pch)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # Under the sanitizers a binary runs several times slower; its limit grows with it.
  if(ORBALT_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
    # Outside the unity files, so that adding it leaves their cached objects valid.
    set_source_files_properties(${ORBALT_ROOT}/tests/support/LeakCheckStart.cpp
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    target_sources(${ARG_NAME} PRIVATE ${ORBALT_ROOT}/tests/support/LeakCheckStart.cpp)
  endif()
  math(EXPR last_shard "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    set(test_name ${ARG_NAME})
    set(shard_env "")
    if(ARG_SHARDS GREATER 1)
      set(test_name ${ARG_NAME}_shard${shard})
      set(shard_env "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard};")
    endif()
    if(ARG_LAUNCHER)
      # The launcher sets up what the binary runs in and exits 77 when the machine lacks it.
      add_test(NAME ${test_name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${ARG_NAME}>
        --gtest_brief=1)
      set_tests_properties(${test_name} PROPERTIES SKIP_RETURN_CODE 77)
    else()
      add_test(NAME ${test_name} COMMAND ${ARG_NAME} --gtest_brief=1)
    endif()
    # ORBALT_URL_OPENER=record: no test launches the desktop's browser or mail program.
    # ORBALT_AUDIO_INPUT=silence and ORBALT_MICROPHONE_PERMISSION=ask: no test records from the
    # machine's microphone, and the permission starts undecided, as tests expect.
    set_tests_properties(${test_name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "${shard_env}ORBALT_SOURCE_DIR=${ORBALT_ROOT};ORBALT_BINARY_DIR=${CMAKE_BINARY_DIR};\
ORBALT_URL_OPENER=record;ORBALT_AUDIO_INPUT=silence;ORBALT_MICROPHONE_PERMISSION=ask;${ARG_ENV}")
    if(ARG_LABELS)
      set_tests_properties(${test_name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_COST)
      math(EXPR shard_cost "(${ARG_COST} + ${ARG_SHARDS} - 1) / ${ARG_SHARDS}")
      set_tests_properties(${test_name} PROPERTIES COST ${shard_cost})
    endif()
  endforeach()
endfunction()

# orbalt_bench(NAME <binary> SOURCES ... LIBS ...)
function(orbalt_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${ORBALT_ROOT})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${ARG_NAME} PRIVATE ORBALT_SOURCE_DIR="${ORBALT_ROOT}")
  if(TARGET bench_pch)
    # The benchmarks' shared headers, precompiled once (bench/CMakeLists.txt).
    target_precompile_headers(${ARG_NAME} REUSE_FROM bench_pch)
    target_compile_options(${ARG_NAME} PRIVATE -pthread)
  endif()
endfunction()

# orbalt_fuzz(NAME <binary> SOURCES ... LIBS ... CORPUS <dir relative to the repo> [LEAK_PASS]
#             [MAX_LEN <bytes>])
# scripts/test runs each for a short while on its committed corpus. LEAK_PASS is for a target
# whose leak suppressions need the slow unwinder (a library without frame pointers): every
# allocation would pay for it, so the search runs with the fast unwinder and no leak checks, and
# a second pass over the corpus and what the search added checks leaks with deep stacks.
# MAX_LEN bounds the inputs the search makes (libFuzzer's -max_len), for a target whose cost
# grows with the input while what it reads fits in less than libFuzzer's 4 KB.
function(orbalt_fuzz)
  cmake_parse_arguments(ARG "LEAK_PASS" "NAME;CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${ORBALT_ROOT})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  set(mode "")
  if(ARG_LEAK_PASS)
    set(mode "leak-pass")
  endif()
  set_property(GLOBAL APPEND PROPERTY ORBALT_FUZZ_TARGETS
    "${ARG_NAME}:${ARG_CORPUS}:${mode}:${ARG_MAX_LEN}")
  # The list of fuzz targets and their corpora, for scripts/test.
  get_property(all GLOBAL PROPERTY ORBALT_FUZZ_TARGETS)
  string(REPLACE ";" "\n" lines "${all}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${lines}\n")
endfunction()
