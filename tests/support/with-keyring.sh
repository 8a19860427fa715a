#!/usr/bin/env bash
# Runs a test program against a real Secret Service that is nobody's: a private session bus
# (dbus-run-session) with a GNOME keyring daemon in a throw-away home, its login keyring made
# and unlocked with a password given on stdin. No display is passed on: the daemon shows its
# unlock prompts through the prompter named below, which a test that answers prompts serves
# (tests/support/KeyringPrompter.h); while nobody serves it, an unlock prompt fails at once
# instead of waiting for a person. Exits 77 (ctest's skip) when the daemon or
# the bus tools are not installed (scripts/setup test installs them).
#   with-keyring.sh PROGRAM [ARGS...]
set -euo pipefail

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/setup test installs it)"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orbalt-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/run"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_RUNTIME_DIR="$scratch/run"
# The tests unlock the keyring again with it after locking it.
export ORBALT_TEST_KEYRING_PASSWORD="throw-away-$$"
# gnome-keyring's own hook for a prompter other than the desktop's.
export GNOME_KEYRING_TEST_PROMPTER=org.orbalt.test.Prompter
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DBUS_SESSION_BUS_ADDRESS

status=0
# shellcheck disable=SC2016
dbus-run-session -- bash -c '
  printf %s "$ORBALT_TEST_KEYRING_PASSWORD" \
    | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  exec "$@"' keyring "$@" || status=$?
exit "$status"
