#!/usr/bin/env bash
# Set-up, build, and play: the game opens on its title screen (options such as --level 1 3 are
# passed on). Without a display the bot plays chapter 1 level 1 offscreen and the run leaves
# screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset default
cmake --build --preset default --target velmora velmora-sim

status=0
./build/default/apps/velmora "$@" || status=$?
if [[ $status -ne 3 ]]; then exit $status; fi  # 3: no display

out="${VELMORA_SHOTS:-build/default/screenshots}"
mkdir -p "$out"
echo "velmora: no display here; the bot plays chapter 1 level 1 offscreen instead"
./build/default/apps/velmora-sim --solve 1 1 \
    --screenshot-at 0.05 "$out/c1_lv1_start.png" \
    --screenshot-at 0.6 "$out/c1_lv1_middle.png" \
    --screenshot "$out/c1_lv1_win.png"
echo "screenshots:"
echo "  $out/c1_lv1_start.png"
echo "  $out/c1_lv1_middle.png"
echo "  $out/c1_lv1_win.png"
