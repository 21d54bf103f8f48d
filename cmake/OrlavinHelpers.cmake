# Shared build rules: warnings as errors for our own code, one test executable per folder.

# GCC 12 reports false -Wrestrict positives on ordinary std::string concatenation (GCC bug 105329).
set(ORLAVIN_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers -Wno-restrict)

# The headers nearly every file of ours includes, and the most expensive to parse (JSON and Asio
# cost seconds per file), can be compiled once per target. Off by default: the precompiled header
# is part of every ccache key and differs per build folder, so it defeats the cache a fresh clone
# relies on, and with -O3 code generation dominates each file's cost anyway.
option(ORLAVIN_PCH "Precompile the heaviest shared headers once per target" OFF)
set(ORLAVIN_PCH_HEADERS <nlohmann/json.hpp> <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/io_context.hpp>
    <functional> <map> <memory> <optional> <string> <string_view> <vector>)
function(orlavin_precompile target)  # [extra headers...]
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  # A precompiled header costs about as much as two files save; small targets go without.
  if(ORLAVIN_PCH AND count GREATER 2)
    target_precompile_headers(${target} PRIVATE ${ORLAVIN_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# With the library headers precompiled, GCC 12 no longer treats the std::string code inlined
# from them as system code and reports its known false -Warray-bounds and -Wstringop-*
# positives (GCC bugs 105651, 106297) in every file that concatenates strings.
if(ORLAVIN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORLAVIN_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# orlavin_library(<target> SOURCES ... [DEPS ...] [PKG ...])
# A static library for one folder of the core. Headers are included as "core/<folder>/x.h".
function(orlavin_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${ORLAVIN_GENERATED_DIR})
  target_compile_options(${target} PRIVATE ${ORLAVIN_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  orlavin_precompile(${target})
endfunction()

# The folders tests read from, in one generated file rather than in every test's compile flags
# (an absolute path in a flag makes each clone's compilations differ for the cache).
get_filename_component(ORLAVIN_CORPUS_DIR ${CMAKE_SOURCE_DIR}/../shared/corpus ABSOLUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/test_paths.cpp.in ${CMAKE_BINARY_DIR}/generated/test_paths.cpp @ONLY)
add_library(orlavin_test_paths STATIC ${CMAKE_BINARY_DIR}/generated/test_paths.cpp)
target_include_directories(orlavin_test_paths PRIVATE ${CMAKE_SOURCE_DIR})

# orlavin_tests(<name> SOURCES ... DEPS ...)
# One GoogleTest executable for the tests of a folder; every TEST becomes a CTest entry
# whose name begins with <name>, so `ctest -R <name>` runs one group.
function(orlavin_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${ORLAVIN_GENERATED_DIR})
  # Relative, found through the include path: no absolute path enters the command line.
  target_compile_options(${name} PRIVATE ${ORLAVIN_WARNINGS} -include core/base/test_paths.h)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orlavin_test_paths GTest::gtest GTest::gtest_main GTest::gmock)
  orlavin_precompile(${name} <gtest/gtest.h>)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "unit")
endfunction()

# orlavin_fuzz_target(<name> SOURCES ... DEPS ... [SEEDS file...])
# A parser fuzz target: the source defines LLVMFuzzerTestOneInput. Built with clang and
# -DORLAVIN_FUZZ=ON it links libFuzzer; otherwise it links a small driver that runs the
# target once over each file named on its command line, and CTest runs it over the seeds,
# so every build checks that the seeds still pass through without a crash.
option(ORLAVIN_FUZZ "Build fuzz targets with libFuzzer (needs clang)" OFF)
function(orlavin_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SEEDS" ${ARGN})
  if(ORLAVIN_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  else()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/standalone_driver.cpp)
    if(ARG_SEEDS)
      add_test(NAME fuzz.${name} COMMAND ${name} ${ARG_SEEDS})
      set_tests_properties(fuzz.${name} PROPERTIES LABELS "unit")
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${ORLAVIN_GENERATED_DIR})
  target_compile_options(${name} PRIVATE ${ORLAVIN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# orlavin_embed_texts(<out.cpp> NAMESPACE ns SYMBOL name KEYS key... FILE_PATTERN pattern
#                     COMMENT text [CHECK command...])
# Compiles text files into <out.cpp> (cmake/EmbedText.cmake): the file of each key is
# FILE_PATTERN with "<key>" replaced by the key. CHECK runs first with the files appended and
# fails the build when it fails.
function(orlavin_embed_texts out)
  cmake_parse_arguments(ARG "" "NAMESPACE;SYMBOL;FILE_PATTERN;COMMENT" "KEYS;CHECK" ${ARGN})
  set(inputs "")
  set(files "")
  foreach(key IN LISTS ARG_KEYS)
    string(REPLACE "<key>" "${key}" file "${ARG_FILE_PATTERN}")
    list(APPEND inputs "${key}=${file}")
    list(APPEND files ${file})
  endforeach()
  string(REPLACE ";" "\\;" inputs_arg "${inputs}")
  set(check "")
  if(ARG_CHECK)
    set(check COMMAND ${ARG_CHECK} ${files})
  endif()
  get_filename_component(out_dir ${out} DIRECTORY)
  add_custom_command(
    OUTPUT ${out}
    ${check}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} -DNAMESPACE=${ARG_NAMESPACE} -DSYMBOL=${ARG_SYMBOL}
            "-DINPUTS=${inputs_arg}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${files} ${ARG_CHECK} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "${ARG_COMMENT}")
endfunction()
