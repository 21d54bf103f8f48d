# Share card figures: loading the card fonts once, and drawing a card (a short note and one
# with the longest reflection) into its PNG file.
if(TARGET core_share)
  orlavin_benchmark(bench_share SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/share_bench.cpp DEPS core_share)
endif()
