#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# bounded fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# clang first: the runtime package to install goes with its version.
scripts/install-deps.sh clang
scripts/install-deps.sh "$(scripts/clang-runtime-package.sh)"

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== the same tests with AddressSanitizer and UndefinedBehaviorSanitizer"
# The Python module is left out here: an extension built with the sanitizers
# loads into the system's interpreter only with their runtime preloaded.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLF_SANITIZE=ON -DLF_BUILD_BENCH=OFF -DLF_PYTHON=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x scripts/fuzz.sh ]; then
  echo "== bounded fuzzing"
  scripts/fuzz.sh bounded
fi
