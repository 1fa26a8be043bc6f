#!/bin/sh
# CPU of velmora while a piece is dragged: drags the cup of level 1-1 around in circles under an X
# server (xdotool) while the game runs, and prints the game process's CPU time (all threads) over
# its wall time, from /usr/bin/time.
#     bench/window/drag.sh VELMORA_BINARY FRAMES [more velmora options]
# The window is 1280x720, centred on the screen; the cup starts near (950, 290) in it.
set -eu
bin=$1
frames=$2
shift 2
data=$(mktemp -d)
out=$(mktemp)
/usr/bin/time -f "%U %S %e" -o "$out" "$bin" --quit-after "$frames" --data-dir "$data" "$@" &
pid=$!
sleep 1.5
geo=$(xdotool getdisplaygeometry)
sx=$(( (${geo% *} - 1280) / 2 + 950 ))
sy=$(( (${geo#* } - 720) / 2 + 290 ))
xdotool mousemove "$sx" "$sy" mousedown 1
i=0
while kill -0 "$pid" 2>/dev/null; do
    # one point of a circle of radius 120 every 10 ms
    dx=$(awk -v i="$i" 'BEGIN { printf "%d", 120 * cos(i / 20) - 120 }')
    dy=$(awk -v i="$i" 'BEGIN { printf "%d", 120 * sin(i / 20) }')
    xdotool mousemove "$((sx + dx))" "$((sy + dy))" 2>/dev/null || true
    i=$((i + 1))
    sleep 0.01
done
xdotool mouseup 1 2>/dev/null || true
wait "$pid" 2>/dev/null || true
awk '{ printf "drag: user %.2f s, sys %.2f s, wall %.2f s, %.0f %% of one core\n", $1, $2, $3, 100 * ($1 + $2) / $3 }' "$out"
rm -rf "$data" "$out"
