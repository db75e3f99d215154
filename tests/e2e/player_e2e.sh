#!/usr/bin/env bash
# End-to-end test of the player under a virtual X server with a window
# manager: a player carrying the sample publication opens maximized with the
# publication's title, shows the start page that index.html names (each
# sample page has its own solid colour), takes keys, unpacks into the working
# folder and removes it on close and on the movie's fscommand("quit"); a
# player without a publication says "Fail to play!" and ends.
#
# Usage: player_e2e.sh QUARLEN_BINARY WORK_DIR
# Exit 0 on success, 1 on a failed check, 77 when Xvfb or the desktop tools
# are missing. Screenshots stay in WORK_DIR.
set -uo pipefail

player_image=${1:?usage: player_e2e.sh QUARLEN_BINARY WORK_DIR}
work=${2:?usage: player_e2e.sh QUARLEN_BINARY WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
sample_script=$here/../../sample/make_sample.py

for tool in Xvfb openbox xdotool xwininfo xprop wmctrl import convert python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# The sample publication: page 2 is the start page its index.html names.
title="Quarlen Sample"
start_colour="#00FF00"   # page 2, green
next_colour="#0000FF"    # page 3, blue: one press of the right arrow
timeout_seconds=60       # WebKit and Ruffle start slowly on a busy machine

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$work" && mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd)
# A private runtime folder: the player unpacks into $XDG_RUNTIME_DIR/offline3.
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -m 700 "$XDG_RUNTIME_DIR"
working_folder=$XDG_RUNTIME_DIR/offline3

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# A display nobody uses.
display=
for n in $(seq 90 150); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "SKIP: no free X display"; exit 77; }
export DISPLAY=$display
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null
xprop -root >/dev/null 2>&1 || { echo "SKIP: Xvfb did not start"; exit 77; }
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

python3 "$sample_script" "$work/publication" || exit 1
# player = program image + ZIP of the publication + the image's length as
# ten decimal digits: quarlen-pack's work where it is built beside quarlen.
pack=$(dirname "$player_image")/quarlen-pack
if [ -x "$pack" ]; then
  "$pack" --player "$player_image" -o "$work/player" "$work/publication" >"$work/pack.log" 2>&1 ||
    { echo "FAIL: quarlen-pack"; cat "$work/pack.log"; exit 1; }
else
  (cd "$work/publication" && python3 -m zipfile -c ../publication.zip main.swf index.html) || exit 1
  cat "$player_image" "$work/publication.zip" >"$work/player"
  printf '%010d' "$(stat -c %s "$player_image")" >>"$work/player"
fi
chmod +x "$work/player"
cp "$player_image" "$work/bare-player"

# Waits for a window whose whole name is $1; prints its id.
wait_window() {
  local id deadline=$((SECONDS + timeout_seconds))
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.25
  done
  return 1
}

# The colour (#RRGGBB) of the screen at x y in a new screenshot $3.
pixel_at() {
  import -window root "$3" 2>/dev/null
  convert "$3" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1
}

# Waits until the screen at x y has colour $3; the last screenshot is $4.
wait_colour() {
  local seen deadline=$((SECONDS + timeout_seconds))
  while [ $SECONDS -lt $deadline ]; do
    seen=$(pixel_at "$1" "$2" "$4")
    [ "$seen" = "$3" ] && return 0
    sleep 0.5
  done
  echo "  (last colour seen: $seen)"
  return 1
}

wait_exit() {
  for _ in $(seq 40); do kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }; sleep 0.25; done
  return 124
}

geometry() {  # prints: x y width height of window $1's client area
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# --- a player with the sample publication
"$work/player" >"$work/player.log" 2>&1 &
player=$!
pids+=($player)
if window=$(wait_window "Quarlen - $title"); then
  pass "window \"Quarlen - $title\" appeared"
else
  fail "no window \"Quarlen - $title\" within ${timeout_seconds}s"; exit 1
fi

read -r wx wy ww wh < <(geometry "$window")
read -r _ _ area_w area_h < <(xprop -root _NET_WORKAREA | tr -d ',' | awk '{print $3, $4, $5, $6}')
state=$(xprop -id "$window" _NET_WM_STATE)
# The window manager's title bar takes its share of the work area's height.
if [[ $state == *MAXIMIZED_VERT* && $state == *MAXIMIZED_HORZ* ]] && [ "$ww" -eq "$area_w" ] &&
  [ "$wh" -le "$area_h" ] && [ "$wh" -ge $((area_h - 60)) ]; then
  pass "maximized: ${ww}x${wh} in a work area of ${area_w}x${area_h}"
else
  fail "not maximized: ${ww}x${wh} at $wx,$wy, work area ${area_w}x${area_h}, $state"
fi

# The stage (4:3) fits the client area; the sample's page number sits in its
# middle, so look above it, inside the stage, where only the page colour is.
stage_h=$(( wh < ww * 3 / 4 ? wh : ww * 3 / 4 ))
px=$((wx + ww / 2))
py=$((wy + wh / 2 - stage_h * 35 / 100))
if wait_colour "$px" "$py" "$start_colour" "$work/shot-start-page.png"; then
  pass "start page 2 shown ($start_colour at $px,$py)"
else
  fail "start page 2 ($start_colour) not shown at $px,$py"
fi

if [ -f "$working_folder/main.swf" ] && [ -f "$working_folder/index.html" ]; then
  pass "working folder $working_folder holds the publication"
else
  fail "working folder $working_folder missing while playing"
fi

# Keys reach the movie: the right arrow turns to page 3.
xdotool windowactivate --sync "$window" >/dev/null 2>&1
xdotool key Right
if wait_colour "$px" "$py" "$next_colour" "$work/shot-next-page.png"; then
  pass "right arrow turned to page 3"
else
  fail "right arrow did not turn to page 3"
fi

wmctrl -i -c "$window"
if wait_exit "$player"; then pass "closing the window ended the player"; else fail "player did not end on close"; fi
[ -e "$working_folder" ] && fail "working folder left after close" || pass "working folder removed on close"

# --- the movie's fscommand("quit") (the sample sends it on Q) closes it too
"$work/player" >"$work/player-quit.log" 2>&1 &
player=$!
pids+=($player)
if window=$(wait_window "Quarlen - $title") &&
  wait_colour "$px" "$py" "$start_colour" "$work/shot-before-quit.png"; then
  xdotool windowactivate --sync "$window" >/dev/null 2>&1
  xdotool key q
  if wait_exit "$player"; then pass "fscommand(\"quit\") ended the player"; else fail "fscommand(\"quit\") did not end the player"; fi
  [ -e "$working_folder" ] && fail "working folder left after quit" || pass "working folder removed on quit"
else
  fail "second start did not show the start page"
fi

# --- a player without a publication
"$work/bare-player" >"$work/bare.log" 2>&1 &
player=$!
pids+=($player)
dialog=
deadline=$((SECONDS + timeout_seconds))
while [ $SECONDS -lt $deadline ]; do
  # The main window and the box are both named "Quarlen"; the box is the
  # one that is transient for another window.
  for id in $(xdotool search --onlyvisible --name '^Quarlen$' 2>/dev/null); do
    xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && dialog=$id
  done
  [ -n "$dialog" ] && break
  sleep 0.25
done
if [ -n "$dialog" ]; then
  sleep 0.5
  import -window root "$work/shot-fail-to-play.png" 2>/dev/null
  pass "a message box appeared for the player without a publication"
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
  xdotool key Return
  if wait_exit "$player"; then pass "the player ended after the box"; else fail "the player did not end after the box"; fi
else
  fail "no message box for the player without a publication"
fi

echo "screenshots: $work/shot-*.png"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
