#!/bin/sh
# Load figures for the cloud service with wrk on loopback: one user with 1,000 books and 5,000
# vocabulary entries (200 of them due), then the shelf, the vocabulary summary and the
# due-review query, each for DURATION seconds.
#   cloud/bench/wrk-bench.sh BUILD_DIR            # SQLite
#   cloud/tests/with-postgres.sh cloud/bench/wrk-bench.sh BUILD_DIR postgres
set -eu
build=${1:?usage: wrk-bench.sh BUILD_DIR [postgres]}
backend=${2:-sqlite}
duration=${DURATION:-10}
work=$(mktemp -d /tmp/orlavin-bench-XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
if [ "$backend" = postgres ]; then
  db="--database ${ORLAVIN_TEST_POSTGRES_URL:?run under cloud/tests/with-postgres.sh}"
else
  db=""
fi
# shellcheck disable=SC2086
"$build/orlavin-cloud" --listen "127.0.0.1:$port" --data "$work/data" $db >"$work/service.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM

token=$(python3 - "$port" <<'PY'
import json, sys, time, urllib.request
base = "http://127.0.0.1:%s" % sys.argv[1]
def call(method, path, body=None, token=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method)
    req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(req) as r:
        text = r.read()
        return json.loads(text) if text else None
for _ in range(100):
    try:
        urllib.request.urlopen(base + "/api/v1/books?pageSize=1")
        break
    except Exception:
        time.sleep(0.1)
token = call("POST", "/api/v1/auth/register", {"username": "bench", "email": "bench@example.org", "password": "secret12"})["sessionToken"]
langs = ["en", "de", "fr", "es"]
text = "It was a bright cold day in April, and the clocks were striking thirteen. " * 30
entries = []
for i in range(1000):
    book = call("POST", "/api/v1/users/me/books", {"action": "create", "title": "Book %04d" % i, "author": "Author %d" % (i % 37),
                "language": langs[i % 4], "text": text, "contentHash": "%032x" % i, "toc": []}, token)["book"]["id"]
    if i % 3 == 0:
        call("PUT", "/api/v1/users/me/books", {"action": "saveProgress", "bookId": book, "progress": (i % 100) / 100.0, "rawStart": i, "anchorText": "It was"}, token)
    for j in range(5):
        e = call("POST", "/api/v1/vocabulary", {"bookId": book, "word": "word%d_%d" % (i, j), "baseForm": "base%d" % j, "language": langs[i % 4],
                 "page": j, "meaning": "meaning of word %d" % j, "posCategory": ["noun", "verb", "adjective"][j % 3],
                 "context": "A sentence around word %d in book %d." % (j, i)}, token)["entry"]["id"]
        entries.append(e)
for e in entries[200:]:
    call("POST", "/api/v1/reviews/grades", {"entryId": e, "grade": "know"}, token)
due = call("GET", "/api/v1/reviews/due", None, token)["count"]
sys.stderr.write("seeded 1000 books, %d entries, %d due\n" % (len(entries), due))
print(token)
PY
)

echo "backend: $backend, wrk -t2 -c8 -d${duration}s"
for path in "/api/v1/users/me/books?page=1&pageSize=20&sort=recent" \
            "/api/v1/vocabulary/summary?page=1&pageSize=6&time=all" \
            "/api/v1/vocabulary/summary" \
            "/api/v1/reviews/due"; do
  out=$(wrk -t2 -c8 -d"${duration}s" --latency -H "Authorization: Bearer $token" "http://127.0.0.1:$port$path")
  rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  errors=$(echo "$out" | awk '/Non-2xx/ {print $NF}')
  echo "$path  req/s=$rps  p99=$p99${errors:+  non-2xx=$errors}"
done
