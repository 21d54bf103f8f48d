#!/bin/sh
# A writer's latency while the service is flooded with sign-ins: CLIENTS threads sign in (with
# the right password, so every attempt runs argon2id) for DURATION seconds while one writer
# saves a reading position in a loop. Prints the writer's p50/p99 and the sign-ins served.
#   cloud/bench/login-flood.sh BUILD_DIR              # SQLite
#   cloud/tests/with-postgres.sh cloud/bench/login-flood.sh BUILD_DIR postgres
# ORLAVIN_CLOUD=/path/to/orlavin-cloud measures another build (an older one, say).
set -eu
build=${1:?usage: login-flood.sh BUILD_DIR [postgres]}
backend=${2:-sqlite}
exe=${ORLAVIN_CLOUD:-$build/orlavin-cloud}
duration=${DURATION:-20}
clients=${CLIENTS:-8}
work=$(mktemp -d /tmp/orlavin-flood-XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
if [ "$backend" = postgres ]; then
  db="--database ${ORLAVIN_TEST_POSTGRES_URL:?run under cloud/tests/with-postgres.sh}"
else
  db=""
fi
# The flood must reach the password check: sign-in and registration limits off where the
# build has them.
limits=""
if "$exe" --help | grep -q -- --rate-limit; then
  limits="--rate-limit signin=0 --rate-limit register=0"
fi
# shellcheck disable=SC2086
"$exe" --listen "127.0.0.1:$port" --data "$work/data" $db $limits >"$work/service.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM

python3 - "$port" "$duration" "$clients" <<'PY'
import json, sys, threading, time, urllib.request, urllib.error
base = "http://127.0.0.1:%s" % sys.argv[1]
duration = float(sys.argv[2])
clients = int(sys.argv[3])

def call(method, path, body=None, token=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method)
    req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(req, timeout=120) as r:
        text = r.read()
        return json.loads(text) if text else None

for _ in range(100):
    try:
        urllib.request.urlopen(base + "/api/v1/books?pageSize=1")
        break
    except Exception:
        time.sleep(0.1)

# One account per flooding client: the flood is many people signing in, not one identity
# (which the failure slow-down would answer with 429 before any hashing).
for i in range(clients):
    call("POST", "/api/v1/auth/register", {"username": "flooded%d" % i, "email": "flooded%d@example.org" % i, "password": "secret12"})
writer = call("POST", "/api/v1/auth/register", {"username": "writer", "email": "writer@example.org", "password": "secret12"})["sessionToken"]
book = call("POST", "/api/v1/users/me/books", {"action": "create", "title": "Book", "text": "Some text. " * 100}, writer)["book"]["id"]

stop = time.monotonic() + duration
logins = [0] * clients
failures = [0] * clients

def flood(i):
    while time.monotonic() < stop:
        try:
            call("POST", "/api/v1/auth/login", {"email": "flooded%d" % i, "password": "secret12"})
            logins[i] += 1
        except urllib.error.URLError:
            failures[i] += 1

def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]

threads = [threading.Thread(target=flood, args=(i,)) for i in range(clients)]
for t in threads:
    t.start()
time.sleep(1)  # let the flood build up
latencies = []
writeErrors = {}
n = 0
while time.monotonic() < stop:
    started = time.monotonic()
    try:
        call("PUT", "/api/v1/users/me/books", {"action": "saveProgress", "bookId": book, "progress": (n % 100) / 100.0, "rawStart": n}, writer)
    except urllib.error.HTTPError as e:
        writeErrors[e.code] = writeErrors.get(e.code, 0) + 1
    latencies.append((time.monotonic() - started) * 1000.0)
    n += 1
for t in threads:
    t.join()
print("flood: %d clients x %.0f s, %d sign-ins served, %d failed" % (clients, duration, sum(logins), sum(failures)))
print("writer: %d saves, p50=%.1f ms p99=%.1f ms max=%.1f ms%s" % (
    len(latencies), quantile(latencies, 0.5), quantile(latencies, 0.99), max(latencies),
    "".join(", %d answered %d" % (count, code) for code, count in sorted(writeErrors.items()))))
PY
