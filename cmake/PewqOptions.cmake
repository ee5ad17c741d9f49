# One warning set for every target of the project.
function(pewq_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  # g++ 12 reports impossible overlaps in inlined std::string concatenation
  # at -O3 (a known false positive of -Wrestrict); it would break Release
  # builds with warnings as errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(PEWQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# A GoogleTest binary made of the given sources, linked to the given libraries.
function(pewq_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  pewq_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PEWQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PEWQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# A Google Benchmark program made of the given sources, linked to the given
# libraries; it finds the game's data files under PEWQ_SOURCE_DIR.
function(pewq_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  pewq_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE PEWQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# libFuzzer targets, one per NAME.cpp in the calling folder, linked to LIB;
# LIB itself is instrumented for coverage so the fuzzers see into it.
function(pewq_add_fuzzers)
  cmake_parse_arguments(ARG "" "LIB" "NAMES" ${ARGN})
  target_compile_options(${ARG_LIB} PRIVATE -fsanitize=fuzzer-no-link)
  foreach(fuzzer ${ARG_NAMES})
    add_executable(${fuzzer} ${fuzzer}.cpp)
    pewq_set_options(${fuzzer})
    target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${fuzzer} PRIVATE ${ARG_LIB})
    # tests/support/fuzz_dir.h, the fuzzers' one shared helper.
    target_include_directories(${fuzzer} PRIVATE ${PROJECT_SOURCE_DIR})
  endforeach()
endfunction()
