#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# This is the only place the package list lives.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-declarative-dev qt6-qpa-plugins
  liblcms2-dev libraw-dev libjpeg62-turbo-dev libturbojpeg0-dev libwebp-dev libjxl-dev
  libopenjp2-7-dev libavif-dev libaom-dev libdav1d-dev libzstd-dev zlib1g-dev libpng-dev
  libtiff-dev libstb-dev libtinyexr-dev libheif-dev libgmic-dev libgegl-dev libbabl-dev
  xvfb xauth fonts-dejavu-core
)

# `--fuzz` adds the compiler and runtime of the libFuzzer targets (fuzz/), which
# `make test` does not build.
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
