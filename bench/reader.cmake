# The reader over Moby-Dick with the measuring probe: first opening (first page, whole book),
# reopening with a stored pagination, font-size change. Needs a built interface in
# <build>/ui-dist (or ORLAVIN_UI_DIST at run time).
if(TARGET core_measure AND TARGET core_layout)
  orlavin_benchmark(bench_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp DEPS core_measure core_layout)
  target_compile_definitions(bench_reader PRIVATE
    ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus"
    ORLAVIN_UI_DIST="${CMAKE_BINARY_DIR}/ui-dist")
endif()
