# Loading the installed hyphenation dictionaries: libhyphen's own loader against ours.
if(TARGET core_measure)
  orlavin_benchmark(bench_hyphen SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hyphen_bench.cpp DEPS core_measure)
endif()
