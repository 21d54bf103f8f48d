#!/bin/sh
# Fuzzes what reads outside input with libFuzzer for a bounded time each: the book parsers
# (txt, html, epub, pdf), the text pipeline (text_segmenter, text_toc), the repairer of AI
# replies (ai_json_repair) and the offline dictionaries' file readers (dict_index,
# dictzip_header). Not part of the normal test run. Needs clang and libclang-rt-dev
# (scripts/setup --dev).
#
#   fuzz/run_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]
#   TARGETS="epub ai_json_repair" fuzz/run_fuzz.sh 300      # only some of them
#
# Each target starts from its seeds; inputs that crash or hang are written to
# BUILD_DIR/fuzz-artifacts/<target>/. Keep a crashing input as a regression test: add it to
# the target's seed folder (below) and to the target's SEEDS in its folder's CMakeLists.txt.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build-fuzz}
corpus=$here/../shared/corpus
targets=${TARGETS:-txt html epub pdf text_segmenter text_toc ai_json_repair dict_index dictzip_header}

# Asio 1.24 does not see clang 14's C++20 coroutines by itself.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DORLAVIN_FUZZ=ON -DORLAVIN_BUILD_HOST=OFF \
  -DORLAVIN_BUILD_UI=OFF -DORLAVIN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -Wno-unknown-warning-option -DASIO_HAS_CO_AWAIT=1 -DASIO_HAS_STD_COROUTINE=1" \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address" >/dev/null
cmake --build "$build" --target $(for t in $targets; do printf '%s_fuzz ' "$t"; done) -j2

status=0
for target in $targets; do
  work=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$work" "$artifacts"
  # Where the target lives, its seeds, and the largest input worth trying.
  case $target in
    txt | html | pdf) folder=core/formats max_len=262144 seeds="$here/fuzz/seeds/$target/*" ;;
    epub) folder=core/formats max_len=262144 seeds="$corpus/minimal-valid-epub2.epub $corpus/broken-*.epub $here/fuzz/seeds/epub/*" ;;
    text_segmenter | text_toc) folder=core/text max_len=4096 seeds="$here/fuzz/seeds/text/*" ;;
    ai_json_repair) folder=core/ai max_len=4096 seeds="$here/core/ai/fuzz_seeds/*" ;;
    dict_index) folder=core/dict max_len=4096 seeds="$here/core/dict/testdata/*.index" ;;
    dictzip_header) folder=core/dict max_len=8192 seeds="$here/core/dict/testdata/*.dz" ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
  # shellcheck disable=SC2086  # the seed patterns are meant to expand
  cp $seeds "$work"/
  echo "== ${target}_fuzz for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 "$build/$folder/${target}_fuzz" "$work" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len="$max_len" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$build/${target}_fuzz.log" || status=1
  tail -n 12 "$build/${target}_fuzz.log"
done
exit $status
