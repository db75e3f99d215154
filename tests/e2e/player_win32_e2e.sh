#!/usr/bin/env bash
# The Windows player end to end under Wine, on a virtual X server with Wine's
# virtual desktop: a packed player shows its caption, unpacks into its folder
# under <Temp>, hands the test control <Temp>\...\offline3\main.swf?page=N and
# Play, and the control's colour is at the centre of the maximized window;
# closing removes the folder. A player without an archive says "Fail to
# play!" and ends once the box is dismissed. With the Flash class not
# registered the window opens, stays empty and closes cleanly.
#   player_win32_e2e.sh BUILD_DIR WINE_LOADER OUT_DIR
# Exits 77 (skipped) where Xvfb is missing.
set -euo pipefail
build=$1
wine=$2
out=$3
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
rm -rf "$out" && mkdir -p "$out"
out=$(cd "$out" && pwd)

export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
case $(basename "$wine") in wine64) export WINEARCH=win64 ;; *) export WINEARCH=win32 ;; esac
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
windows() { echo "Z:${1//\//\\}"; }  # a Linux path as Wine's programs see it
fail() { echo "FAIL: $*"; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { "$wineserver" -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY=$display

echo "== a Wine prefix of our own"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
for setting in 'HKCU\Software\Wine\Explorer /v Desktop /d Default' \
               'HKCU\Software\Wine\Explorer\Desktops /v Default /d 1280x1024' \
               'HKCU\Software\Wine\WineDbg /v ShowCrashDialog /t REG_DWORD /d 0'; do
  # shellcheck disable=SC2086
  "$wine" reg add $setting /f >/dev/null 2>&1
done
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
"$wine" regsvr32 /s "$(windows "$build/quarlen-test-control.dll")"
"$wineserver" -w
temp=$(echo "$WINEPREFIX"/drive_c/users/*/Temp)

echo "== packing the publication"
mkdir -p "$out/pub"
cp "$build/sample/main.swf" "$out/pub/main.swf"
printf '<html><head><title>E2E Book</title></head>\r\n<body><embed src="main?page=5"></body></html>\r\n' \
  >"$out/pub/index.html"
pack() {  # PLAYER OUTPUT: by the Windows tool under Wine
  "$wine" "$build/quarlen-pack.exe" --player "$(windows "$1")" -o "$(windows "$2")" \
    "$(windows "$out/pub")"
}
# Where the Linux tool is given, it builds the first Windows player and reads
# its publication back; the Windows tool builds the other.
if [ -n "${QUARLEN_HOST_PACK:-}" ]; then
  "$QUARLEN_HOST_PACK" --player "$build/quarlen-testhost.exe" -o "$out/book.exe" "$out/pub"
  "$QUARLEN_HOST_PACK" --unpack "$out/book.exe" "$out/unpacked"
  diff -r "$out/pub" "$out/unpacked" || fail "the Linux tool did not read back the Windows player"
  echo "ok: packed and read back by the Linux tool"
else
  pack "$build/quarlen-testhost.exe" "$out/book.exe"
fi
pack "$build/quarlen.exe" "$out/book-flash.exe"
tool() { "$wine" "$build/quarlen-wintool.exe" "$@" | tr -d '\r'; }

echo "== the test control plays the movie"
export QUARLEN_TEST_FLASH_CLASS='{6A1C7E52-3F0B-4C7E-9A51-2D8B4F6E0C13}'
export QUARLEN_TEST_CONTROL_LOG='C:\control.log'
"$wine" "$out/book.exe" &
player=$!
mapfile -t seen < <(tool window 90)
echo "window: ${seen[*]}"
[ "${seen[0]}" = "Quarlen - E2E Book" ] || fail "caption '${seen[0]}'"
[ "${seen[1]}" = maximized ] || fail "the window is ${seen[1]}"
[ "${seen[2]}" = "0 200 200" ] || fail "centre colour ${seen[2]}, not page 5's"
log=$(tr -d '\r' <"$WINEPREFIX/drive_c/control.log")
echo "$log"
movie=$(grep '^Movie ' <<<"$log" | head -1 | cut -c7-)
[[ $movie =~ ^C:\\users\\[^\\]+\\Temp\\player-[a-z0-9]{6}\\offline3\\main\.swf\?page=5$ ]] \
  || fail "movie address '$movie'"
grep -qx Play <<<"$log" || fail "no Play"
instance=$(basename "$(dirname "$(dirname "${movie//\\//}")")")
[ -f "$temp/$instance/offline3/main.swf" ] || fail "not unpacked into $temp/$instance/offline3"
if command -v import >/dev/null; then
  read -r x y <<<"${seen[3]}"
  import -display "$display" -window root "$out/playing.png"
  shot=$(convert "$out/playing.png" -crop "1x1+$x+$y" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
  echo "screenshot centre: $shot"
  [ "$shot" = "#00C8C8" ] || fail "screenshot centre $shot"
fi
tool close
wait "$player" || fail "the player ended with $?"
[ ! -e "$temp/$instance" ] || fail "closing left $temp/$instance"

echo "== a player without an archive"
"$wine" "$build/quarlen.exe" &
player=$!
mapfile -t box < <(tool box 60)
echo "box: ${box[*]}"
[ "${box[0]}" = Quarlen ] && [ "${box[1]}" = "Fail to play!" ] || fail "box '${box[*]}'"
wait "$player" || fail "the player ended with $?"

echo "== the Flash class not registered"
unset QUARLEN_TEST_FLASH_CLASS
WINEDEBUG=-all,+debugstr "$wine" "$out/book-flash.exe" 2>"$out/debug.log" &
player=$!
mapfile -t seen < <(tool window 90)
echo "window: ${seen[*]}"
[ "${seen[0]}" = "Quarlen - E2E Book" ] || fail "caption '${seen[0]}'"
[ "${seen[2]}" != "0 200 200" ] || fail "a control painted"
tool close
wait "$player" || fail "the player ended with $?"
grep -o 'Quarlen: the Flash Player control.*' "$out/debug.log" | head -1
grep -q 'D27CDB6E-AE6D-11CF-96B8-444553540000} cannot be created (0x80040154)' "$out/debug.log" \
  || fail "no debugger line on the missing class"
[ -z "$(ls -A "$temp" | grep '^player-' || true)" ] || fail "a player folder stayed"
echo "PASS"
