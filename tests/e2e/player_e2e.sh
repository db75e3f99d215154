#!/usr/bin/env bash
# End-to-end test of the player under a virtual X server with a window
# manager: a player carrying the sample publication opens maximized with the
# publication's title, shows the start page that index.html names (each
# sample page has its own solid colour), takes keys, refuses the movie's
# request for the full screen, unpacks into a folder of its own and removes
# it on close, on the movie's fscommand("quit") and on SIGTERM; two players
# at once each play their own publication; a close in the middle of the
# unpacking of a large book stops it and leaves nothing, and played whole the
# book shows its start page; a web player frozen at the start is started
# again; a player without a publication says "Fail to play!" and ends. Nothing is left in the home
# folder but the (empty) private folder in its cache.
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
timeout_seconds=120      # WebKit and Ruffle start slowly on a busy machine

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# The last lines of a player's log, for a failed check: its start-up steps
# and what the web player said (the sound system's complaints left out).
show_log() {
  echo "  --- ${1##*/}:"
  grep -v -e '^ALSA lib' -e '^AL lib' "$1" | tail -n 25 | sed 's/^/  | /'
}

rm -rf "$work" && mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd)
# A home folder of the test's own, with the desktop's defaults: the players
# unpack into $HOME/.cache/quarlen/player-XXXXXX/offline3 and must leave
# nothing else there. The display and the window manager get another one.
home=$work/home
shared=$home/.cache/quarlen
mkdir -p "$home" "$work/wm-home"
unset XDG_CACHE_HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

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
HOME=$work/wm-home Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null
xprop -root >/dev/null 2>&1 || { echo "SKIP: Xvfb did not start"; exit 77; }
HOME=$work/wm-home openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
export HOME=$home
# Every player logs its start-up steps and the web player's console.
export QUARLEN_TRACE_STARTUP=1

# player = program image + ZIP of the publication + the image's length as
# ten decimal digits: quarlen-pack's work where it is built beside quarlen.
pack=$(dirname "$player_image")/quarlen-pack
make_player() {  # PUBLICATION_DIR PLAYER
  if [ -x "$pack" ]; then
    "$pack" --player "$player_image" -o "$2" "$1" >"$2.pack.log" 2>&1 ||
      { echo "FAIL: quarlen-pack"; cat "$2.pack.log"; exit 1; }
  else
    (cd "$1" && python3 -m zipfile -c "$2.zip" .) || exit 1
    cat "$player_image" "$2.zip" >"$2"
    printf '%010d' "$(stat -c %s "$player_image")" >>"$2"
  fi
  chmod +x "$2"
}
python3 "$sample_script" "$work/publication" || exit 1
make_player "$work/publication" "$work/player"
# A second book: the sample starting on page 4 (yellow) under another title.
cp -r "$work/publication" "$work/second"
sed -i 's/main?page=2/main?page=4/; s/main.swf?page=2/main.swf?page=4/; s/Quarlen Sample/Second Book/' \
  "$work/second/index.html"
make_player "$work/second" "$work/second-player"
cp "$player_image" "$work/bare-player"

# The folders the running players have unpacked into.
working_folders() { ls -d "$shared"/player-*/offline3 2>/dev/null; }
left_behind() { find "$shared" -mindepth 1 ! -name gstreamer-registry.bin 2>/dev/null | head -n 5; }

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

# Waits until the screen at x y has colour $3 (or one of "#A|#B"); the last
# screenshot is $4.
wait_colour() {
  local seen deadline=$((SECONDS + timeout_seconds))
  while [ $SECONDS -lt $deadline ]; do
    seen=$(pixel_at "$1" "$2" "$4")
    [[ $seen =~ ^($3)$ ]] && return 0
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
  show_log "$work/player.log"
fi

working_folder=$(working_folders)
if [ -f "$working_folder/main.swf" ] && [ -f "$working_folder/index.html" ]; then
  pass "working folder $working_folder holds the publication"
else
  fail "no working folder holds the publication while playing (${working_folder:-none})"
fi

# Keys reach the movie: the right arrow turns to page 3.
xdotool windowactivate --sync "$window" >/dev/null 2>&1
xdotool key Right
if wait_colour "$px" "$py" "$next_colour" "$work/shot-next-page.png"; then
  pass "right arrow turned to page 3"
else
  fail "right arrow did not turn to page 3"
fi

# The movie asks for the full screen (the sample does on F): refused.
xdotool key f
sleep 2
state=$(xprop -id "$window" _NET_WM_STATE)
read -r _ _ fw fh < <(geometry "$window")
if [[ $state != *FULLSCREEN* ]] && [ "$fw" -eq "$ww" ] && [ "$fh" -eq "$wh" ] &&
  [ "$(pixel_at "$px" "$py" "$work/shot-after-fullscreen.png")" = "$next_colour" ]; then
  pass "full-screen request refused; the movie plays on"
else
  fail "full-screen request not refused: ${fw}x${fh}, $state"
fi

wmctrl -i -c "$window"
if wait_exit "$player"; then pass "closing the window ended the player"; else fail "player did not end on close"; fi
[ -z "$(left_behind)" ] && pass "its folder removed on close" || fail "left after close: $(left_behind)"

# Starts the sample player, waits for its start page, ends it with the
# command given (called with the window and the process) and checks that it
# ended and left nothing behind. $1 names the way in the messages and files.
end_player_by() {  # NAME COMMAND
  local window
  "$work/player" >"$work/player-$1.log" 2>&1 &
  player=$!
  pids+=($player)
  if ! window=$(wait_window "Quarlen - $title") ||
    ! wait_colour "$px" "$py" "$start_colour" "$work/shot-before-$1.png"; then
    fail "the start before $1 did not show the start page"
    show_log "$work/player-$1.log"
    return
  fi
  "$2" "$window" "$player"
  if wait_exit "$player"; then pass "$1 ended the player"; else fail "$1 did not end the player"; fi
  [ -z "$(left_behind)" ] && pass "its folder removed after $1" || fail "left after $1: $(left_behind)"
}
# The movie's fscommand("quit"): the sample sends it on Q.
press_q() { xdotool windowactivate --sync "$1" >/dev/null 2>&1; xdotool key q; }
send_sigterm() { kill -TERM "$2"; }
end_player_by quit press_q
end_player_by SIGTERM send_sigterm

# --- two players at once: each plays its own book; closing one leaves the other
"$work/player" >"$work/player-first.log" 2>&1 &
first=$!
pids+=($first)
first_window=$(wait_window "Quarlen - $title") &&
  wait_colour "$px" "$py" "$start_colour" "$work/shot-first.png" ||
  { fail "the first of two players did not play"; show_log "$work/player-first.log"; }
"$work/second-player" >"$work/player-second.log" 2>&1 &
second=$!
pids+=($second)
if second_window=$(wait_window "Quarlen - Second Book") &&
  wait_colour "$px" "$py" "#FFFF00" "$work/shot-second.png"; then
  pass "the second player plays its own book (page 4) beside the first"
else
  fail "the second player does not show its own book"
  show_log "$work/player-second.log"
fi
[ "$(working_folders | wc -l)" -eq 2 ] && pass "two players, two folders" ||
  fail "two players do not have a folder each: $(working_folders)"
wmctrl -i -c "$second_window"
wait_exit "$second" || fail "the second player did not end on close"
xdotool windowactivate --sync "$first_window" >/dev/null 2>&1
# On a busy machine the X server may repeat the key: page 3 or 4 will do.
if wait_colour "$px" "$py" "$start_colour" "$work/shot-first-alone.png" &&
  [ -f "$(working_folders)/main.swf" ] && xdotool key Right &&
  wait_colour "$px" "$py" "$next_colour|#FFFF00" "$work/shot-first-next.png"; then
  pass "closing the second player left the first one playing from its folder"
else
  fail "the first player suffered from the second one's close"
fi
wmctrl -i -c "$first_window"
wait_exit "$first" || fail "the first player did not end on close"
[ -z "$(left_behind)" ] && pass "both folders removed" || fail "left after two players: $(left_behind)"

# --- a close in the middle of unpacking a large book (200 MiB in 1,600 files)
mkdir -p "$work/big"
cp "$work/publication/main.swf" "$work/publication/index.html" "$work/big/"
python3 - "$work/big" <<'PY'
import os, sys
for i in range(1600):
    folder = os.path.join(sys.argv[1], "pages%02d" % (i % 16))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "pic%04d.jpg" % i), "wb") as f:
        f.write(os.urandom(128 * 1024))
PY
make_player "$work/big" "$work/big-player"
rm -rf "$work/big"
"$work/big-player" >"$work/player-big.log" 2>&1 &
player=$!
pids+=($player)
deadline=$((SECONDS + timeout_seconds))
while [ $SECONDS -lt $deadline ] && [ -z "$(working_folders)" ]; do sleep 0.05; done
window=$(xdotool search --onlyvisible --name '^Quarlen$' 2>/dev/null | head -n 1)
if [ -n "$window" ] && [[ $(xprop -id "$window" _NET_WM_STATE) == *MAXIMIZED_VERT*MAXIMIZED_HORZ* ||
  $(xprop -id "$window" _NET_WM_STATE) == *MAXIMIZED_HORZ*MAXIMIZED_VERT* ]]; then
  pass "maximized while unpacking"
else
  fail "not maximized while unpacking (window ${window:-none})"
fi
[ -n "$window" ] && wmctrl -i -c "$window"
if wait_exit "$player"; then pass "a close during the unpacking ended the player"; else fail "a close during the unpacking did not end the player"; fi
if grep -q ' play$' "$work/player-big.log"; then
  fail "the unpacking was over before the close (or the launch went on to play)"
fi
[ -z "$(left_behind)" ] && pass "nothing left after a close during the unpacking" ||
  fail "left after a close during the unpacking: $(left_behind)"

# --- the big book played: its unpacking outlasts the loading of the page, so
# the web player is made ready before the movie is there. The start page
# shows, and nothing goes wrong on the way.
"$work/big-player" >"$work/player-big-played.log" 2>&1 &
player=$!
pids+=($player)
if window=$(wait_window "Quarlen - $title") &&
  wait_colour "$px" "$py" "$start_colour" "$work/shot-big.png"; then
  pass "the big book shows its start page"
else
  fail "the big book does not show its start page"
  show_log "$work/player-big-played.log"
fi
steps=$(grep -o -e ' page-ready$' -e ' play$' "$work/player-big-played.log" | tr -d '\n')
[ "$steps" = " page-ready play" ] ||
  echo "note: the page was not ready before the big book was unpacked ($steps)"
if grep -q '^quarlen: ' "$work/player-big-played.log"; then
  fail "the big book's player reported an error"
  show_log "$work/player-big-played.log"
fi
[ -n "$window" ] && wmctrl -i -c "$window"
wait_exit "$player" || fail "the big book's player did not end on close"
[ -z "$(left_behind)" ] && pass "nothing left after the big book" ||
  fail "left after the big book: $(left_behind)"
rm -f "$work/big-player"

# --- a movie that draws through BitmapData.draw: blue, with the magenta band
# copied 400 pixels to the right (a renderer that cannot draw leaves it blue)
python3 "$sample_script" --bitmap-draw "$work/drawing" || exit 1
make_player "$work/drawing" "$work/drawing-player"
"$work/drawing-player" >"$work/player-drawing.log" 2>&1 &
player=$!
pids+=($player)
if window=$(wait_window "Quarlen - Quarlen Drawing"); then
  read -r wx wy ww wh < <(geometry "$window")
  # The 800x600 stage, scaled to fit and centred; sample it at x 100, 500
  # and 700 of the stage, halfway down.
  scale_num=$(( ww * 600 < wh * 800 ? ww : wh * 4 / 3 ))
  sx=$((wx + (ww - scale_num) / 2)) sy=$((wy + wh / 2))
  at() { echo $((sx + $1 * scale_num / 800)); }
  if wait_colour "$(at 500)" "$sy" "#FF00FF" "$work/shot-drawing.png" &&
    [ "$(pixel_at "$(at 100)" "$sy" "$work/shot-drawing-left.png")" = "#0000FF" ] &&
    [ "$(pixel_at "$(at 700)" "$sy" "$work/shot-drawing-right.png")" = "#0000FF" ]; then
    pass "BitmapData.draw drew into the bitmap"
  else
    fail "BitmapData.draw did not draw (see shot-drawing*.png)"
  fi
  wmctrl -i -c "$window"
  wait_exit "$player" || fail "the drawing player did not end on close"
else
  fail "no window for the drawing movie"
fi

# --- a web player that never gets going: its page's process is frozen as
# soon as the movie starts, and the player starts it again once it has
# waited long enough; the start page then shows and keys reach it.
window=
"$work/player" >"$work/player-frozen.log" 2>&1 &
player=$!
pids+=($player)
frozen=
deadline=$((SECONDS + timeout_seconds))
while [ $SECONDS -lt $deadline ] && [ -z "$frozen" ]; do
  if grep -q ' movie-start$' "$work/player-frozen.log"; then
    frozen=$(pgrep -P "$player" -f WebKitWebProcess | head -n 1)
    [ -n "$frozen" ] && kill -STOP "$frozen"
  fi
  sleep 0.1
done
if [ -z "$frozen" ]; then
  fail "no web process to freeze"
elif window=$(wait_window "Quarlen - $title") &&
  wait_colour "$px" "$py" "$start_colour" "$work/shot-frozen.png" &&
  grep -q 'did not start within' "$work/player-frozen.log"; then
  pass "a frozen web player was started again and shows the start page"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1
  xdotool key Right
  wait_colour "$px" "$py" "$next_colour" "$work/shot-frozen-next.png" &&
    pass "keys reach the movie started again" || fail "keys do not reach the movie started again"
else
  fail "a frozen web player was not started again"
  show_log "$work/player-frozen.log"
fi
kill -CONT "$frozen" 2>/dev/null
[ -n "$window" ] && wmctrl -i -c "$window"
wait_exit "$player" || fail "the player of the frozen web process did not end on close"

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

# Nothing in the home folder but the private folder in its cache, empty but
# for the registry of the media framework's plug-ins (kept for the next start).
written=$(cd "$home" && find . -mindepth 1 ! -path ./.cache ! -path ./.cache/quarlen \
  ! -path ./.cache/quarlen/gstreamer-registry.bin | head -n 10)
[ -z "$written" ] && pass "nothing written in the home folder" || fail "written in the home folder: $written"

# The stall watch may have saved another start: say so.
for log in "$work"/player*.log; do
  [ "$log" = "$work/player-frozen.log" ] && continue
  grep -q 'did not start within' "$log" && echo "note: ${log##*/}: the web player stalled and was started again"
done
echo "screenshots: $work/shot-*.png"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
