# On-device dictionary figures: opening a language pair (dictd files and Hunspell), and
# lookups with lemma over the words of corpus books in reading order.
if(TARGET core_dict)
  orlavin_benchmark(bench_dictionary SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dictionary_bench.cpp DEPS core_dict)
  target_compile_definitions(bench_dictionary PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()
