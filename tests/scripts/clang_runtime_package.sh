#!/usr/bin/env bash
# scripts/clang-runtime-package.sh names the runtime package of whichever clang
# is on the PATH: fake clangs print the version lines of several releases.
set -euo pipefail
script=$1/scripts/clang-runtime-package.sh
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
check() {
  local line=$1 want=$2
  printf '#!/bin/sh\necho "%s"\necho "Target: x86_64-pc-linux-gnu"\n' "$line" >"$bin/clang"
  chmod +x "$bin/clang"
  local got
  got=$(PATH="$bin:$PATH" "$script")
  if [ "$got" != "$want" ]; then
    echo "for \"$line\": got \"$got\", want \"$want\"" >&2
    exit 1
  fi
}
check "Debian clang version 14.0.6" libclang-rt-14-dev
check "Debian clang version 16.0.6 (15)" libclang-rt-16-dev
check "Ubuntu clang version 18.1.3 (1ubuntu1)" libclang-rt-18-dev
check "clang version 19.1.7" libclang-rt-19-dev
# Without a clang the script fails instead of naming a package.
printf '#!/bin/sh\nexit 127\n' >"$bin/clang"
if PATH="$bin:$PATH" "$script" >/dev/null 2>&1; then
  echo "a clang that does not run still gives a package name" >&2
  exit 1
fi
