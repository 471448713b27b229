#!/usr/bin/env bash
# The screenshot chords under a window manager that takes Print Screen for itself (openbox,
# set up as Debian's binds it to a screenshot tool): Print Screen reaches the window manager,
# not the reader; Ctrl+Shift+S, which it leaves alone, writes the reader's picture, and the
# window's title then names the picture and both chords. The keys go through XTEST to the
# focused window, as a person's would, not to the window directly.
# Skips (77) when Xvfb, xdotool or openbox is missing or there is no magazine.
#
#   shot_chord_check.sh MARZIPLEX MAGAZINE-FOLDER
set -uo pipefail
reader_bin=$1
magazine=$2

. "$(dirname "$0")/x11_session.sh"
x11_require "$magazine" openbox

start_xvfb 1280x1024

# The window manager's own screenshot binding, as the desktop's would be.
cat >"$work/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="Print"><action name="Execute"><command>touch $work/wm-took-print</command></action></keybind>
  </keyboard>
</openbox_config>
XML
HOME="$work" openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1  # openbox takes its keys

# A copy of the magazine, where the first start writes its index.
mkdir -p "$work/zine" "$work/shots"
cp "$magazine"/ISSUE*.MRZ "$magazine/FONT.DAT" "$magazine"/*.[Pp][Cc][Xx] "$work/zine"/
"$reader_bin" -C "$work/zine" --shots "$work/shots" </dev/null >"$work/stdout" 2>"$work/stderr" &
reader_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Marziplex$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window titled Marziplex appeared"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key space  # past the first-start prompt to the issue list
sleep 1

xdotool key Print
wait_for test -e "$work/wm-took-print" || fail "the window manager did not take Print Screen"
sleep 0.3
[ -z "$(ls "$work/shots")" ] || fail "Print Screen reached the reader past the window manager"

xdotool key ctrl+shift+s
wait_for grep -q 'screenshot written' "$work/stderr" || fail "Ctrl+Shift+S wrote no picture"
shot=$(ls "$work/shots"/*.png 2>/dev/null | head -n 1)
[ -n "$shot" ] || fail "no picture in the shots folder"
title=$(xdotool getwindowname "$window")
[ "$title" = "Marziplex - screenshot $(basename "$shot") written (Print Screen or Ctrl+Shift+S)" ] ||
  fail "the window's title is '$title'"
kill -0 "$reader_pid" 2>/dev/null || fail "the reader ended"
[ -n "${MARZIPLEX_KEEP_SHOT:-}" ] && cp "$shot" "$MARZIPLEX_KEEP_SHOT"
echo "Print Screen went to the window manager; Ctrl+Shift+S wrote $(basename "$shot"); the title said so"
