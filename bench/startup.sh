#!/usr/bin/env bash
# Start-up figures of the desktop app under Xvfb: time from process start to the interface's
# first paint (cold: fresh data directories and, when permitted, a dropped page cache; warm:
# the same directories again), resident memory of the process tree once painted, and the
# executable's size.   Usage: bench/startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
app=build/orlavin
[ -x "$app" ] || { echo "build the app first"; exit 1; }

measure() { # home → prints "ms rss_kib"
  local home=$1 log=$home/out.log
  export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache
  local start=$(date +%s%N)
  NO_AT_BRIDGE=1 $app >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 300); do
    grep -q '\[startup\] first paint' "$log" 2>/dev/null && break
    sleep 0.02
  done
  local end=$(date +%s%N)
  sleep 0.5
  local rss=0
  local tree="$pid" frontier="$pid" next
  while [ -n "$frontier" ]; do
    next=""
    for q in $frontier; do next="$next $(pgrep -P $q || true)"; done
    frontier=$(echo $next); tree="$tree $frontier"
  done
  for p in $tree; do
    r=$(awk '/VmRSS/{print $2}' /proc/$p/status 2>/dev/null || echo 0); rss=$((rss + ${r:-0}))
  done
  kill $pid; wait $pid 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $rss"
}

export -f measure
xvfb-run -a -s "-screen 0 1920x1200x24" bash -c "
  app=$app
  $(declare -f measure)
  for i in \$(seq 1 $runs); do
    home=\$(mktemp -d)
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    read cold rss < <(measure \$home)
    read warm rss2 < <(measure \$home)
    echo \"run \$i: cold \${cold} ms, warm \${warm} ms, process tree RSS \$((rss2 / 1024)) MiB\"
    rm -rf \$home
  done
"
echo "executable: $(stat -c %s $app) bytes ($(du -h $app | cut -f1))"
