#!/usr/bin/env bash
# Whole-book layout, side by side: Orlavin's measuring probe (`orlavin-tool paginate`, never-
# opened book: cleaning, paragraphs, chapter marks and pages) against a browser engine laying
# out the same paragraphs in CSS columns — headless Chromium from Debian (`scripts/setup --dev`),
# a page of <p> elements in a 600 × 800 column box, the same font files (the interface's
# @fontsource subsets) at the same size and line height, timed from navigation start until the
# column count is known (fonts loaded, layout forced). Both run alternately, best and median of
# each are printed. Usage: bench/columns-vs-browser.sh [book.txt] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
book=${1:-../shared/corpus/en-moby-dick-gutenberg.txt}
runs=${2:-5}
tool=build/orlavin-tool
fonts=ui/node_modules/@fontsource-variable/eb-garamond
browser=$(command -v chromium || command -v chromium-browser || true)
[ -x "$tool" ] || { echo "build orlavin-tool first (cmake --build build --target orlavin-tool)"; exit 1; }
[ -n "$browser" ] || { echo "install chromium (scripts/setup --dev)"; exit 1; }
[ -f "$fonts/index.css" ] || { echo "run npm ci in ui/ first"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The book's paragraphs as Orlavin cuts them (two or more line ends), white space collapsed.
python3 - "$book" "$PWD/$fonts" "$work/book.html" <<'EOF'
import html, re, sys
book, fonts, out = sys.argv[1:]
text = open(book, encoding="utf-8-sig").read()
paragraphs = [re.sub(r"\s+", " ", p).strip() for p in re.split(r"(?:\r?\n){2,}", text)]
body = "\n".join("<p>%s</p>" % html.escape(p) for p in paragraphs if p)
open(out, "w", encoding="utf-8").write("""<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<link rel="stylesheet" href="file://%s/index.css">
<style>
  body { margin: 0; }
  #book { width: 600px; height: 800px; column-width: 600px; column-gap: 0; column-fill: auto; overflow: hidden;
          font: 18px/1.8 "EB Garamond Variable", serif; text-indent: 2em; hyphens: auto; }
  #book p { margin: 0 0 24px; }
</style>
<script>
  addEventListener("load", () => {
    const columns = Math.round(document.getElementById("book").scrollWidth / 600);
    const ms = performance.now();
    document.getElementById("result").textContent =
      JSON.stringify({ columns, ms: Math.round(ms), fonts: document.fonts.status });
  });
</script>
</head><body><pre id="result"></pre><div id="book">%s</div></body></html>
""" % (fonts, body))
EOF

browser_run() {
  "$browser" --headless --no-sandbox --disable-gpu --disable-extensions --no-first-run \
    --user-data-dir="$work/profile" --allow-file-access-from-files --dump-dom "file://$work/book.html" 2>/dev/null |
    sed -n 's/.*<pre id="result">\([^<]*\)<\/pre>.*/\1/p' | sed 's/&quot;/"/g'
}
orlavin_run() {
  "$tool" paginate "$book" --font-size 18 --width 600 --height 800 |
    python3 -c 'import json,sys; d=json.load(sys.stdin); print(json.dumps({"pages": d["pages"], "ms": d["totalMs"], "firstPageMs": d["firstPageMs"]}))'
}

browser_run >/dev/null  # a first start fills the disk cache and creates the profile
: >"$work/b"; : >"$work/o"
for _ in $(seq 1 "$runs"); do
  browser_run | tee -a "$work/b" | sed 's/^/chromium  /'
  orlavin_run | tee -a "$work/o" | sed 's/^/orlavin   /'
done
python3 - "$work/b" "$work/o" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'EOF'
import json, statistics, sys
b = [json.loads(l)["ms"] for l in open(sys.argv[1]) if l.strip()]
o = [json.loads(l)["ms"] for l in open(sys.argv[2]) if l.strip()]
print("load average %s" % sys.argv[3])
print("chromium  columns known: best %d ms, median %d ms" % (min(b), statistics.median(b)))
print("orlavin   whole book:     best %d ms, median %d ms" % (min(o), statistics.median(o)))
print("ratio (best/best): %.1fx, (median/median): %.1fx" % (min(b) / min(o), statistics.median(b) / statistics.median(o)))
EOF
