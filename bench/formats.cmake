# Parse times of the book parsers over real files of the corpus.
if(TARGET core_formats)
  orlavin_benchmark(bench_formats SOURCES ${CMAKE_CURRENT_LIST_DIR}/formats_bench.cpp DEPS core_formats)
  target_compile_definitions(bench_formats PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()
