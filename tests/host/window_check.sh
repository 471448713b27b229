#!/usr/bin/env bash
# The reader's SDL window on a private Xvfb, as a person uses it:
#  1. a first start shows its prompt in the window and waits for a key pressed there; then the
#     issue list comes, a key sent to it reaches the program (the frame changes and is
#     presented), the window shows every frame exactly (read back from the X server after
#     presents that drew only what changed), and the close button ends the reader in order
#     with exit status 0;
#  2. a folder without FONT.DAT: the fatal message shows in the window (Print Screen pictures
#     it) and stays until the close button, then the reader exits with the fatal status, 1;
#     a key dismisses it the same way;
#  3. an I/O error met in graphics mode (F12 cannot write the index): the report shows on the
#     text screen in the window until a key, then the reader exits with the error's number;
#  4. a framebuffer (`surface`) window resized, larger then flatter: the picture is resampled
#     to fill it, centred, with only black beside it (no old frame left in the bars);
#  5. on a 1280x720 screen, mode 107 (1280x1024) opens wholly on the screen, and fullscreen
#     shows the picture shrunk by the pixel-art resample within a small error.
# Skips (77) when Xvfb or xdotool is missing or there is no magazine.
#
#   window_check.sh MARZIPLEX X11_CLOSE_WINDOW MAGAZINE-FOLDER X11_WINDOW_SHOWS
set -uo pipefail
reader_bin=$1
close_bin=$2
magazine=$3
shows_bin=$4

. "$(dirname "$0")/x11_session.sh"
x11_require "$magazine"
start_xvfb 1280x1024

# start_reader FOLDER: runs the reader on FOLDER and finds its window.
start_reader() {
  mkdir -p "$work/shots"
  local folder=$1
  shift
  MARZIPLEX_TRACE_PRESENTS=1 "$reader_bin" -C "$folder" --shots "$work/shots" "$@" </dev/null \
    >"$work/stdout" 2>"$work/stderr" &
  reader_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Marziplex$' 2>/dev/null |
    head -n 1)
  [ -n "$window" ] || fail "no window titled Marziplex appeared"
}
# wait_for PATTERN FILE: up to 10 s for a line matching PATTERN (grep -c counts) to reach COUNT.
wait_for_count() {
  for _ in $(seq 200); do
    [ "$(grep -c "$1" "$2" 2>/dev/null)" -ge "$3" ] && return 0
    sleep 0.05
  done
  return 1
}
# end_status: waits up to 10 s for the reader to end and sets status.
end_status() {
  for _ in $(seq 200); do
    kill -0 "$reader_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$reader_pid" 2>/dev/null && fail "the reader did not end: $1"
  wait "$reader_pid"
  status=$?
  reader_pid=""
}
# print_screen: Print Screen pictures the frame as it stands; shot names the picture.
print_screen() {
  rm -rf "$work/shots"
  mkdir -p "$work/shots"
  local before
  before=$(grep -c 'screenshot written' "$work/stderr")
  xdotool key --window "$window" Print
  wait_for_count 'screenshot written' "$work/stderr" $((before + 1)) ||
    fail "Print Screen wrote no picture"
  shot=$(ls "$work/shots"/*.png | head -n 1)
}
# shot_of_text_screen: Print Screen pictures the text screen (640 x 400) and leaves it up.
shot_of_text_screen() {
  print_screen
  [ "$(png_size "$shot")" = "640x400" ] || fail "the picture is $(png_size "$shot"), not the text screen"
  kill -0 "$reader_pid" 2>/dev/null || fail "Print Screen dismissed the text screen"
  "$shows_bin" "$window" "$shot" || fail "the window does not show the text screen"
  # WINDOW_CHECK_SHOTS=FOLDER keeps the pictures, to be looked at.
  if [ -n "${WINDOW_CHECK_SHOTS:-}" ]; then cp "$shot" "$WINDOW_CHECK_SHOTS/$1.png"; fi
}
# window_shows_frame NAME: the window must show the frame as Print Screen pictures it.
window_shows_frame() {
  print_screen
  "$shows_bin" "$window" "$shot" || fail "the window does not show the frame of the $1"
}
# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size() {
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  echo "${w}x${h}"
}

# 1. A first start in the window, the issue list, a key, the close button.
cp -r "$magazine"/. "$work/magazine"
rm -f "$work/magazine/MRZ.IDX"
start_reader "$work/magazine"
sleep 0.5
kill -0 "$reader_pid" 2>/dev/null || fail "the reader did not wait at the first-start prompt"
grep -q 'Press any key to continue' "$work/stdout" || fail "no first-start prompt on stdout"
[ -f "$work/magazine/MRZ.IDX" ] || fail "the first start wrote no MRZ.IDX"
xdotool key --window "$window" space
wait_for_count 'presented' "$work/stderr" 1 || fail "the key at the prompt did not go on"
sleep 1  # the title screen and the issue list are drawn
xdotool key --window "$window" Down
wait_for_count 'presented' "$work/stderr" 2 || fail "the Down key did not change the screen"
window_shows_frame "issue list"
xdotool key --window "$window" Return
sleep 1  # the menu's reveal
window_shows_frame "menu"
"$close_bin" "$window" || fail "could not send the close request"
end_status "after the close request"
[ "$status" -eq 0 ] || fail "exit status $status after the close request"
echo "first-start prompt answered in the window, a key reached the list, the window showed the"
echo "list and a menu exactly, closed with status 0"

# 2. A fatal message in the window, pictured, dismissed by the close button, then by a key.
mkdir -p "$work/nofont"
cp "$work/magazine"/ISSUE*.MRZ "$work/magazine/MRZ.IDX" "$work/nofont"/
for dismissal in close key; do
  rm -rf "$work/shots"
  start_reader "$work/nofont"
  sleep 1
  kill -0 "$reader_pid" 2>/dev/null || fail "the window did not stay open on the fatal message"
  grep -q '^Could not find FONT.DAT$' "$work/stdout" || fail "no fatal message on stdout"
  shot_of_text_screen "fatal-$dismissal"
  if [ "$dismissal" = close ]; then
    "$close_bin" "$window" || fail "could not send the close request"
  else
    # The key's press ends the reader; xdotool's release then finds no window, which is fine.
    xdotool key --window "$window" Escape 2>/dev/null
  fi
  end_status "after the $dismissal on the fatal message"
  [ "$status" -eq 1 ] || fail "exit status $status after the fatal message, not 1"
done
echo "the missing FONT.DAT message stayed in the window until the close button or a key, status 1"

# 3. An I/O error in graphics mode: F12 cannot put the new index in place of a folder.
start_reader "$work/magazine"
sleep 1.5  # the list is up
rm -f "$work/magazine/MRZ.IDX"
mkdir "$work/magazine/MRZ.IDX"
xdotool key --window "$window" F12
wait_for_count 'I/O error' "$work/stderr" 1 || fail "F12 met no I/O error"
sleep 0.5
kill -0 "$reader_pid" 2>/dev/null || fail "the window did not stay open on the I/O error"
shot_of_text_screen io-error
xdotool key --window "$window" space 2>/dev/null
end_status "after a key on the I/O error report"
[ "$status" -ne 0 ] && [ "$status" -ne 1 ] || fail "exit status $status after an I/O error"
echo "the I/O error met in graphics mode stayed on the text screen until a key, status $status"

# 4. A framebuffer window resized: filled by the resample, black beside it, nothing stale.
cp -r "$magazine"/. "$work/again"
start_reader "$work/again" --renderer surface
sleep 0.5
xdotool key --window "$window" space  # the first start's prompt
sleep 1.5  # the list is up
xdotool windowmove --sync "$window" 0 0
for size in "1200 900" "1200 500" "700 900"; do
  xdotool windowsize --sync "$window" $size
  sleep 0.5
  window_shows_frame "issue list in a ${size/ /x} window"
done
"$close_bin" "$window" || fail "could not send the close request"
end_status "after the close request in a resized window"
echo "a resized framebuffer window showed the resampled picture with black bars only"

# 5. Mode 107 on a 1280x720 screen: the whole window on the screen, then fullscreen, on the
#    framebuffer and through SDL's software renderer (the two passes of the GPU's resample).
start_xvfb 1280x720
for path in surface software; do
  rm -rf "$work/again" && cp -r "$magazine"/. "$work/again"
  start_reader "$work/again" '$107' --renderer "$path"
  sleep 0.5
  xdotool key --window "$window" space  # the first start's prompt
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 720 ] ||
    fail "the mode 107 window lies at $X,$Y, ${WIDTH}x$HEIGHT: not wholly on the 1280x720 screen"
  # Xvfb has no window manager to grant fullscreen: the window is made the screen's size,
  # which is what the picture is drawn into in fullscreen.
  xdotool windowmove --sync "$window" 0 0
  xdotool windowsize --sync "$window" 1280 720
  sleep 0.5
  window_shows_frame "title in mode 107, fullscreen on 1280x720 ($path)"
  "$close_bin" "$window" || fail "could not send the close request"
  end_status "after the close request in fullscreen ($path)"
  # Both passes drew without a refusal: a refused SDL call is reported on stderr.
  ! grep -q '^marziplex: SDL_.* failed' "$work/stderr" ||
    fail "SDL refused a call while drawing ($path): $(grep -m1 'SDL_.* failed' "$work/stderr")"
done
echo "mode 107 opened wholly on a 1280x720 screen and filled it by the resample in fullscreen"
