# The HTTP client over loopback: request rate, latency, memory per request in flight.
if(TARGET core_net_test_support)
  pkg_check_modules(BENCH_NET_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  orlavin_benchmark(bench_net SOURCES net_bench.cpp DEPS core_net core_net_test_support PkgConfig::BENCH_NET_HTTPLIB)
endif()
