#!/usr/bin/env bash
# Checks of scripts/: setup installs packages and leaves every process alone, including one
# called prosody (another user's, or a real server), and the format check catches a file that
# differs from .clang-format. Runs where scripts/setup test has already installed everything,
# so no root is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
dummy=""
cleanup() {
  [ -n "$dummy" ] && kill "$dummy" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A process named prosody that setup must not touch.
cp "$(command -v sleep)" "$scratch/prosody"
"$scratch/prosody" 600 &
dummy=$!
for what in test run test; do
  bash "$root/scripts/setup" "$what" >"$scratch/setup.log" 2>&1 || fail "setup $what: $(cat "$scratch/setup.log")"
done
kill -0 "$dummy" 2>/dev/null || fail "setup killed a process named prosody"
[ "$(ps -o comm= -p "$dummy")" = prosody ] || fail "the dummy is not named prosody"

status=0
bash "$root/scripts/setup" everything >/dev/null 2>&1 || status=$?
[ $status = 2 ] || fail "setup with an unknown argument exits $status, not 2"

# The format check, on a copy of the tree with one file broken.
mkdir -p "$scratch/tree/scripts" "$scratch/tree/app"
cp "$root/.clang-format" "$scratch/tree/"
cp "$root/scripts/check-format" "$scratch/tree/scripts/"
printf 'int good()\n{\n    return 0;\n}\n' >"$scratch/tree/app/Good.cpp"
(cd "$scratch/tree" && git init -q && git add -A)
bash "$scratch/tree/scripts/check-format" >"$scratch/format.log" 2>&1 \
  || fail "check-format refused a formatted tree: $(cat "$scratch/format.log")"
printf 'int  bad( ){return 0;}\n' >"$scratch/tree/app/Bad.cpp"
(cd "$scratch/tree" && git add -A)
if bash "$scratch/tree/scripts/check-format" >"$scratch/format.log" 2>&1; then
  fail "check-format passed a file that differs"
fi
grep -q "app/Bad.cpp" "$scratch/format.log" || fail "check-format did not name app/Bad.cpp"
grep -q "app/Good.cpp" "$scratch/format.log" && fail "check-format named a formatted file"

[ $failures = 0 ] && echo "scripts: all checks passed"
exit $((failures > 0))
