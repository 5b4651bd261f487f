#!/usr/bin/env bash
# Runs inside the root the package was installed into: starts the viewer as its desktop entry
# does ("tableview" from PATH) on a private Xvfb, waits for its main window, checks that no
# start-up error appeared, saves a screenshot and closes the window; the viewer must end with
# code 0.
#   run_installed_viewer.sh FOLDER    (FOLDER holds xwin and receives the logs and screenshot)
set -euo pipefail
t=$1
fail() {
    echo "FAILED: $*" >&2
    "$t/xwin" shot "$t/installed-viewer.png" || true
    exit 1
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$t/display" >"$t/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 200); do
    [ -s "$t/display" ] && break
    sleep 0.1
done
[ -s "$t/display" ] || { cat "$t/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n1 "$t/display")
export DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$t/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

tableview >"$t/viewer.log" 2>&1 &
viewer=$!
"$t/xwin" wait Form1 20 >/dev/null || fail "the main window did not appear"
# The start-up error shows while the window opens; a second is ample for the rows to load.
[ "$("$t/xwin" watch Error 1)" = "not mapped" ] || fail "the viewer could not open the database"
"$t/xwin" shot "$t/installed-viewer.png"
"$t/xwin" close Form1
code=0
wait "$viewer" || code=$?
[ "$code" = 0 ] || fail "the viewer ended with code $code"
echo "the installed viewer opened the database and closed with code 0"
