#!/usr/bin/env bash
# Prints the name of the Debian package that holds the sanitizer and libFuzzer
# runtime of the clang on the PATH (libclang-rt-<major version>-dev).
set -euo pipefail
version=$(clang --version 2>/dev/null | sed -n 's/^.*clang version \([0-9][0-9]*\)\..*$/\1/p' | head -n 1)
if [ -z "$version" ]; then
  echo "cannot tell the version of clang (is it installed?)" >&2
  exit 1
fi
echo "libclang-rt-$version-dev"
