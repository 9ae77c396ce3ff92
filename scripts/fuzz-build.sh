#!/usr/bin/env bash
# Configures the libFuzzer build (fuzz/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, no tests) in the given folder and builds the
# given targets, or every fuzz target when none is given. `make fuzz` and the
# test that keeps one target built both come here, so that they build alike.
#
# Usage: scripts/fuzz-build.sh <build folder> [target ...]
# Environment: FUZZ_BUILD_JOBS (the number of processors), FUZZ_CMAKE_ARGS
# (more configure arguments, split at spaces).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz-build.sh <build folder> [target ...]}
shift
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
read -r -a extra <<<"${FUZZ_CMAKE_ARGS:-}"

# clang 14 is the compiler Debian installs and the one whose gaps broke this
# build; a newer default clang would hide them.
cc=clang
cxx=clang++
if ! clang++ --version 2>/dev/null | grep -q 'version 14\.'; then
  cc=clang-14
  cxx=clang++-14
fi
CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_FUZZERS=ON "${extra[@]}" >/dev/null
if [[ $# -gt 0 ]]; then
  targets=()
  for target in "$@"; do
    targets+=(--target "$target")
  done
  cmake --build "$build" -j "$jobs" "${targets[@]}"
else
  cmake --build "$build" -j "$jobs"
fi
