# Sourced by the window checks: the tools they need, a scratch folder cleaned up at exit (with
# whatever reader, window manager and X server they started), the reader's output shown on a
# failure, a wait, and a private Xvfb with the leak suppression SDL needs.
#
#   . x11_session.sh; x11_require MAGAZINE-FOLDER [TOOL...]; start_xvfb 1280x1024

# Skips (77) unless Xvfb, xdotool and the tools named are installed and MAGAZINE holds a font.
x11_require() {
  local magazine=$1 tool
  shift
  for tool in Xvfb xdotool "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  [ -f "$magazine/FONT.DAT" ] || { echo "skipped: no magazine in $magazine"; exit 77; }
}

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
reader_pid=""
cleanup() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# SDL's D-Bus connection keeps a buffer until exit, which is no fault of the reader.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The reader's stderr as a failure shows it; a check may leave out its own tracing lines.
shown_stderr() { cat "$work/stderr" 2>/dev/null; }
fail() {
  echo "FAILED: $*"
  if [ -e "$work/stdout" ]; then
    echo "--- reader's stdout:"
    cat "$work/stdout"
  fi
  echo "--- reader's stderr:"
  shown_stderr
  exit 1
}

wait_for() {  # wait_for COMMAND...: up to 10 s for it to succeed
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# start_xvfb SIZE: a private X server of that screen size (replacing one started before); Xvfb
# picks a free display and tells its number on the descriptor given.
start_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for test -s "$work/display" || { echo "skipped: Xvfb did not start"; exit 77; }
  export DISPLAY=":$(head -n 1 "$work/display")"
}
