#!/usr/bin/env bash
# Fuzzing of the program's readers with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (targets in tests/fuzz, seeds in
# tests/fuzz/corpus/<target>). Each input runs in the program's own
# floating-point mode, traps on, built so that comparisons trap as in the
# program: a trapped operation (SIGFPE) is a finding like any other crash.
#
#   scripts/fuzz.sh bounded        each target for a fixed number of runs from a
#                                  fixed seed, two at a time; what the test
#                                  script runs. Fails on any finding.
#   scripts/fuzz.sh long SECONDS   every target for SECONDS at once, each on a
#                                  core of its own, growing a working corpus in
#                                  build-fuzz/corpus/<target>. Fails on any
#                                  finding.
#
# A finding leaves the input that shows it in build-fuzz/findings/<target>/;
# replay it with build-fuzz/tests/fuzz/fuzz_<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  bounded) ;;
  long)
    seconds=${2:-}
    if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
      echo "usage: scripts/fuzz.sh long SECONDS" >&2
      exit 2
    fi ;;
  *)
    echo "usage: scripts/fuzz.sh bounded | scripts/fuzz.sh long SECONDS" >&2
    exit 2 ;;
esac

# Runs for each target in bounded mode: about half a minute each on one core.
declare -A runs=(
  [free_format]=20000
  [number_line]=20000
  [parameter_file]=8000
  [grid]=15000
  [dataset]=15000
  [units]=20000
  [raster]=3000
)

if ! command -v clang++ >/dev/null; then
  echo "scripts/fuzz.sh needs clang++ and libFuzzer (Debian: clang and libclang-rt-<its major version>-dev)" >&2
  exit 2
fi

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLF_FUZZ=ON -DLF_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)" >/dev/null

targets=()
for dir in tests/fuzz/corpus/*/; do
  targets+=("$(basename "$dir")")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one target with its number of runs (bounded mode); its log goes to
# $work/<target>.log and its exit status to $work/<target>.status.
run_target() {
  local t=$1 n=$2
  local exe="$build/tests/fuzz/fuzz_$t"
  local found="$build/findings/$t"
  mkdir -p "$found"
  local opts=(-seed=1 -max_len=8192 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
              -dict=tests/fuzz/numbers.dict "-artifact_prefix=$found/")
  local corpus
  if [ "$mode" = bounded ]; then
    opts+=("-runs=$n")
    corpus="$work/corpus-$t"    # new inputs go here and are dropped
  else
    opts+=("-max_total_time=$seconds")
    corpus="$build/corpus/$t"   # kept from one long run to the next
  fi
  mkdir -p "$corpus"
  # The seeds are read, never written: new inputs go to the first directory.
  local status=0
  "$exe" "${opts[@]}" "$corpus" "tests/fuzz/corpus/$t" >"$work/$t.log" 2>&1 || status=$?
  echo "$status" >"$work/$t.status"
}
export -f run_target
export build mode work
export seconds=${seconds:-0}

if [ "$mode" = bounded ]; then
  parallel=2
else
  parallel=${#targets[@]}
fi
for t in "${targets[@]}"; do
  echo "$t ${runs[$t]:-10000}"
done | xargs -P "$parallel" -L 1 bash -c 'run_target "$1" "$2"' _

failed=()
for t in "${targets[@]}"; do
  [ "$(cat "$work/$t.status" 2>/dev/null || echo 1)" = 0 ] || failed+=("$t")
done

for t in "${targets[@]}"; do
  summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$t.log" | tail -1 || true)
  printf '%-16s %s\n' "$t" "${summary:-no summary}"
done
if [ ${#failed[@]} -gt 0 ]; then
  for t in "${failed[@]}"; do
    echo
    echo "== finding in fuzz_$t:"
    grep -E 'FINDING|ERROR|SUMMARY|runtime error|Test unit written' "$work/$t.log" | head -20 || true
    tail -5 "$work/$t.log"
  done
  echo
  echo "Fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "Fuzzing found nothing."
