#!/bin/sh
# Fuzzes the repairer of AI replies (what it accepts is JSON, repairs are stable, JSON keeps
# its value) with libFuzzer for a bounded time. Not part of the normal test
# run. Needs clang and libclang-rt-dev.
#
#   fuzz/run_ai_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR] [SOURCE_DIR]
#
# Inputs that crash or hang are written to BUILD_DIR/fuzz-artifacts/<target>/. Keep one as a
# regression test: add it to core/ai/fuzz_seeds/ and to the SEEDS in core/ai/CMakeLists.txt.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build-fuzz-ai}
source=${3:-$here}

CC=clang CXX=clang++ cmake -S "$source" -B "$build" -DORLAVIN_FUZZ=ON -DORLAVIN_BUILD_HOST=OFF \
  -DORLAVIN_BUILD_UI=OFF -DORLAVIN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -Wno-unknown-warning-option -DASIO_HAS_CO_AWAIT -DASIO_HAS_STD_COROUTINE" \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address" >/dev/null
cmake --build "$build" --target ai_json_repair_fuzz -j2

status=0
for target in ai_json_repair_fuzz; do
  work=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$work" "$artifacts"
  cp "$here"/core/ai/fuzz_seeds/* "$work"/
  "$build"/core/ai/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts"/ "$work" || status=1
done
exit $status
