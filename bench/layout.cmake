# Pagination figures over Moby-Dick with a cheap deterministic probe, so the engine, the cache
# and the reader's runs are timed rather than text measurement: layout alone, repagination,
# the commit, and the reader's first opening, reopening and font-size change.
if(TARGET core_layout)
  orlavin_benchmark(bench_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp DEPS core_layout)
  target_compile_definitions(bench_layout PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()
