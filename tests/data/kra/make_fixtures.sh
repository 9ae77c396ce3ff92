#!/usr/bin/env bash
# Writes the Krita fixtures of this folder with Krita itself (Debian's krita
# package, on a virtual X display: Krita asks for the xcb platform whatever
# QT_QPA_PLATFORM says): small layered OpenRaster files made here with
# ImageMagick and Python's zipfile are exported to .kra, and each .kra is
# exported again to PNG, Krita's own composite of the file.
# Krita's scripting also needs python3-pyqt5, which only this script uses:
# the tests read the results (one OpenRaster writer test runs krita itself).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# layers: a 130 x 70 canvas (3 x 2 tiles of 64): an opaque gradient at the
# bottom, a half-transparent noise square moved to (70, 20) inside a group,
# and a hidden red bar on top.
convert -size 130x70 gradient:'#204080-#f0c010' -rotate 0 PNG32:"$work/bottom.png"
convert -size 40x30 xc:none -seed 7 +noise Random -channel A -evaluate set 50% +channel PNG32:"$work/noise.png"
convert -size 130x10 xc:'#ff0000' PNG32:"$work/bar.png"
cat > "$work/stack.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<image w="130" h="70" xres="150" yres="150">
 <stack>
  <layer name="Bar" src="data/bar.png" visibility="hidden" x="0" y="30"/>
  <stack name="Folder">
   <layer name="Noise" src="data/noise.png" x="70" y="20"/>
  </stack>
  <layer name="Bottom" src="data/bottom.png"/>
 </stack>
</image>
XML
printf 'image/openraster' > "$work/mimetype"
python3 - "$work" <<'PY'
import sys, zipfile, os
w = sys.argv[1]
with zipfile.ZipFile(os.path.join(w, "layers.ora"), "w") as z:
    z.write(os.path.join(w, "mimetype"), "mimetype", zipfile.ZIP_STORED)
    z.write(os.path.join(w, "stack.xml"), "stack.xml", zipfile.ZIP_DEFLATED)
    for name in ("bottom", "noise", "bar"):
        z.write(os.path.join(w, name + ".png"), "data/%s.png" % name, zipfile.ZIP_DEFLATED)
PY

run_krita() { xvfb-run -a krita "$@"; }
run_krita "$work/layers.ora" --export --export-filename "$here/layers.kra"
run_krita "$here/layers.kra" --export --export-filename "$here/layers.png"

# tree, rgba16, linear16, float, gray, cmyk, filters, styles: layered documents made with Krita's scripting
# (make_kra_fixtures.py): groups, a clone, a file layer reading the picture
# beside them, Inherit Alpha, blend modes, labels, locks; single layers at 16
# bits, in 32-bit float, in gray and in CMYK; and a Gaussian blur and an invert
# filter layer. Krita 5.1's scripting cannot save transparency masks, filter
# masks, fill or vector layers, so crafted archives test those. styles puts
# four layer effects Krita read from ../psd/effects.psd on layers of its own.
convert -size 12x8 gradient:'#ff0000-#0000ff' PNG32:"$here/tree-picture.png"
cp "$here/make_kra_fixtures.py" "$work/"
PYTHONPATH="$work" xvfb-run -a kritarunner -s make_kra_fixtures -f main "$here"
rm -f "$here"/*.kra~

# Krita's own OpenRaster exports of two of them, for the OpenRaster reader.
run_krita "$here/layers.kra" --export --export-filename "$here/../ora/krita-layers.ora"
run_krita "$here/tree.kra" --export --export-filename "$here/../ora/krita-tree.ora"
