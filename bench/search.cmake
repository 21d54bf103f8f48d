# Full-text search figures over Moby-Dick and Don Quijote: index build, export, restore, the
# stored size, and query latency (p50, p99) for one-word, two-word and misspelt queries.
if(TARGET core_search)
  orlavin_benchmark(bench_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp DEPS core_search)
  target_compile_definitions(bench_search PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()
