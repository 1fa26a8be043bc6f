#!/usr/bin/env bash
# Set-up, build and the whole test suite (what CI runs): first the default build, then the debug
# build with AddressSanitizer and UndefinedBehaviorSanitizer, where any sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset default
cmake --build --preset default
ctest --preset default

# The same settings as the debug presets (CMakePresets.json), for anything this script starts:
# the first sanitizer report ends the program with a stack and a failing status. Leaks inside
# system libraries are suppressed by library in tests/lsan.supp.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
# The sanitized builds take their content folder from the default build: the same bytes, drawn
# by its tool (the sanitized tool draws many times slower), and a copy of its folder to start
# from, so nothing is drawn twice.
export VELMORA_CONTENT_TOOL="$PWD/build/default/tools/velmora-content"
for p in debug fuzz; do
  if [[ ! -d build/$p/content ]]; then
    mkdir -p "build/$p"
    cp -a build/default/content "build/$p/content"
  fi
done
cmake --preset debug -DVELMORA_CONTENT_TOOL="$VELMORA_CONTENT_TOOL"
cmake --build --preset debug
ctest --preset debug

# The fuzz targets (clang, libFuzzer): each runs a few seconds on its seeds, so they keep
# building and starting; a crash found there fails the run like a failing test.
bash scripts/fuzz.sh --smoke 3
