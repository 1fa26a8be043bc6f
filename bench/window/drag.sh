#!/bin/sh
# Drags the cup of level 1-1 around in circles for a while, under an X server (xdotool).
#     bench/window/drag.sh VELMORA_BINARY [FRAMES]
# The window is 1280x720, centred on the screen; the cup starts near (950, 290) in it.
set -eu
bin=$1
frames=${2:-600}
data=$(mktemp -d)
"$bin" --quit-after "$frames" --data-dir "$data" --stats &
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
rm -rf "$data"
