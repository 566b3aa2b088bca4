#!/usr/bin/env bash
# Builds the program and runs it on the example case in examples/ in batch
# mode (the pauses do not wait), draws the maps of the six fields it filled in,
# and leaves the console text, the log, the new grid, the JSON report and the
# maps in out/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(lithfill2023 make_datasets lithfill-map make_grid)
# The Python package, where the configure step found its interpreter and
# pybind11 (it says which interpreter: the one to run the package with).
[ -d build/python/CMakeFiles/_lithfill.dir ] && targets+=(_lithfill)
cmake --build build -j"$(nproc)" --target "${targets[@]}"

out=out/example
mkdir -p "$out"
ex=examples
# The five global datasets at 1 degree are generated, not stored, on the
# Earth's own land and sea (gmt and its coastline database), anew at every run
# so that they always match the generator.
mkdir -p "$ex/data"
build/make_datasets --earth --spacing 1 --out "$ex/data"
# The same datasets as netCDF, which the README's Python example reads.
build/make_datasets --earth --spacing 1 --format netcdf --out "$ex/data/nc"

status=0
# --batch: the pauses do not wait; the dataset notes and the summary of the
# run go to the terminal (standard error).
build/lithfill2023 --batch --report "$out/example-report.json" \
  "$out/example.log" "$ex/earth.params" "$ex/global.feg" \
  "$ex/data/elevation.grd" "$ex/data/heatflow.grd" "$ex/data/age.grd" \
  "$ex/data/crust.grd" "$ex/data/mantle.grd" "$out/example-filled.feg" \
  > "$out/console.txt" || status=$?

if [ "$status" -eq 0 ]; then
  build/lithfill-map "$out/example-filled.feg" "$out/example-map.png" || status=$?
fi

echo
echo "Exit status: $status"
echo "Console:  $out/console.txt"
echo "Log:      $out/example.log"
echo "New grid: $out/example-filled.feg"
echo "Report:   $out/example-report.json"
echo "Maps:     $out/example-map.png"
if [ -f build/python/interpreter ]; then
  echo "Python:   PYTHONPATH=build/python $(cat build/python/interpreter)   (the interpreter the build found)"
fi
exit "$status"
