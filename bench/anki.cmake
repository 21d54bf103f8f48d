# Anki deck figures: the vocabulary of a long German book, 5 000 words with their context
# sentences, written as a deck package with each word spoken, and without sound.
if(TARGET core_anki)
  orlavin_benchmark(bench_anki SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/anki_bench.cpp DEPS core_anki)
  target_compile_definitions(bench_anki PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()
