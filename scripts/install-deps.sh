#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# This is the only place the package list lives.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-declarative-dev qt6-qpa-plugins
  # Theme sounds play through Qt Multimedia's audio sink.
  qt6-multimedia-dev
  liblcms2-dev libraw-dev libjpeg62-turbo-dev libturbojpeg0-dev libwebp-dev libjxl-dev
  libopenjp2-7-dev libavif-dev libaom-dev libdav1d-dev libzstd-dev zlib1g-dev libpng-dev libdeflate-dev
  libtiff-dev libstb-dev libtinyexr-dev libheif-dev libgmic-dev libgegl-dev libbabl-dev
  # The G'MIC benchmark times the gmic command-line program beside velmor-mcp on the same PNG.
  gmic
  # The GIMP reader's blur bake is compared with the gegl program on the same pixels.
  gegl
  # velmor-gegl-host loads GEGL at run time: its operation modules and its message catalogues.
  libgegl-0.4-0 libgegl-common
  xvfb xauth fonts-dejavu-core qt6-image-formats-plugins locales
  # The applications-menu entry tests check the written desktop file with desktop-file-validate.
  desktop-file-utils
  # Theme package tests archive their packages with the zip program and list exported ones with unzip.
  zip unzip
  # The sanitizer build links its ~200 test programs with lld, debug sections compressed.
  lld
  # A private session bus for the tests of revealing files in the file browser.
  dbus-daemon
  # The fonts that the font-matching and text tests name: metric-compatible Liberation families and Noto (Noto Sans has no Hebrew and Noto Sans Hebrew no Greek, so the substitution tests type into them); the URW fonts come with ghostscript.
  fonts-liberation2 fonts-noto-core fonts-urw-base35
  # OpenType features of text runs are shaped with HarfBuzz; Linux Libertine has the small
  # caps, fractions and ligatures the feature tests look for.
  libharfbuzz-dev fonts-linuxlibertine
  # A free CMYK profile for the working space when the user names none (ghostscript's default_cmyk.icc).
  libgs-common
  # The free sRGB profile the CMYK open tests convert through (/usr/share/color/icc/sRGB.icc).
  icc-profiles-free
  # Independent readers and a reference compositor for the tests and benchmarks.
  imagemagick python3-psd-tools libvips-dev libvips-tools netpbm gifsicle
  # transicc, which applies the colour lookup device links PSD files embed.
  liblcms2-utils
  # RGB display profiles the installed-profile lists are tested over (/usr/share/color/icc/colord).
  colord-data
  # Independent writer and reader of animated PNG files.
  apngasm apngdis
  # The gegl program, beside which the adjustment benchmark times ours.
  gegl
  # Independent reader, writer and checker of metadata blocks (EXIF, XMP, IPTC) and XML.
  libimage-exiftool-perl libxml2-utils
  # The MinGW resource compiler and linker build the legacy plug-in test fixtures.
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  # WebP files with EXIF and XMP chunks (webpmux), and a JPEG decoder of our exported files (djpeg).
  webp libjpeg-turbo-progs
  # 12-bit and lossless JPEG streams inside DICOM files, and their reference decoder (dcmtk's
  # dump2dcm, dcmcjpeg, dcmdump and dcmj2pnm).
  dcmtk
  # Krita reads the OpenRaster files we write and exports them as PNG (it wants an X display: xvfb).
  krita
  # Independent writers and readers of TIFF files: libtiff's tools join, edit and dump
  # directories, tifffile writes layered and multi-page TIFFs from the tests.
  libtiff-tools python3-tifffile
  # LibRaw's own tools: raw-identify checks the test DNGs, dcraw_emu develops beside us in the benchmark.
  libraw-bin
  # An independent decoder of our JPEG XL exports (djxl).
  libjxl-tools
  # HEIF and AVIF files from tagged JPEG and PNG files, and their structure report (heif-enc, heif-info).
  libheif-examples
  # The JPEG 2000 codestream report of our exports (opj_dump).
  libopenjp2-tools
  # An independent decoder of BC6H and BC7 textures (Pillow's DDS reader).
  python3-pil
  # ImageMagick in process, beside our own codecs in the benchmarks.
  libmagickwand-6.q16-dev
  # Independent writers, readers and checkers of PDF files: qpdf rewrites and checks them,
  # poppler-utils reports pages and boxes, ghostscript writes them.
  qpdf poppler-utils ghostscript
  # OpenSSL's command checks our own digests and ciphers of the PDF security handler.
  openssl
  # libcrypto hashes the connector's state token.
  libssl-dev
  # An independent SVG renderer (rsvg-convert) beside our SVG import.
  librsvg2-bin
  # A bitmap tracer beside which the image trace benchmark times ours.
  potrace
  # Another program on the clipboard: the exchange tests run the window on Xvfb beside xclip.
  xclip
  # The scanner sheet scans through SANE; its tests scan from SANE's test backend and
  # compare with scanimage.
  libsane-dev sane-utils
  # An independent CSS parser that reads back the CSS of layers.
  python3-tinycss2
  # Text recognition on this system reads through Tesseract; its English data, and the tesseract
  # command that the engine's tests and benchmark compare with.
  libtesseract-dev tesseract-ocr tesseract-ocr-eng
  # The TypeScript compiler type-checks the control kit's example scripts against its declarations.
  node-typescript
  # An independent reader of old-layout Photoshop brush files (abr2gbr), beside npm for ag-psd below.
  abr2gbr nodejs
  # GIMP's batch mode writes the layered file that the GIMP-file open benchmark reads.
  gimp
  # The connector sets fontconfig's fonts up on a worker while it starts.
  libfontconfig-dev
  # The image service keeps its API key in the Secret Service through libsecret; its tests
  # start gnome-keyring on a private bus and read the item back with secret-tool.
  libsecret-1-dev libsecret-tools gnome-keyring
)

# The compiler and runtime of the libFuzzer targets (fuzz/), which `make fuzz`
# builds (scripts/fuzz-build-check.sh builds and runs one); llvm gives the
# sanitizers their symbolizer (llvm-symbolizer).
packages+=(clang libclang-rt-14-dev llvm)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests of stored numbers run under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# Independent ABR readers check the test ABR builder's bytes: abr2gbr (above) for
# versions 1 and 2, ag-psd's readAbr for versions 6 and later, kept in a folder
# only the tests use.
if [[ ! -f /opt/velmor-test-node/node_modules/ag-psd/package.json ]]; then
  echo "Installing ag-psd into /opt/velmor-test-node"
  "${sudo_cmd[@]}" npm install --no-audit --no-fund --prefix /opt/velmor-test-node ag-psd@31.0.2
fi
# No Debian program writes or reads Aseprite files: ase-parser (MIT) reads back
# the files of the Aseprite writer, in the same test tools folder.
if [[ ! -f /opt/velmor-test-node/node_modules/ase-parser/package.json ]]; then
  echo "Installing ase-parser into /opt/velmor-test-node"
  "${sudo_cmd[@]}" npm install --no-audit --no-fund --prefix /opt/velmor-test-node ase-parser@0.0.19
fi
