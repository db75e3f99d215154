#!/usr/bin/env bash
# Start-up time of the player: from starting a packed player that carries a
# publication of about 20 MB in 500 files (the sample movie plus generated
# pictures-like and text files) to the movie's first drawn frame, and the
# part of it the launch spends copying out and unpacking the archive. The
# player's own trace (QUARLEN_TRACE_STARTUP) gives the steps; the clock is
# the wall clock, shared with this script. Runs under a virtual X server with
# a window manager; prints every run and the medians. The machine may be
# shared, so each run also gives the CPU time spent until the first frame by
# the player and by its web process (all other helper processes together as
# "other"), which the load of others disturbs far less than the wall clock.
#
# Usage: bench/player_start.sh BUILD_DIR [RUNS]   (BUILD_DIR holds quarlen)
# A big book instead (about 300 MB in 1,600 files):
#   BOOK_FILES=1600 PICTURE_KIB=256 TEXT_WORDS=21000 bench/player_start.sh BUILD_DIR 3
set -euo pipefail

build=$(cd "${1:?usage: player_start.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$build/player_start
rm -rf "$work" && mkdir -p "$work"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -m 700 "$XDG_RUNTIME_DIR"

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
display=
for n in $(seq 151 200); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
done
export DISPLAY=${display:?no free X display}
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The publication: by default 250 incompressible files of 64 KiB (stored as
# they are, like JPEG pictures) and 250 text files of about 18 KiB (3,000
# words, deflated), in 10 folders, beside the sample's main.swf and index.html.
python3 "$here/../sample/make_sample.py" "$work/publication"
python3 - "$work/publication" "${BOOK_FILES:-500}" "${PICTURE_KIB:-64}" "${TEXT_WORDS:-3000}" <<'EOF'
import os, random, sys
root, files, picture_kib, text_words = sys.argv[1], *map(int, sys.argv[2:5])
rng = random.Random(1)
words = "page chapter figure table note section index search sound picture".split()
for i in range(files):
    folder = os.path.join(root, "data%02d" % (i % 10))
    os.makedirs(folder, exist_ok=True)
    if i % 2 == 0:
        with open(os.path.join(folder, "pic%03d.jpg" % i), "wb") as f:
            f.write(rng.randbytes(picture_kib * 1024))
    else:
        text = " ".join(rng.choice(words) for _ in range(text_words))
        with open(os.path.join(folder, "text%03d.xml" % i), "w") as f:
            f.write("<text>%s</text>\n" % text)
EOF
python3 - "$work/publication" "$work/publication.zip" <<'EOF'
import os, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w") as z:
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            method = zipfile.ZIP_STORED if name.endswith(".jpg") else zipfile.ZIP_DEFLATED
            z.write(path, os.path.relpath(path, root), compress_type=method)
EOF
cat "$build/quarlen" "$work/publication.zip" >"$work/player"
printf '%010d' "$(stat -c %s "$build/quarlen")" >>"$work/player"
chmod +x "$work/player"
echo "publication: $(find "$work/publication" -type f | wc -l) files," \
  "$(du -sb "$work/publication" | cut -f1) bytes; archive $(stat -c %s "$work/publication.zip") bytes"

# CPU seconds (user + system) of process $1 and its descendants, as
# "player web other": the web process does the script, WebAssembly and drawing.
cpu_tree() {
  # Processes may end while this reads them: a file that cannot be read is skipped.
  printf '%s\n' /proc/[0-9]*/stat | awk -v root="$1" -v tick="$(getconf CLK_TCK)" '
    {
      file = $0
      if ((getline line < file) <= 0) next
      close(file)
      close_at = 0
      for (i = length(line); i > 0; i--) if (substr(line, i, 1) == ")") { close_at = i; break }
      name = substr(line, index(line, "(") + 1, close_at - index(line, "(") - 1)
      split(substr(line, close_at + 2), f, " ")
      pid = file; sub("/proc/", "", pid); sub("/stat", "", pid)
      parent[pid] = f[2]; cpu[pid] = (f[12] + f[13]) / tick; comm[pid] = name
    }
    END {
      for (pid in parent) {
        p = pid
        while (p in parent && p != root) p = parent[p]
        if (p != root) continue
        if (pid == root) player += cpu[pid]
        else if (comm[pid] ~ /^WebKitWebProces/) web += cpu[pid]
        else other += cpu[pid]
      }
      printf "%.2f %.2f %.2f\n", player, web, other
    }'
}

step() { awk -v s="$2" '$1 == "quarlen-trace" && $3 == s { print $2; exit }' "$1"; }
# The time of the first console line of the web player that holds $2.
console_step() { awk -v s="$2" '$1 == "quarlen-trace" && $3 == "console:" && index($0, s) { print $2; exit }' "$1"; }
results=$work/results.txt
: >"$results"
for run in $(seq "$runs"); do
  log=$work/run$run.log
  start=$(date +%s%6N)
  QUARLEN_TRACE_STARTUP=1 "$work/player" >/dev/null 2>"$log" &
  player=$!
  for _ in $(seq 1200); do grep -q ' first-frame$' "$log" && break; sleep 0.05; done
  read -r cpu_player cpu_web cpu_other < <(cpu_tree "$player")
  wmctrl -c "Quarlen - " || true
  for _ in $(seq 100); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  frame=$(step "$log" first-frame)
  [ -n "$frame" ] || { echo "run $run: no first frame"; continue; }
  awk -v start="$start" -v mapped="$(step "$log" window-mapped)" \
    -v l0="$(step "$log" launch-start)" -v l1="$(step "$log" launch-end)" \
    -v ready="$(step "$log" page-ready)" -v loaded="$(step "$log" movie-loaded)" \
    -v wasm="$(console_step "$log" "WASM module has been initialized")" \
    -v instance="$(console_step "$log" "New Ruffle instance created")" \
    -v frame="$frame" -v run="$run" -v cp="$cpu_player" -v cw="$cpu_web" -v co="$cpu_other" 'BEGIN {
      total = (frame - start) / 1e6; unpack = (l1 - l0) / 1e6
      printf "run %d: first frame %.2f s (window %.2f, launch %.2f-%.2f, page ready %.2f, web player compiled %.2f, its instance made %.2f, movie loaded %.2f); unpacking %.3f s = %.1f%%; CPU player %.2f s, web %.2f s, other %.2f s\n",
        run, total, (mapped - start) / 1e6, (l0 - start) / 1e6, (l1 - start) / 1e6,
        (ready - start) / 1e6, (wasm - start) / 1e6, (instance - start) / 1e6,
        (loaded - start) / 1e6, unpack, 100 * unpack / total, cp, cw, co
      print total, unpack, cp, cw, co, cp + cw + co > "/dev/stderr" }' 2>>"$results"
done
median() {  # median of column $1 of the results
  sort -n -k"$1" "$results" | awk -v c="$1" '{ v[NR] = $c } END { printf "%.2f", v[int((NR + 1) / 2)] }'
}
echo "median first frame: $(median 1) s of $(wc -l <"$results") runs"
echo "median unpacking: $(median 2) s"
echo "median CPU to first frame: player $(median 3) s, web process $(median 4) s," \
  "other $(median 5) s, all $(median 6) s"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
