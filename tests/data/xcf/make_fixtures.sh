#!/usr/bin/env bash
# Writes the GIMP fixtures of this folder with GIMP 2.10's batch mode (Debian
# package "gimp"), each beside GIMP's own flattened PNG of it (the visible
# layers merged, transparency kept). Run by hand when the fixtures change:
#   bash tests/data/xcf/make_fixtures.sh [folder-of-the-psd-fixtures]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
psd=${1:-/work/shared/fixtures/psd}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$psd/groups.psd" "$psd/masks.psd" "$work/"
cd "$work"
cat > fixtures.scm <<'SCM'
(define (merged-png image path)
  (let* ((copy (car (gimp-image-duplicate image)))
         (merged (car (gimp-image-merge-visible-layers copy CLIP-TO-IMAGE))))
    (file-png-save2 RUN-NONINTERACTIVE copy merged path path 0 9 0 0 0 0 0 0 0)
    (gimp-image-delete copy)))

(define (save-xcf image name)
  (gimp-xcf-save 0 image (car (gimp-image-get-active-drawable image)) name name)
  (merged-png image (string-append name ".png")))

(define (from-psd psd name)
  (let ((image (car (gimp-file-load RUN-NONINTERACTIVE psd psd))))
    (save-xcf image name)))

(define (filled image name r g b x y w h opacity mode)
  (let ((layer (car (gimp-layer-new image w h RGBA-IMAGE name opacity mode))))
    (gimp-image-insert-layer image layer 0 -1)
    (gimp-layer-set-offsets layer x y)
    (gimp-context-set-foreground (list r g b))
    (gimp-drawable-fill layer FILL-FOREGROUND)
    layer))

; Layers in several modes, a hidden one, offsets, opacity, a colour tag,
; locks, a group, guides, a path and a resolution of 150 ppi.
(define (modes name)
  (let* ((image (car (gimp-image-new 40 30 RGB)))
         (base (filled image "Base" 200 120 40 0 0 40 30 100 LAYER-MODE-NORMAL))
         (group (car (gimp-layer-group-new image)))
         (multiply (car (gimp-layer-new image 20 14 RGBA-IMAGE "Multiply" 100 LAYER-MODE-MULTIPLY)))
         (screen (car (gimp-layer-new image 12 10 RGBA-IMAGE "Screen" 60 LAYER-MODE-SCREEN)))
         (hidden (filled image "Hidden" 0 0 255 0 0 40 30 100 LAYER-MODE-NORMAL))
         (vectors (car (gimp-vectors-new image "Outline"))))
    (gimp-item-set-name group "Folder")
    (gimp-image-insert-layer image group 0 0)
    (gimp-image-insert-layer image multiply group 0)
    (gimp-layer-set-offsets multiply 4 6)
    (gimp-context-set-foreground '(40 160 220))
    (gimp-drawable-fill multiply FILL-FOREGROUND)
    (gimp-image-insert-layer image screen group 0)
    (gimp-layer-set-offsets screen 22 12)
    (gimp-context-set-foreground '(90 200 60))
    (gimp-drawable-fill screen FILL-FOREGROUND)
    (gimp-item-set-visible hidden FALSE)
    (gimp-item-set-color-tag screen COLOR-TAG-ORANGE)
    (gimp-item-set-lock-position base TRUE)
    (gimp-layer-set-lock-alpha multiply TRUE)
    (gimp-image-add-hguide image 10)
    (gimp-image-add-vguide image 25)
    (gimp-image-set-resolution image 150 150)
    (gimp-image-insert-vectors image vectors 0 0)
    (gimp-vectors-stroke-new-from-points vectors 0 24
      (list->vector '(2 2 2 2 2 2  30 4 30 4 30 4  30 25 30 25 30 25  4 25 4 25 4 25)) TRUE)
    (gimp-image-set-active-layer image multiply)
    (save-xcf image name)
    image))

; Composites as Velmor does: in perceptual rather than linear light, the
; default of GIMP 2.10 that GIMP files do not record for the reader.
(define (perceptual image)
  (let loop ((items (vector->list (cadr (gimp-image-get-layers image)))))
    (unless (null? items)
      (let ((item (car items)))
        (gimp-layer-set-composite-space item LAYER-COLOR-SPACE-RGB-PERCEPTUAL)
        (when (= TRUE (car (gimp-item-is-group item)))
          (loop (vector->list (cadr (gimp-item-get-children item)))))
        (loop (cdr items))))))

; An opaque background under nested groups, a masked layer, offsets,
; opacity, a hidden layer and a multiply layer at the top level.
(define (tree name)
  (let* ((image (car (gimp-image-new 48 36 RGB)))
         (back (filled image "Back" 230 230 210 0 0 48 36 100 LAYER-MODE-NORMAL))
         (nest (car (gimp-layer-group-new image)))
         (inner (car (gimp-layer-group-new image)))
         (masked (car (gimp-layer-new image 30 20 RGBA-IMAGE "Masked" 100 LAYER-MODE-NORMAL)))
         (moved (car (gimp-layer-new image 10 10 RGBA-IMAGE "Moved" 100 LAYER-MODE-NORMAL))))
    (gimp-item-set-name nest "Nest")
    (gimp-layer-set-opacity nest 70)
    (gimp-image-insert-layer image nest 0 0)
    (gimp-image-insert-layer image masked nest 0)
    (gimp-layer-set-offsets masked 3 4)
    (gimp-context-set-foreground '(200 30 30))
    (gimp-drawable-fill masked FILL-FOREGROUND)
    (let ((mask (car (gimp-layer-create-mask masked ADD-MASK-WHITE))))
      (gimp-layer-add-mask masked mask)
      (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 3 4 12 20)
      (gimp-context-set-foreground '(0 0 0))
      (gimp-drawable-edit-fill mask FILL-FOREGROUND)
      (gimp-selection-none image))
    (gimp-item-set-name inner "Inner")
    (gimp-image-insert-layer image inner nest 0)
    (gimp-image-insert-layer image moved inner 0)
    (gimp-layer-set-offsets moved 30 20)
    (gimp-context-set-foreground '(20 180 90))
    (gimp-drawable-fill moved FILL-FOREGROUND)
    (let ((half (filled image "Half" 30 60 220 20 2 24 14 50 LAYER-MODE-NORMAL)))
      (gimp-image-reorder-item image half 0 0))
    (let ((shade (filled image "Shade" 120 200 255 0 24 48 12 100 LAYER-MODE-MULTIPLY)))
      (gimp-image-reorder-item image shade 0 0))
    (let ((off (filled image "Off" 0 0 0 0 0 48 36 100 LAYER-MODE-NORMAL)))
      (gimp-item-set-visible off FALSE))
    (perceptual image)
    (save-xcf image name)))

(define (layer-in image parent name r g b x y w h opacity mode)
  (let ((layer (car (gimp-layer-new image w h RGBA-IMAGE name opacity mode))))
    (gimp-image-insert-layer image layer parent 0)
    (gimp-layer-set-offsets layer x y)
    (gimp-context-set-foreground (list r g b))
    (gimp-drawable-fill layer FILL-FOREGROUND)
    layer))

; An Erase layer at 60 % over a clip-to-backdrop layer on a half-canvas
; layer, a group whose clip-to-backdrop layer lies partly past two layers
; below it, and a Split layer over everything. Backdrops are opaque or
; empty, where masks made from them match GIMP exactly.
(define (composite name)
  (let* ((image (car (gimp-image-new 40 30 RGB)))
         (left (layer-in image 0 "Left" 200 120 40 0 0 20 30 100 LAYER-MODE-NORMAL))
         (clip (layer-in image 0 "Clip" 40 160 220 5 5 30 10 100 LAYER-MODE-NORMAL))
         (eraser (layer-in image 0 "Eraser" 0 0 0 10 0 6 30 60 LAYER-MODE-ERASE))
         (folder (car (gimp-layer-group-new image))))
    (gimp-layer-set-composite-mode clip LAYER-COMPOSITE-CLIP-TO-BACKDROP)
    (gimp-item-set-name folder "Folder")
    (gimp-image-insert-layer image folder 0 0)
    (layer-in image folder "P1" 90 200 60 20 0 10 30 100 LAYER-MODE-NORMAL)
    (layer-in image folder "P2" 250 240 20 30 0 10 22 100 LAYER-MODE-NORMAL)
    (let ((over (layer-in image folder "Over" 230 30 120 15 18 25 10 100 LAYER-MODE-NORMAL)))
      (gimp-layer-set-composite-mode over LAYER-COMPOSITE-CLIP-TO-BACKDROP))
    (layer-in image 0 "Split" 0 0 0 0 12 40 4 100 LAYER-MODE-SPLIT)
    (perceptual image)
    (save-xcf image name)
    image))

; Text layers in Liberation: a centred bold one in blue, and one painted on
; after its text was set (GIMP keeps its text, marked as modified).
(define (text name)
  (let* ((image (car (gimp-image-new 160 60 RGB)))
         (back (filled image "Back" 255 255 255 0 0 160 60 100 LAYER-MODE-NORMAL)))
    (let ((hello (car (gimp-text-layer-new image "Hello GIMP" "Liberation Sans Bold" 24 PIXELS))))
      (gimp-image-insert-layer image hello 0 0)
      (gimp-layer-set-offsets hello 6 4)
      (gimp-text-layer-set-color hello '(0 0 255))
      (gimp-text-layer-set-justification hello TEXT-JUSTIFY-CENTER))
    (let ((painted (car (gimp-text-layer-new image "Painted" "Liberation Serif" 18 PIXELS))))
      (gimp-image-insert-layer image painted 0 0)
      (gimp-layer-set-offsets painted 6 32)
      (gimp-text-layer-set-color painted '(200 0 0))
      (gimp-context-set-foreground '(0 160 0))
      (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 8 36 20 4)
      (gimp-drawable-edit-fill painted FILL-FOREGROUND)
      (gimp-selection-none image))
    (perceptual image)
    (save-xcf image name)))

; Fonts load in the background; text layers need them loaded.
(gimp-fonts-refresh)
(text "text.xcf")
(from-psd "groups.psd" "groups.xcf")
(tree "tree.xcf")
(let ((image (composite "composite.xcf")))
  (gimp-file-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image)) "composite.xcf.bz2"
                  "composite.xcf.bz2")
  (gimp-file-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image)) "composite.xcf.xz"
                  "composite.xcf.xz"))
(from-psd "masks.psd" "masks.xcf")
(let ((image (modes "modes.xcf")))
  (gimp-file-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image)) "modes.xcf.gz" "modes.xcf.gz")
  (gimp-image-convert-precision image 250)
  (save-xcf image "modes-u16.xcf")
  (gimp-image-convert-precision image 600)
  (save-xcf image "modes-float.xcf"))
(gimp-quit 0)
SCM
gimp -i -d -f -b - < fixtures.scm
for f in groups masks tree composite modes modes-u16 modes-float text; do
  cp "$f.xcf" "$f.xcf.png" "$here/"
done
cp modes.xcf.gz composite.xcf.bz2 composite.xcf.xz "$here/"

# bzip2's and xz's own output for the decoders: 300000 bytes of runs of "A" and
# pseudo-random letters (three blocks at level 1, one at level 9), and
# 1 MiB and one byte of (i * 7) mod 251.
python3 - <<'PY'
def noise(n):
    out, x = bytearray(), 1
    for i in range(n):
        if (i // 1000) % 4 == 0:
            out.append(65)
        else:
            x = (x * 1103515245 + 12345) % 2147483648
            out.append(97 + ((x >> 16) & 3))
    return bytes(out)
open("noise.bin", "wb").write(noise(300000))
open("pattern.bin", "wb").write(bytes((i * 7) % 251 for i in range(1048577)))
PY
bzip2 -1 -c noise.bin > "$here/noise-1.bz2"
bzip2 -9 -c noise.bin > "$here/noise-9.bz2"
bzip2 -9 -c pattern.bin > "$here/pattern-mib.bz2"
xz -1 -c noise.bin > "$here/noise-1.xz"
xz -9 -c noise.bin > "$here/noise-9.xz"
xz -9 -c pattern.bin > "$here/pattern-mib.xz"
# Every check type, and an x86 branch filter before LZMA2.
for check in none crc32 crc64 sha256; do
  xz -9 -C "$check" -c composite.xcf > "$here/composite-$check.xz"
done
xz --x86 --lzma2 -c composite.xcf > "$here/composite-x86.xz"
