#!/usr/bin/env bash
# The reader's SDL window on a private Xvfb: the window opens, a key sent to it reaches the
# program (the frame changes and is presented), and the close button ends the reader in order
# with exit status 0. Skips (77) when Xvfb or xdotool is missing or there is no magazine.
#
#   window_check.sh MARZIPLEX X11_CLOSE_WINDOW MAGAZINE-FOLDER
set -uo pipefail
reader_bin=$1
close_bin=$2
magazine=$3

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$magazine/FONT.DAT" ] || { echo "skipped: no magazine in $magazine"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
reader_pid=""
cleanup() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- reader's stderr:"
  cat "$work/stderr" 2>/dev/null
  exit 1
}
cp -r "$magazine"/. "$work/magazine"

# Xvfb picks a free display and tells its number on the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "skipped: Xvfb did not start"; exit 77; }
export DISPLAY=":$(head -n 1 "$work/display")"

# SDL's D-Bus connection keeps a buffer until exit, which is no fault of the reader.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
MARZIPLEX_TRACE_PRESENTS=1 "$reader_bin" -C "$work/magazine" </dev/null >"$work/stdout" \
  2>"$work/stderr" &
reader_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Marziplex$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window titled Marziplex appeared"
sleep 1  # the title screen and the issue list are drawn

xdotool key --window "$window" Down
for _ in $(seq 100); do
  grep -q 'presented' "$work/stderr" && break
  sleep 0.05
done
grep -q 'presented' "$work/stderr" || fail "the Down key did not change the screen"

"$close_bin" "$window" || fail "could not send the close request"
for _ in $(seq 200); do
  kill -0 "$reader_pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$reader_pid" 2>/dev/null && fail "the reader did not end after the close request"
wait "$reader_pid"
status=$?
reader_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after the close request"
echo "window opened, the key reached the program, the close button ended it with status 0"
