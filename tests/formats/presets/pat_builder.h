#pragma once

// PAT files built by psd-tools' own pattern records under the "8BPT" header,
// with pixels written by ImageMagick, in the scratch folder of the process.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../psd/psd_external_tools.h"

namespace velmor::psd::testing {

// argv: output path, then one pattern per argument as
// "mode;width;height;name;id-hex;pixels;extra". pixels is an ImageMagick
// source ("xc:red"), "fill:N" for a plane of one value, or "idx:5,1,5,2"
// for a plane of those bytes; extra holds
// comma-separated flags: ti=N (transparent index), alpha=HEX (a transparency
// plane of those bytes), rect=T/L/B/R (the first plane's rectangle), rle,
// count=N (the header's count, on the first pattern), cut=N (drop the file's
// last N bytes, on the first pattern).
inline constexpr const char* kPatBuilder = R"PY(
import io, struct, subprocess, sys
import psd_tools.psd.patterns as P
from psd_tools.constants import ColorMode

# Ids are raw bytes; psd-tools would encode them as ASCII.
_write = P.write_pascal_string
P.write_pascal_string = lambda fp, v, encoding='ascii', padding=1: _write(fp, v, encoding='latin-1', padding=padding)

def magick(source, w, h, kind):
    return subprocess.run(['convert', '-size', '%dx%d' % (w, h), source, '-depth', '8', kind + ':-'],
                          check=True, capture_output=True).stdout

def plane(data, w, h, rle, rect=None):
    a = P.VirtualMemoryArray()
    a.set_data((w, h), data, 8, 1 if rle else 0)
    if rect:
        a.rectangle = rect
    return a

out = sys.argv[1]
count = None
cut = 0
records = []
for argument in sys.argv[2:]:
    mode, w, h, name, idhex, pixels, extra = argument.split(';')
    mode, w, h = int(mode), int(w), int(h)
    flags = dict((f.split('=') + [''])[:2] for f in extra.split(',') if f)
    rle = 'rle' in flags
    if 'count' in flags: count = int(flags['count'])
    if 'cut' in flags: cut = int(flags['cut'])
    rect = tuple(int(v) for v in flags['rect'].split('/')) if 'rect' in flags else None
    pw, ph = (rect[3] - rect[1], rect[2] - rect[0]) if rect else (w, h)
    if mode == 3:
        rgb = magick(pixels, pw, ph, 'rgb')
        colours = [plane(rgb[c::3], pw, ph, rle, rect) for c in range(3)]
        n = 3
    elif pixels.startswith('fill:'):
        colours = [plane(bytes([int(pixels[5:])]) * (pw * ph), pw, ph, rle, rect)]
        n = 1
    elif pixels.startswith('idx:'):
        colours = [plane(bytes(int(v) for v in pixels[4:].split(',')), pw, ph, rle, rect)]
        n = 1
    else:
        colours = [plane(magick(pixels, pw, ph, 'gray'), pw, ph, rle, rect)]
        n = 1
    channels = colours + [P.VirtualMemoryArray(is_written=0)] * (n + 2 - len(colours))
    if 'alpha' in flags:
        channels[n + 1] = plane(bytes.fromhex(flags['alpha']), w, h, rle)
    table = [(i, 255 - i, i // 2) for i in range(256)] if mode == 2 else None
    pattern = P.Pattern(version=1, image_mode=ColorMode(mode), point=(h, w), name=name,
                        pattern_id=bytes.fromhex(idhex).decode('latin-1'), color_table=table,
                        data=P.VirtualMemoryArrayList(version=3, rectangle=(0, 0, h, w), channels=channels))
    f = io.BytesIO()
    pattern.write(f)
    record = bytearray(f.getvalue())
    if mode == 2 and 'ti' in flags:
        at = 12 + 4 + 2 * len(name) + 1 + len(idhex) // 2 + 768
        record[at:at + 4] = struct.pack('>HH', 256, int(flags['ti']))
    records.append(bytes(record))
data = b'8BPT' + struct.pack('>HI', 1, len(records) if count is None else count) + b''.join(records)
open(out, 'wb').write(data[:len(data) - cut])
print('ok')
)PY";

inline std::filesystem::path built_path(const std::string& name, const std::vector<std::string>& patterns) {
    std::string arguments = shell_quoted(scratch() / name);
    for (const std::string& p : patterns) {
        arguments += " '" + p + "'";
    }
    const ToolOutput output = run_python(name + ".py", kPatBuilder, arguments);
    EXPECT_EQ(output.text, "ok\n");
    return scratch() / name;
}

inline std::vector<std::uint8_t> built(const std::string& name, const std::vector<std::string>& patterns) {
    std::ifstream file(built_path(name, patterns), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}


}  // namespace velmor::psd::testing
