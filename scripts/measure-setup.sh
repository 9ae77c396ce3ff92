#!/usr/bin/env bash
# Times the set-up of a fresh clone: clones this checkout at a commit into a
# temporary folder, runs `make run` and then `make test` there with an empty
# compiler cache of its own, and prints both wall times and the size of the
# build folder. Nothing in this checkout changes, and the temporary folder is
# removed however the script ends.
#
#   scripts/measure-setup.sh [COMMIT [JOBS]]    COMMIT: HEAD; JOBS: $JOBS, else 8
#
# Only committed work is measured. TMPDIR chooses where the clone goes (it
# needs the room of a whole build).
set -euo pipefail

commit=${1:-HEAD}
jobs=${2:-${JOBS:-8}}
if [[ ! "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "measure-setup: JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
source_dir=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)
sha=$(git -C "$source_dir" rev-parse --verify --quiet "$commit^{commit}") || {
  echo "measure-setup: '$commit' names no commit of $source_dir" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-measure-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# A clone that borrows this checkout's objects (read only) and checks out the commit.
git clone --quiet --shared --no-checkout "$source_dir" "$work/velmor"
git -C "$work/velmor" checkout --quiet --detach "$sha"

export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"

# Runs one make goal in the clone; prints its wall time in seconds.
timed_make() {
  local goal=$1 log="$work/$1.log" start end status=0
  start=$(date +%s.%N)
  make -C "$work/velmor" "$goal" JOBS="$jobs" >"$log" 2>&1 || status=$?
  end=$(date +%s.%N)
  if [[ $status -ne 0 ]]; then
    echo "measure-setup: make $goal failed (status $status); the end of its output:" >&2
    tail -n 40 "$log" >&2
  fi
  LC_ALL=C awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }'
  return $status
}

echo "commit $sha, JOBS=$jobs, empty compiler cache"
run_seconds=$(timed_make run) || exit 1
echo "make run:  ${run_seconds} s"
test_status=0
test_seconds=$(timed_make test) || test_status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$work/test.log" || true)
echo "make test: ${test_seconds} s${summary:+ ($summary)}"
# CTest's list of the tests that failed, when some did.
sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$work/test.log"
build_kib=$(du -sk "$work/velmor/build" | cut -f1)
LC_ALL=C awk -v k="$build_kib" 'BEGIN { printf "build folder: %.2f GiB\n", k / 1048576 }'
exit $test_status
