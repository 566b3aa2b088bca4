#!/usr/bin/env bash
# Builds the program and runs it on the example case in examples/, answering
# its pauses, and leaves the log and the new grid in out/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target lithfill2023 make_datasets

out=out/example
mkdir -p "$out"
ex=examples
# The five global datasets at 1 degree are generated, not stored, on the
# Earth's own land and sea (gmt and its coastline database), anew at every run
# so that they always match the generator.
mkdir -p "$ex/data"
build/make_datasets --earth --spacing 1 --out "$ex/data"

status=0
# Four pauses: after the banner, the two notes, and at the end.
printf '\n\n\n\n' | build/lithfill2023 \
  "$out/example.log" "$ex/earth.params" "$ex/global.feg" \
  "$ex/data/elevation.grd" "$ex/data/heatflow.grd" "$ex/data/age.grd" \
  "$ex/data/crust.grd" "$ex/data/mantle.grd" "$out/example-filled.feg" \
  > "$out/console.txt" || status=$?

echo
echo "Exit status: $status"
echo "Console:  $out/console.txt"
echo "Log:      $out/example.log"
echo "New grid: $out/example-filled.feg"
if [ -f "$out/example.log" ]; then
  rows=$(grep -cE '^ +[0-9]+ +-?[0-9]' "$out/example.log" || true)
  warnings=$(grep -c 'WARNING:' "$out/example.log" || true)
  errors=$(grep -c 'ERROR:' "$out/example.log" || true)
  echo "Nodes computed: $rows; warnings in the log: $warnings; errors in the log: $errors"
fi
exit "$status"
