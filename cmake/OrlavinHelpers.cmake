# Shared build rules: warnings as errors for our own code, one test executable per folder.

set(ORLAVIN_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

# orlavin_library(<target> SOURCES ... [DEPS ...] [PKG ...])
# A static library for one folder of the core. Headers are included as "core/<folder>/x.h".
function(orlavin_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${ORLAVIN_GENERATED_DIR})
  target_compile_options(${target} PRIVATE ${ORLAVIN_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# orlavin_tests(<name> SOURCES ... DEPS ...)
# One GoogleTest executable for the tests of a folder; every TEST becomes a CTest entry
# whose name begins with <name>, so `ctest -R <name>` runs one group.
function(orlavin_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${ORLAVIN_GENERATED_DIR})
  target_compile_options(${name} PRIVATE ${ORLAVIN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ORLAVIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "unit")
endfunction()
