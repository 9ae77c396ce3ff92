#!/usr/bin/env bash
# A short run of every libFuzzer target (fuzz/), a few at a time: each starts
# from seed files (the test data of its kind, or small files that ImageMagick,
# netpbm and printf make here), runs for FUZZ_SECONDS and reports its
# executions. A crash, a leak, a timeout or running out of memory keeps the
# input under build/fuzz/findings/<target>/ and fails the run.
#
# Usage: scripts/fuzz-smoke.sh [build/fuzz] [target ...]
# Environment: FUZZ_SECONDS (60), FUZZ_JOBS (4), FUZZ_RSS_MB (2560).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/fuzz}" && pwd) || exit 2
shift || true
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-4}
rss=${FUZZ_RSS_MB:-2560}
work=$build/smoke
rm -rf "$work"
mkdir -p "$work/seeds" "$work/logs"
findings=$build/findings
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x -printf '%f\n' | sort)
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets under $build/fuzz: run make fuzz first" >&2
  exit 2
fi

# Small images of every kind the tools here write.
images=$work/seeds/images
mkdir -p "$images"
make_images() {
  local convert=convert
  command -v "$convert" >/dev/null || return 0
  "$convert" -size 7x5 gradient:red-blue "$images/base.png" 2>/dev/null || return 0
  "$convert" -size 6x4 xc:'rgba(10,200,30,0.5)' "$images/alpha.png" 2>/dev/null
  for ext in bmp tga pcx gif ico hdr dds jp2 j2k tif; do
    "$convert" "$images/base.png" "$images/base.$ext" 2>/dev/null
    "$convert" "$images/alpha.png" "$images/alpha.$ext" 2>/dev/null
  done
  "$convert" "$images/base.png" -colors 4 "BMP3:$images/indexed.bmp" 2>/dev/null
  "$convert" "$images/base.png" -compress RLE "$images/rle.tga" 2>/dev/null
  "$convert" -delay 10 "$images/base.png" "$images/alpha.png" "$images/animated.gif" 2>/dev/null
  "$convert" "$images/alpha.png" -define dds:compression=dxt5 "$images/dxt5.dds" 2>/dev/null
  "$convert" "$images/base.png" "$images/base.heic" 2>/dev/null
  "$convert" "$images/base.png" "$images/base.avif" 2>/dev/null
  if command -v pngtopnm >/dev/null && command -v ppmtoilbm >/dev/null; then
    pngtopnm "$images/base.png" 2>/dev/null | ppmtoilbm 2>/dev/null >"$images/base.iff"
    pngtopnm "$images/base.png" 2>/dev/null | ppmtoilbm -24force 2>/dev/null >"$images/deep.iff"
  fi
  if command -v cjxl >/dev/null; then
    cjxl -q 100 "$images/base.png" "$images/base.jxl" >/dev/null 2>&1
    cjxl -q 80 "$images/alpha.png" "$images/alpha.jxl" >/dev/null 2>&1
  fi
}
make_images

# seeds <target> <prefix byte or -> <files...>: copies the files that exist
# into the target's corpus, each after the byte when one is given.
seeds() {
  local target=$1 prefix=$2
  shift 2
  local corpus=$work/corpus/$target
  mkdir -p "$corpus"
  local file
  for file in "$@"; do
    [[ -f "$file" ]] || continue
    local out
    out="$corpus/$(basename "$file")"
    if [[ "$prefix" == "-" ]]; then
      cp "$file" "$out"
    else
      { printf "\\x$prefix"; cat "$file"; } >"$out"
    fi
  done
}

data=$root/tests/data
fixtures=$root/../shared/fixtures
[[ -d "$fixtures" ]] || fixtures=/work/shared/fixtures
printf 'TITLE "seed"\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n' >"$work/seeds/seed.cube"
printf '0 512 1023\n0 0 0\n4095 0 0\n0 4095 0\n4095 4095 0\n0 0 4095\n4095 0 4095\n0 4095 4095\n4095 4095 4095\n' >"$work/seeds/seed.3dl"
printf '{"name": "Seed", "folder": "Fuzz", "spacing": 0.3}' >"$work/seeds/sidecar.json"
preset_entry() {  # <out> <file>: a sidecar length, the sidecar, the file
  local size
  size=$(stat -c %s "$work/seeds/sidecar.json")
  { printf "\\x$(printf %02x $((size % 256)))\\x$(printf %02x $((size / 256)))"; cat "$work/seeds/sidecar.json" "$2"; } >"$1"
}
preset_entry "$work/seeds/entry-png" "$images/base.png"
preset_entry "$work/seeds/entry-gray" "$images/alpha.png"

for target in "${targets[@]}"; do
  case $target in
    bmp_reader_fuzz) seeds "$target" - "$images"/*.bmp ;;
    tga_reader_fuzz) seeds "$target" - "$images"/*.tga ;;
    pcx_reader_fuzz) seeds "$target" - "$images"/*.pcx ;;
    ico_reader_fuzz) seeds "$target" - "$images"/*.ico ;;
    ilbm_reader_fuzz) seeds "$target" - "$images"/*.iff ;;
    gif_reader_fuzz) seeds "$target" - "$images"/*.gif ;;
    hdr_reader_fuzz) seeds "$target" - "$images"/*.hdr "$data"/hdr/* ;;
    dds_reader_fuzz) seeds "$target" - "$images"/*.dds "$data"/dds/* ;;
    jp2_reader_fuzz) seeds "$target" - "$images"/*.jp2 "$images"/*.j2k ;;
    jxl_reader_fuzz) seeds "$target" - "$images"/*.jxl ;;
    avif_reader_fuzz) seeds "$target" - "$images"/*.avif ;;
    heif_reader_fuzz) seeds "$target" - "$images"/*.heic "$images"/*.avif ;;
    camera_raw_fuzz) seeds "$target" - "$images"/base.tif ;;
    palette_files_fuzz) seeds "$target" - "$data"/palette/*.ase ;;
    lut_file_fuzz)
      seeds "$target" 00 "$work/seeds/seed.cube"
      { printf '\x01'; cat "$work/seeds/seed.3dl"; } >"$work/corpus/$target/seed.3dl" ;;
    theme_package_fuzz) seeds "$target" 00 "$data"/theme_packages/*.zip ;;
    brush_library_fuzz | pattern_library_fuzz) seeds "$target" - "$work/seeds"/entry-* ;;
    xcf_reader_fuzz) seeds "$target" - "$data"/xcf/*.xcf ;;
    krita_reader_fuzz) seeds "$target" - "$data"/kra/*.kra ;;
    openraster_reader_fuzz) seeds "$target" - "$data"/ora/*.ora ;;
    svg_import_fuzz | svg_reader_entry_fuzz | xml_parse_fuzz) seeds "$target" - "$data"/svg/*.svg "$data"/xml/*.svg ;;
    zip_reader_fuzz) seeds "$target" - "$data"/zip/*.zip ;;
    psd_container_fuzz) seeds "$target" - "$data"/psd/*.psd ;;
    tiff_directory_fuzz) seeds "$target" - "$fixtures"/tiff/*.tif* "$images"/*.tif ;;
    format_readers_fuzz) seeds "$target" 00 "$data"/psd/single-layer.psd ;;
    *) mkdir -p "$work/corpus/$target" ;;
  esac
done

run_one() {
  local target=$1
  local log=$work/logs/$target.log
  local artifacts=$findings/$target/
  mkdir -p "$artifacts" "$work/corpus/$target"
  local options=()
  [[ -f "$root/fuzz/$target.dict" ]] && options+=("-dict=$root/fuzz/$target.dict")
  (cd "$work" && "$build/fuzz/$target" "$work/corpus/$target" -max_total_time="$seconds" -timeout=25 \
    -rss_limit_mb="$rss" -artifact_prefix="$artifacts" -print_final_stats=1 "${options[@]}" >"$log" 2>&1)
  echo $? >"$work/logs/$target.status"
}

running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-28s %12s  %s\n' target executions result
for target in "${targets[@]}"; do
  log=$work/logs/$target.log
  status=$(cat "$work/logs/$target.status" 2>/dev/null || echo 99)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [[ "$status" == 0 ]]; then
    result=clean
  else
    failed=1
    result="FAILED ($(grep -m1 -o 'ERROR: [A-Za-z]*: [^ ]*.*\|ERROR: libFuzzer: [a-z-]*' "$log" | head -1)); see $log"
  fi
  printf '%-28s %12s  %s\n' "$target" "${runs:-?}" "$result"
done
exit $failed
