# Measuring-probe figures: Moby-Dick laid out page by page at 18 px in a 600 × 800 box (first
# page, whole book, page count), repagination at another size, paragraphs per second, and a
# German and a Chinese book. Needs a built interface (font files and font-manifest.json) in
# <build>/ui-dist, or the directory named by ORLAVIN_UI_DIST at run time.
if(TARGET core_measure)
  orlavin_benchmark(bench_measure SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/measure_bench.cpp DEPS core_measure core_layout)
  target_compile_definitions(bench_measure PRIVATE
    ORLAVIN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus"
    ORLAVIN_UI_DIST="${CMAKE_BINARY_DIR}/ui-dist")
endif()
