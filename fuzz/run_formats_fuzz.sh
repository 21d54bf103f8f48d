#!/bin/sh
# Fuzzes the book parsers (plain text, HTML, EPUB, PDF) with libFuzzer for a bounded time each.
# Not part of the normal test run. Needs clang and libclang-rt-dev.
#
#   fuzz/run_formats_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]
#   TARGETS="epub pdf" fuzz/run_formats_fuzz.sh 300      # only some of them
#
# Each target starts from its seeds (fuzz/seeds and a few corpus files); inputs that crash or
# hang are written to BUILD_DIR/fuzz-artifacts/<target>/. Keep a crashing input as a regression
# test: add it to fuzz/seeds/<kind>/ and to the target's SEEDS in core/formats/CMakeLists.txt.
set -eu
# Asio 1.24 does not see clang 14's C++20 coroutines by itself.
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build-fuzz-formats}
corpus=$here/../shared/corpus

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DORLAVIN_FUZZ=ON -DORLAVIN_BUILD_HOST=OFF \
  -DORLAVIN_BUILD_UI=OFF -DORLAVIN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -Wno-unknown-warning-option -DASIO_HAS_CO_AWAIT=1 -DASIO_HAS_STD_COROUTINE=1" \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address" >/dev/null
cmake --build "$build" --target txt_fuzz html_fuzz epub_fuzz pdf_fuzz -j2

status=0
for target in ${TARGETS:-txt html epub pdf}; do
  work=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$work" "$artifacts"
  case $target in
    txt) cp "$here"/fuzz/seeds/txt/* "$work"/ ;;
    html) cp "$here"/fuzz/seeds/html/* "$work"/ ;;
    epub) cp "$corpus"/minimal-valid-epub2.epub "$corpus"/broken-*.epub "$here"/fuzz/seeds/epub/* "$work"/ ;;
    pdf) cp "$here"/fuzz/seeds/pdf/* "$work"/ ;;
  esac
  echo "== ${target}_fuzz for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 "$build/core/formats/${target}_fuzz" "$work" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=262144 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$build/${target}_fuzz.log" || status=1
  tail -n 12 "$build/${target}_fuzz.log"
done
exit $status
