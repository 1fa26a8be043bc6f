#!/usr/bin/env bash
# Set-up, build, and play: the game on chapter 1 level 1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset default
cmake --build --preset default --target velmora-sim
echo "velmora: no window yet; the headless simulator plays chapter 1 level 1"
./build/default/apps/velmora-sim --level 1 1 --script content/scripts/play_c1_lv1.txt --dump-prefs - "$@"
