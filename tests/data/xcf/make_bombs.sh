#!/usr/bin/env bash
# Writes the compressed GIMP files of this folder that unpack to far more
# than they hold, with Debian's bzip2 and xz programs: "endless" is a header
# whose image property list never ends (100001 empty records) followed by
# zeros, "far-layer" a header whose one layer pointer points 1 GiB into a
# stream of zeros. Run by hand when they change: bash make_bombs.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bomb() {  # kind, total size in bytes
  python3 - "$1" "$2" <<'PY'
import struct, sys
kind, total = sys.argv[1], int(sys.argv[2])
head = b'gimp xcf v011\0' + struct.pack('>IIII', 64, 64, 0, 150)
if kind == 'endless':
    head += struct.pack('>II', 99, 0) * 100001
else:
    head += struct.pack('>II', 0, 0) + struct.pack('>QQQ', total, 0, 0)
out = sys.stdout.buffer
out.write(head)
left = total - len(head)
zeros = bytes(1 << 20)
while left > 0:
    out.write(zeros[:min(left, len(zeros))])
    left -= len(zeros)
PY
}
bomb endless $((1 << 30)) | bzip2 -9 > "$here/endless.xcf.bz2"
bomb endless $((64 << 20)) | xz -6 > "$here/endless.xcf.xz"
bomb far-layer $((1 << 30)) | bzip2 -9 > "$here/far-layer.xcf.bz2"
