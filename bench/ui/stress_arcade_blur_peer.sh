#!/bin/sh
# The peer figure beside the stress test's arcade glass step: libvips
# gaussblur of a pane the size of the glass layer's blurred area, at the
# surface blur's radius as sigma, for the quick (1024) and standard (4096)
# canvases, and ImageMagick writing a scene picture as PSD. One run each;
# times in milliseconds.
# Usage: bench/ui/stress_arcade_blur_peer.sh [scene.png]
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }

for side in 1024 4096; do
    # The arcade screen (s(1.11), s(0.385), s(0.28), s(0.19)) inset by s(0.004) on every side.
    inset=$(( (side * 4 + 500) / 1000 ))
    width=$(( (side * 28 + 50) / 100 - 2 * inset ))
    height=$(( (side * 19 + 50) / 100 - 2 * inset ))
    if [ "$side" -lt 1024 ]; then sigma=2; else sigma=$(( side / 512 )); fi
    # Twenty panes stacked, so the blur outweighs the program's start-up.
    vips black "$work/pane.v" "$width" $(( height * 20 )) --bands 4
    vips linear "$work/pane.v" "$work/grey.v" "120 132 150 255" "0 0 0 0" --uchar
    # A plain copy first: the program's start-up, taken off the blur's time.
    start=$(now_ms)
    vips copy "$work/grey.v" "$work/copied.v"
    copied=$(( $(now_ms) - start ))
    start=$(now_ms)
    vips gaussblur "$work/grey.v" "$work/blurred.v" "$sigma"
    blurred=$(( $(now_ms) - start ))
    echo "gaussblur 20 x ${width}x${height} sigma ${sigma} (canvas ${side}): ${blurred} ms, copy ${copied} ms, per pane $(( (blurred - copied) / 20 )) ms"
done

if [ $# -ge 1 ]; then
    start=$(now_ms)
    convert "$1" "$work/scene.psd"
    end=$(now_ms)
    echo "ImageMagick PNG to PSD ($1): $((end - start)) ms"
fi
