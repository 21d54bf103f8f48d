# Text pipeline figures: each enrichment stage, the whole enrichment on its worker thread,
# bare ICU sentence segmentation of the same books, heading detection and language detection.
orlavin_benchmark(bench_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_bench.cpp DEPS core_text)
target_compile_definitions(bench_text PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
