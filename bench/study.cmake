# Vocabulary figures: the one-time repair of entries stored without offset over a whole book,
# and the page filter the reader runs at every page turn.
orlavin_benchmark(bench_study SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/study_bench.cpp DEPS core_study)
target_compile_definitions(bench_study PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
