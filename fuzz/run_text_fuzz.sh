#!/bin/sh
# Fuzzes the text pipeline (cleaning and segmentation invariants; heading detection and
# language detection) with libFuzzer for a bounded time each. Not part of the normal test
# run. Needs clang and libclang-rt-dev.
#
#   fuzz/run_text_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR] [SOURCE_DIR]
#
# Inputs that crash or hang are written to BUILD_DIR/fuzz-artifacts/<target>/. Keep one as a
# regression test: add it to fuzz/seeds/text/ and to the target's SEEDS in core/text/CMakeLists.txt.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build-fuzz-text}
source=${3:-$here}

CC=clang CXX=clang++ cmake -S "$source" -B "$build" -DORLAVIN_FUZZ=ON -DORLAVIN_BUILD_HOST=OFF \
  -DORLAVIN_BUILD_UI=OFF -DORLAVIN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -Wno-unknown-warning-option -DASIO_HAS_CO_AWAIT -DASIO_HAS_STD_COROUTINE" \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address" >/dev/null
cmake --build "$build" --target text_segmenter_fuzz text_toc_fuzz -j2

status=0
for target in text_segmenter_fuzz text_toc_fuzz; do
  work=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$work" "$artifacts"
  cp "$here"/fuzz/seeds/text/* "$work"/
  "$build"/core/text/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts"/ "$work" || status=1
done
exit $status
