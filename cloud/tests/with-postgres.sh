#!/bin/sh
# Runs a command with a throw-away PostgreSQL cluster on loopback:
#   cloud/tests/with-postgres.sh <command…>
# The cluster is created in a temporary directory from Debian's postgresql package, listens on
# 127.0.0.1 on a free port, and is removed afterwards. The command finds its address in
# ORLAVIN_TEST_POSTGRES_URL. The server refuses to run as root, so as root it runs as the
# `postgres` user. The command's exit status is the script's.
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 <command…>" >&2
  exit 2
fi

PGBIN=${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
  echo "with-postgres: PostgreSQL server binaries not found (install the postgresql package)" >&2
  exit 1
fi

if [ "$(id -u)" = 0 ]; then
  as_pg() { runuser -u postgres -- "$@"; }
  owner=postgres
else
  as_pg() { "$@"; }
  owner=$(id -un)
fi

workdir=$(mktemp -d /tmp/orlavin-pg-XXXXXX)
chown "$owner" "$workdir"
chmod 700 "$workdir"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')

cleanup() {
  as_pg "$PGBIN/pg_ctl" -D "$workdir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

as_pg "$PGBIN/initdb" -D "$workdir/data" -U orlavin --auth=trust -E UTF8 --locale=C.UTF-8 >"$workdir/initdb.log" 2>&1 || {
  cat "$workdir/initdb.log" >&2
  exit 1
}
as_pg "$PGBIN/pg_ctl" -D "$workdir/data" -l "$workdir/server.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $port -k $workdir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
  start >/dev/null || {
  cat "$workdir/server.log" >&2
  exit 1
}
as_pg "$PGBIN/createdb" -h 127.0.0.1 -p "$port" -U orlavin orlavin_test

export ORLAVIN_TEST_POSTGRES_URL="postgresql://orlavin@127.0.0.1:$port/orlavin_test"
status=0
"$@" || status=$?
exit $status
