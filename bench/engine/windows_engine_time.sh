#!/usr/bin/env bash
# The Windows engine under Wine against the Linux engine on the same files: wall and CPU
# time, medians of RUNS runs (default 3), on samples/speech-sample.mp3 and on a 10-minute mp3
# made here by looping espeak-ng speech. The runs of both engines take turns, so that a
# change in the machine's load falls on both alike.
#
#   bench/engine/windows_engine_time.sh [WINDOWS_BUILD_DIR [LINUX_BUILD_DIR [RUNS]]]
#
# Defaults: build-windows and build (KSG_WINDOWS_BUILD_DIR, KSG_BUILD_DIR). The Windows engine
# is the one of the folder that is zipped (dist/bin, with its model); the Linux one is
# bin/whisper-faster with Debian's model. Both with the engine's default of 2 threads.
#
# How the time is taken: /usr/bin/time on each engine process. Under Wine that process is
# the Windows program itself (wine64 becomes it), so its user and system time are the
# engine's with Wine's own code in the process; the Wine server, a process of its own,
# started here for this run alone, is not in it: its CPU time over each run is read from
# /proc and given beside it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/windows/common.sh"
WIN_BUILD=$(realpath "${1:-${KSG_WINDOWS_BUILD_DIR:-$ROOT/build-windows}}")
LINUX_BUILD=$(realpath "${2:-${KSG_BUILD_DIR:-$ROOT/build}}")
RUNS=${3:-3}
WIN_ENGINE="$WIN_BUILD/dist/bin/whisper-faster.exe"
LINUX_ENGINE="$LINUX_BUILD/bin/whisper-faster"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
for f in "$WIN_ENGINE" "$LINUX_ENGINE" /usr/bin/time "$WINE"; do
    [ -e "$f" ] || {
        echo "missing: $f" >&2
        exit 1
    }
done
unset KSG_ENGINE_MODEL_DIR KSG_ENGINE_WORD_LIST DISPLAY WAYLAND_DISPLAY
export LC_ALL=C.UTF-8

work=$(mktemp -d)
# A Wine prefix and server of this measurement's own.
export WINEPREFIX="$WIN_BUILD/wineprefix-bench"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$WINEPREFIX"
"$WINESERVER" -f -p &
server=$!
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; wait "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)
server_cpu() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$server/stat"; }

# The files.
cp "$ROOT/samples/speech-sample.mp3" "$work/sample.mp3"
espeak-ng -m -v en-us+klatt -w "$work/speech.wav" "<speak>The weather is nice today and we \
are going to the park. <break time=\"1200ms\"/> I would like a cup of coffee with milk \
please. She opened the door and walked into the kitchen. My brother lives in a small house \
near the river. <break time=\"800ms\"/></speak>"
ffmpeg -v error -y -stream_loop -1 -i "$work/speech.wav" -t 600 -c:a libmp3lame "$work/ten-minutes.mp3"

# One run: wall, user, system and peak memory of the engine process, and the Wine server's
# CPU time over the run (0 for Linux).
run() { # SIDE FILE
    local side=$1 file=$2 before after
    rm -rf "$work/out"
    mkdir -p "$work/out"
    if [ "$side" = linux ]; then
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$LINUX_ENGINE" "$work/$file" \
            --output_dir "$work/out/" >/dev/null 2>"$work/err" || {
            cat "$work/err" >&2
            exit 1
        }
        after=0 before=0
    else
        before=$(server_cpu)
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$WINE" "$WIN_ENGINE" \
            "$(winpath "$work/$file")" --output_dir "$(winpath "$work/out")\\" </dev/null \
            >/dev/null 2>"$work/err" || {
            cat "$work/err" >&2
            exit 1
        }
        after=$(server_cpu)
    fi
    [ -s "$work/out/${file%.mp3}.tsv" ] || {
        echo "$side wrote no result for $file" >&2
        exit 1
    }
    echo "$side $file $(cat "$work/time") $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f", a - b }')" |
        tee -a "$work/runs" >&2
}

echo "Warming up (not counted)" >&2
run linux sample.mp3 >/dev/null 2>&1
run windows sample.mp3 >/dev/null 2>&1
: >"$work/runs"
for i in $(seq 1 "$RUNS"); do
    for file in sample.mp3 ten-minutes.mp3; do
        run linux "$file"
        run windows "$file"
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "Medians of $RUNS runs ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end):"
printf '%-16s %-8s %8s %8s %8s %10s %9s\n' file engine wall_s cpu_s user_s wineserv_s peak_MB
for file in sample.mp3 ten-minutes.mp3; do
    for side in linux windows; do
        sel() { awk -v s="$side" -v f="$file" "\$1 == s && \$2 == f { print $1 }" "$work/runs" | median; }
        printf '%-16s %-8s %8.2f %8.2f %8.2f %10.2f %9.0f\n' "$file" "$side" "$(sel '$3')" \
            "$(sel '$4 + $5')" "$(sel '$4')" "$(sel '$7')" "$(sel '$6 / 1024')"
    done
done
