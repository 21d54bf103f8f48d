orlavin_benchmark(bench_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store_bench.cpp DEPS core_store)
