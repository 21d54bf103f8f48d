#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring on the current (private) session bus, so
# that the credential store answers in tests. Use inside dbus-run-session.
set -u
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
if command -v gnome-keyring-daemon >/dev/null && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  eval "$(printf 'orlavin-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
fi
"$@"
status=$?
rm -rf "$runtime"
exit $status
