#!/usr/bin/env bash
# Has Inkscape 1.2 (Debian's inkscape) turn the hand-written gradient, paint,
# mask and marker files into its own: every object is converted to a path and
# moved, so Inkscape re-authors the gradients (forked copies behind href
# chains, user space coordinates, gradient transforms), the clip and mask
# content and the marked lines and polylines (as relative path data). The
# tests read the committed results; run this only to make them again.
set -euo pipefail
cd "$(dirname "$0")"
for name in gradients masks paints markers; do
  HOME=$(mktemp -d) inkscape --actions="select-all:all;object-to-path;transform-translate:4,2;export-plain-svg;export-type:svg;export-filename:inkscape-$name.svg;export-do" \
    "$name.svg" 2>/dev/null
done
