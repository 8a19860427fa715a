#!/usr/bin/env bash
# Checks of scripts/: setup installs packages and leaves every process alone, including one
# called prosody (another user's, or a real server), and removes no package; scripts/run builds
# the app the fast way scripts/test builds; the format check catches a file that differs from
# .clang-format. Runs where scripts/setup test has already installed everything,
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

# Setup never removes a package. A fake apt-get records how it is called and plays a machine
# where cyrus-imapd is installed: installing dovecot-imapd would remove it. A fake dpkg-query
# says which packages are missing; a fake sudo runs its command (for a run without root).
fake="$scratch/fake-bin"
mkdir -p "$fake"
cat >"$fake/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_APT_LOG"
[ "$1" = update ] && exit 0
simulate=0; no_remove=0; conflict=0
for a in "$@"; do
  case "$a" in
    -s|--simulate) simulate=1 ;;
    --no-remove) no_remove=1 ;;
    "$FAKE_APT_CONFLICT") conflict=1 ;;
  esac
done
if [ $conflict = 1 ]; then
  if [ $simulate = 1 ]; then
    echo "Remv cyrus-imapd [3.6.1-4]"
    echo "Inst $FAKE_APT_CONFLICT (1:2.3.19.1+dfsg1-2.1 Debian:12/stable [amd64])"
  elif [ $no_remove = 1 ]; then
    echo "E: Packages need to be removed but remove is disabled." >&2
    exit 100
  else
    echo "REMOVED cyrus-imapd" >>"$FAKE_APT_LOG"
  fi
fi
exit 0
FAKE
cat >"$fake/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo "dpkg-query $*" >>"$FAKE_DPKG_LOG"
status=0
for p in "$@"; do
  case "$p" in -*) continue ;; esac
  missing=0
  for m in $FAKE_MISSING; do [ "$p" = "$m" ] && missing=1; done
  if [ $missing = 1 ]; then
    echo "dpkg-query: no packages found matching $p" >&2; status=1
  else
    printf '%s\tinstall ok installed\n' "$p"
  fi
done
exit $status
FAKE
printf '#!/usr/bin/env bash
exec "$@"
' >"$fake/sudo"
chmod +x "$fake/apt-get" "$fake/dpkg-query" "$fake/sudo"
export FAKE_APT_LOG="$scratch/apt.log"
export FAKE_DPKG_LOG="$scratch/dpkg.log"

: >"$FAKE_APT_LOG"
status=0
PATH="$fake:$PATH" FAKE_MISSING="dovecot-imapd libsdl2-dev" FAKE_APT_CONFLICT=dovecot-imapd \
  bash "$root/scripts/setup" run >"$scratch/setup.out" 2>"$scratch/setup.err" || status=$?
[ $status = 1 ] || fail "setup with a conflicting package installed exits $status, not 1"
grep -q REMOVED "$FAKE_APT_LOG" && fail "setup had apt remove cyrus-imapd"
grep -q "dovecot-imapd conflicts with the installed cyrus-imapd" "$scratch/setup.err" \
  || fail "setup did not name the conflict: $(cat "$scratch/setup.err")"
grep -q "apt-get remove cyrus-imapd" "$scratch/setup.err" \
  || fail "setup did not say what the user can do: $(cat "$scratch/setup.err")"
if grep "^apt-get install" "$FAKE_APT_LOG" | grep -v -e " -s " | grep -q .; then
  fail "setup installed despite the conflict: $(cat "$FAKE_APT_LOG")"
fi

# Without a conflict it installs what is missing, with --no-remove.
: >"$FAKE_APT_LOG"
PATH="$fake:$PATH" FAKE_MISSING="libsdl2-dev" FAKE_APT_CONFLICT=none \
  bash "$root/scripts/setup" run >/dev/null 2>"$scratch/setup.err" \
  || fail "setup without a conflict failed: $(cat "$scratch/setup.err")"
grep "^apt-get install" "$FAKE_APT_LOG" | grep -v " -s " | grep -q -- "--no-remove.*libsdl2-dev" \
  || fail "setup did not install with --no-remove: $(cat "$FAKE_APT_LOG")"
if grep "^apt-get install" "$FAKE_APT_LOG" | grep -v " -s " | grep -q -- " cmake"; then
  fail "setup installed a package that is there: $(cat "$FAKE_APT_LOG")"
fi

# Everything there: setup asks the package database once for the whole list (each query reads
# all of it) and installs nothing.
: >"$FAKE_APT_LOG"
: >"$FAKE_DPKG_LOG"
PATH="$fake:$PATH" FAKE_MISSING="" bash "$root/scripts/setup" test >/dev/null 2>"$scratch/setup.err" \
  || fail "setup with everything there failed: $(cat "$scratch/setup.err")"
[ "$(wc -l <"$FAKE_DPKG_LOG")" = 1 ] \
  || fail "setup queried dpkg $(wc -l <"$FAKE_DPKG_LOG") times, not once"
grep -q "libgtest-dev" "$FAKE_DPKG_LOG" || fail "setup test did not ask for libgtest-dev"
[ -s "$FAKE_APT_LOG" ] && fail "setup ran apt-get with everything there: $(cat "$FAKE_APT_LOG")"

# scripts/run builds the app as scripts/test builds (unity batches, lld where installed), at -O2.
# A fake cmake records the configure call and stops the script at the build.
cat >"$fake/cmake" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = --build ] && exit 3
echo "$*" >>"$FAKE_CMAKE_LOG"
FAKE
chmod +x "$fake/cmake"
export FAKE_CMAKE_LOG="$scratch/cmake.log"
: >"$FAKE_CMAKE_LOG"
status=0
PATH="$fake:$PATH" FAKE_MISSING="" bash "$root/scripts/run" --headless >/dev/null 2>&1 || status=$?
[ $status = 3 ] || fail "scripts/run did not stop at the fake build (exit $status)"
configure=$(cat "$FAKE_CMAKE_LOG")
for option in "-B build-run" -DORBALT_UNITY=ON -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DORBALT_BUILD_TESTS=OFF; do
  case "$configure" in *"$option"*) ;; *) fail "scripts/run configures without $option: $configure" ;; esac
done
if command -v ld.lld >/dev/null 2>&1; then
  case "$configure" in *-fuse-ld=lld*) ;; *) fail "scripts/run links without lld: $configure" ;; esac
fi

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

# The include check, on a small tree: an include down the layers passes, one back up a layer
# (shared views reaching the signed-in state, the service layer reaching a screen, the chat's
# model reaching a bubble or the toolkit) or a side door into the IM library fails, naming the
# file.
inc="$scratch/includes"
mkdir -p "$inc/scripts" "$inc/app/common" "$inc/app/account" "$inc/app/service" "$inc/app/UI/account" \
  "$inc/app/shell" "$inc/app/EIM_XMPP" "$inc/app/UI/chat/model" "$inc/app/UI/conversations/engine"
cp "$root/scripts/check-includes" "$inc/scripts/"
touch "$inc/app/EIM_XMPP/NRIMCommon.h" "$inc/app/common/Alert.h" "$inc/app/account/JTProfile.h" \
  "$inc/app/UI/account/JTLoginVC.h" "$inc/app/UI/chat/JTChatMessageTextCell.h" \
  "$inc/app/UI/chat/model/JTChatModel.h" "$inc/app/UI/conversations/engine/JTOpenChat.h"
printf '#include "app/common/Alert.h"\n' >"$inc/app/account/JTProfile.cpp"
mkdir -p "$inc/app/storage" "$inc/platform/ui" "$inc/platform/foundation"
printf '#include <sqlite3.h>\n' >"$inc/app/storage/JTStore.cpp"
printf '#include <cairo.h>\n#include <pango/pangocairo.h>\n' >"$inc/platform/ui/Canvas.cpp"
printf '#include "app/account/JTProfile.h"\n#include "app/common/Alert.h"\n' >"$inc/app/UI/account/JTLoginVC.cpp"
printf '#include "app/UI/account/JTLoginVC.h"\n' >"$inc/app/shell/AppRouter.cpp"
printf '#include "app/UI/conversations/engine/JTOpenChat.h"\n#include "app/account/JTProfile.h"\n' \
  >"$inc/app/UI/chat/model/JTChatModel.cpp"
printf '#include "app/UI/chat/model/JTChatModel.h"\n#include "app/UI/chat/JTChatMessageTextCell.h"\n' \
  >"$inc/app/UI/chat/JTChatVC.cpp"
(cd "$inc" && git init -q && git add -A)
bash "$inc/scripts/check-includes" >"$scratch/includes.log" 2>&1 \
  || fail "check-includes refused includes down the layers: $(cat "$scratch/includes.log")"
for planted in "app/common/JTButton.cpp:app/account/JTProfile.h" \
    "app/service/JTPlatformManager.cpp:app/UI/account/JTLoginVC.h" \
    "app/account/JTUserInfoManager.cpp:app/service/JTPlatformManager.h" \
    "app/shell/AppDelegate.cpp:app/EIM_XMPP/NRIMCommon.h" \
    "app/UI/chat/model/JTChatRulesRows.cpp:app/UI/chat/JTChatMessageTextCell.h" \
    "app/UI/chat/model/JTChatRules.cpp:platform/ui/Label.h" \
    "app/common/JTCache.cpp:<sqlite3.h>" "platform/foundation/Draw.cpp:<cairo.h>"; do
  file=${planted%%:*}; target=${planted#*:}
  case "$target" in
    "<"*) printf '#include %s\n' "$target" >"$inc/$file" ;;
    *) printf '#include "%s"\n' "$target" >"$inc/$file" ;;
  esac
  (cd "$inc" && git add -A)
  if bash "$inc/scripts/check-includes" >"$scratch/includes.log" 2>&1; then
    fail "check-includes passed $file including $target"
  fi
  grep -q "$file" "$scratch/includes.log" || fail "check-includes did not name $file: $(cat "$scratch/includes.log")"
  rm "$inc/$file"
  (cd "$inc" && git add -A)
done

# The notice rule of the same check: an account-life notice posted by its constant passes, the
# same notice posted by its text fails, naming the file; a comment may quote the text.
printf 'inline constexpr const char* kJTTokenExpiredNotification = "VUDArorerOvuvoviRid";\n' \
  >"$inc/app/account/JTAccountNotifications.h"
printf '// Posts "VUDArorerOvuvoviRid".\nvoid out() { post(kJTTokenExpiredNotification); }\n' \
  >"$inc/app/shell/SettingViewController.cpp"
(cd "$inc" && git add -A)
bash "$inc/scripts/check-includes" >"$scratch/includes.log" 2>&1 \
  || fail "check-includes refused a notice posted by its constant: $(cat "$scratch/includes.log")"
printf 'void out() { post("VUDArorerOvuvoviRid"); }\n' >"$inc/app/shell/SettingViewController.cpp"
(cd "$inc" && git add -A)
if bash "$inc/scripts/check-includes" >"$scratch/includes.log" 2>&1; then
  fail "check-includes passed a notice posted by its text"
fi
grep -q "app/shell/SettingViewController.cpp" "$scratch/includes.log" \
  || fail "check-includes did not name the file posting by text: $(cat "$scratch/includes.log")"

[ $failures = 0 ] && echo "scripts: all checks passed"
exit $((failures > 0))
