#!/usr/bin/env bash
# Runs a test program on a private session bus (dbus-run-session) whose systemd user manager is
# the tests' stand-in (tests/support/StandInUserManager.cpp), started first and ready (it owns
# its name) before the program runs: the media player's helpers are then put in scopes whose
# memory the kernel bounds, in real cgroups. Exits 77 (ctest's skip) when the bus tools are not
# installed or no cgroup can be written here, saying why.
#   with-user-manager.sh STAND_IN PROGRAM [ARGS...]
set -euo pipefail

if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "SKIPPED: dbus-run-session is not installed (scripts/setup test installs it)"
  exit 77
fi
stand_in=$1
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orbalt-user-manager-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
export XDG_RUNTIME_DIR="$scratch"
unset DBUS_SESSION_BUS_ADDRESS

status=0
# The stand-in says "ready" once it owns its name; it ends with the bus, after the program.
# shellcheck disable=SC2016
dbus-run-session -- bash -c '
  stand_in=$1
  shift
  exec {said}< <(exec "$stand_in")
  line=
  read -r line <&"$said" || true
  case $line in
    ready*) ;;
    *) echo "SKIPPED: the stand-in user manager is ${line:-not running}"; exit 77 ;;
  esac
  exec {said}<&-
  exec "$@"' user-manager "$stand_in" "$@" || status=$?
exit "$status"
