#!/usr/bin/env bash
# The test that keeps the fuzz build built: builds one libFuzzer target in the
# given folder the way `make fuzz` does (scripts/fuzz-build.sh), then runs it
# on a few hundred generated inputs, so that the program it links starts and
# reads. A compile error that only clang reports fails here.
#
# Usage: scripts/fuzz-build-check.sh <build folder> <target>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz-build-check.sh <build folder> <target>}
target=${2:?usage: fuzz-build-check.sh <build folder> <target>}

bash "$root/scripts/fuzz-build.sh" "$build" "$target"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-fuzz-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$work"
"$build/fuzz/$target" -runs=300 -seed=1 -rss_limit_mb=2560 -artifact_prefix="$work/" 2>"$work/log" || {
  tail -40 "$work/log" >&2
  exit 1
}
grep -q "Done 300 runs" "$work/log" || { tail -40 "$work/log" >&2; exit 1; }
echo "$target built and ran 300 inputs"
