#!/usr/bin/env bash
# Prints the slowest tests of a CTest run from its output log (ctest --output-log),
# then CTest's closing summary again, so that it stays the run's last lines.
set -euo pipefail
log=$1
count=${2:-20}
echo
echo "The $count slowest tests:"
sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2 \1/p' "$log" |
  sort -rn | head -n "$count" | awk '{ printf "%9.2f s  %s\n", $1, $2 }'
echo
sed -n '/tests passed, [0-9]* tests* failed out of/,$p' "$log"
