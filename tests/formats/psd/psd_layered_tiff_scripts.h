#pragma once

// A tifffile script that carries the layers of a PSD file in a TIFF, shared
// by the layered TIFF tests and benchmark.

namespace velmor::psd::testing {

// Writes a TIFF with tifffile whose tag 37724 holds the signature and the
// layer blocks of a PSD file: the layer information as "Layr"/"Lr16"/"Lr32",
// the global mask as "LMsk" and the remaining tagged blocks, each padded to 4.
// Order "le" writes an Intel-order TIFF whose blocks are in Intel order too
// ("MIB8"), every number of the records, the record blocks the fixtures
// hold, the channel row counts and the global mask reversed here. A fourth
// argument names the compression of the TIFF's own (zero) image.
inline constexpr const char* kWriteLayeredTiff = R"PY(
import struct, sys
import numpy, tifffile
psd_path, out_path, order = sys.argv[1], sys.argv[2], sys.argv[3]
compression = sys.argv[4] if len(sys.argv) > 4 else None
d = open(psd_path, 'rb').read()
channels, height, width, depth, mode = struct.unpack('>HIIHH', d[12:26])
p = 26
n, = struct.unpack('>I', d[p:p+4]); p += 4 + n
n, = struct.unpack('>I', d[p:p+4]); p += 4 + n
n, = struct.unpack('>I', d[p:p+4]); p += 4; end = p + n
little = order == 'le'

def swap(b, at, n):
    b[at:at + n] = b[at:at + n][::-1]

def le_layer_info(data):
    b = bytearray(data)
    count, = struct.unpack('>h', b[0:2]); swap(b, 0, 2); p = 2
    records = []
    for _ in range(abs(count)):
        top, left, bottom, right = struct.unpack('>4i', b[p:p + 16])
        for i in range(4):
            swap(b, p + 4 * i, 4)
        p += 16
        n, = struct.unpack('>H', b[p:p + 2]); swap(b, p, 2); p += 2
        channels = []
        for _ in range(n):
            channels.append(struct.unpack('>hI', b[p:p + 6])); swap(b, p, 2); swap(b, p + 2, 4); p += 6
        swap(b, p, 4); swap(b, p + 4, 4); p += 12
        extra, = struct.unpack('>I', b[p:p + 4]); swap(b, p, 4); p += 4; extra_end = p + extra
        mask, = struct.unpack('>I', b[p:p + 4]); swap(b, p, 4); p += 4
        mask_height = None
        if mask:
            assert mask == 20, mask
            t, l, bo, r = struct.unpack('>4i', b[p:p + 16])
            for i in range(4):
                swap(b, p + 4 * i, 4)
            mask_height = bo - t
        p += mask
        ranges, = struct.unpack('>I', b[p:p + 4]); swap(b, p, 4); p += 4 + ranges
        p += (b[p] + 1 + 3) // 4 * 4
        while p + 12 <= extra_end:
            key = bytes(b[p + 4:p + 8]); n, = struct.unpack('>I', b[p + 8:p + 12])
            swap(b, p, 4); swap(b, p + 4, 4); swap(b, p + 8, 4); p += 12
            if key == b'luni':
                units, = struct.unpack('>I', b[p:p + 4]); swap(b, p, 4)
                for i in range(units):
                    swap(b, p + 4 + 2 * i, 2)
            elif key == b'lsct':
                for at in range(0, min(n, 16), 4):
                    swap(b, p + at, 4)
            elif key != b'iOpa':
                raise ValueError(key)
            p += n
        assert p == extra_end
        records.append((bottom - top, mask_height, channels))
    for height, mask_height, channels in records:
        for cid, length in channels:
            if length == 0:
                continue
            compression, = struct.unpack('>H', b[p:p + 2]); swap(b, p, 2)
            if compression == 1:
                rows = mask_height if cid == -2 else height
                for r in range(rows):
                    swap(b, p + 2 + 2 * r, 2)
            p += length
    return bytes(b)

def block(key, payload):
    if not little:
        return b'8BIM' + key + struct.pack('>I', len(payload)) + payload + b'\0' * (-len(payload) % 4)
    if key in (b'Layr', b'Lr16', b'Lr32'):
        payload = le_layer_info(payload)
    elif key == b'LMsk' and payload:
        payload = bytearray(payload)
        for at in range(0, 12, 2):
            swap(payload, at, 2)
        payload = bytes(payload)
    elif payload:
        raise ValueError(key)
    return b'MIB8' + key[::-1] + struct.pack('<I', len(payload)) + payload + b'\0' * (-len(payload) % 4)
n, = struct.unpack('>I', d[p:p+4]); p += 4
blocks = []
if n:
    blocks.append(block(b'Layr', d[p:p+n]))
p += n
n, = struct.unpack('>I', d[p:p+4]); p += 4
blocks.append(block(b'LMsk', d[p:p+n])); p += n
while p + 12 <= end:
    key = d[p+4:p+8]; n, = struct.unpack('>I', d[p+8:p+12]); p += 12
    blocks.append(block(key, d[p:p+n])); p += n + (-n % 2 if key in (b'Lr16', b'Lr32') else 0)
    while p < end and d[p:p+4] not in (b'8BIM', b'8B64'):
        p += 1
data = b'Adobe Photoshop Document Data Block\0' + b''.join(blocks)
dtype = {8: numpy.uint8, 16: numpy.uint16}[depth]
image = numpy.zeros((height, width, 3), dtype)
tifffile.imwrite(out_path, image, photometric='rgb', byteorder='<' if little else order, resolution=(72, 72),
                 compression=compression, rowsperstrip=64,
                 extratags=[(37724, 7, len(data), data, False)])
print('ok')
)PY";

}  // namespace velmor::psd::testing
