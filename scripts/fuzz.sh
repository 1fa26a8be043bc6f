#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, ASan and UBSan; docs/fuzzing.md)
# and runs them.
#
#   scripts/fuzz.sh [TARGET] [SECONDS]     TARGET: scene, language, script, options, prefs, bundle,
#                                          receipt, remote_config, push, adsinfor or all
#                                          (default all); SECONDS per target (default 60)
#   scripts/fuzz.sh --smoke [SECONDS]      every target for SECONDS (default 3) on its seeds only,
#                                          keeping nothing: what CI runs, so targets keep building
#                                          and starting
#
# A normal run keeps the inputs that found new paths in build/fuzz/found/TARGET (the next run
# starts from them and the seeds of build/fuzz/fuzz/corpus/TARGET). A crash, sanitizer report, leak or
# hang leaves its input in build/fuzz/crashes/TARGET/ and makes the status 1; replay it with
# build/fuzz/fuzz/fuzz_TARGET /absolute/path/to/FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(scene language script options prefs bundle receipt remote_config push adsinfor)
smoke=0
if [[ ${1:-} == --smoke ]]; then
  smoke=1
  shift
  target=all
  seconds=${1:-3}
else
  target=${1:-all}
  seconds=${2:-60}
fi
if [[ $target != all && ! " ${TARGETS[*]} " =~ " $target " ]]; then
  echo "fuzz.sh: no target '$target' (targets: ${TARGETS[*]} or all)" >&2
  exit 2
fi
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: '$seconds' is not a whole number of seconds" >&2
  exit 2
fi
run=("${TARGETS[@]}")
[[ $target == all ]] || run=("$target")

bash scripts/setup-debian.sh >/dev/null
# VELMORA_CONTENT_TOOL: a faster velmora-content to build the content folder with (scripts/test.sh
# gives the default build's).
cmake --preset fuzz ${VELMORA_CONTENT_TOOL:+-DVELMORA_CONTENT_TOOL="$VELMORA_CONTENT_TOOL"} >/dev/null
cmake --build --preset fuzz -j"${FUZZ_BUILD_JOBS:-4}" --target fuzz_corpus "${run[@]/#/fuzz_}"

build=$PWD/build/fuzz  # absolute: a target may change its working folder
corpus=$build/fuzz/corpus
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
status=0
for t in "${run[@]}"; do
  crashes=$build/crashes/$t
  mkdir -p "$crashes"
  if ((smoke)); then
    work=$(mktemp -d)
  else
    work=$build/found/$t
    mkdir -p "$work"
  fi
  dict=()
  [[ -f $corpus/$t.dict ]] && dict=(-dict="$corpus/$t.dict")
  log=$(mktemp)
  echo "fuzz.sh: $t for ${seconds} s"
  # Standard input is empty: a script named /dev/stdin reads nothing rather than waiting.
  if "$build/fuzz/fuzz_$t" "$work" "$corpus/$t" "${dict[@]}" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$crashes/" </dev/null >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+[[:space:]]+DONE)' "$log" |
      sed "s/^/fuzz.sh: $t: /" || true
  else
    status=1
    tail -n 60 "$log" >&2
    echo "fuzz.sh: $t FAILED; the input is in $crashes/" >&2
  fi
  rm -f "$log"
  ((smoke)) && rm -rf "$work"
done
exit $status
