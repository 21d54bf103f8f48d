# Import figures: a corpus file through the cloud import pipeline (parse, language, contents,
# hash, the create-book request over loopback to a server that answers at once), per book.
if(TARGET core_library AND TARGET core_net_test_support)
  orlavin_benchmark(bench_library SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp DEPS core_library core_net_test_support)
  target_compile_definitions(bench_library PRIVATE ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()
