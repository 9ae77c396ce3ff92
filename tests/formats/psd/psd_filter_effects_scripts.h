#pragma once

// psd-tools scripts for the smart-filter cache interchange tests: one adds a
// "FEid" block to a file with psd-tools' own filter-effects classes, the
// other prints every cache record of a file as psd-tools reads it, planes
// decoded.

namespace velmor::psd::testing {

// Arguments: source (a file whose second record is a smart object with the
// placed id below), output. The record covers the layer's bounds: red x * 16
// + y stored PackBits, green 100 raw, blue 200 zip, alpha 255 PackBits, and a
// raw mask of the top half 255 and the rest 0.
inline constexpr const char* kPsdToolsAddFilterEffects = R"(
import sys
from psd_tools import PSDImage
from psd_tools.compression import compress
from psd_tools.constants import Compression, Tag
from psd_tools.psd.filter_effects import FilterEffects, FilterEffect, FilterEffectChannel, FilterEffectExtra

psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information
record = info.layer_info.layer_records[1]
top, left, bottom, right = record.top, record.left, record.bottom, record.right
w, h = right - left, bottom - top
red = bytes((x * 16 + y) % 256 for y in range(h) for x in range(w))
def channel(kind, data):
    return FilterEffectChannel(1, kind, compress(data, kind, w, h, 8, version=2))
channels = [channel(Compression.RLE, red), channel(Compression.RAW, bytes([100]) * (w * h)),
            channel(Compression.ZIP, bytes([200]) * (w * h)), FilterEffectChannel(0),
            channel(Compression.RLE, bytes([255]) * (w * h))]
mask = bytes(255 if y < h // 2 else 0 for y in range(h) for x in range(w))
extra = FilterEffectExtra(1, [top, left, bottom, right], 0, mask)
effect = FilterEffect('7d1c7f2b-3b4e-4f5a-8c6d-0e1f2a3b4c5d', 1, (top, left, bottom, right), 8, 3, channels, extra)
info.tagged_blocks.set_data(Tag.FILTER_EFFECTS2, FilterEffects(version=3, items=[effect]))
psd.save(sys.argv[2])
)";

// Argument: a file. One line per cache record of every "FEid" block:
// uuid|version|rectangle|depth|channel count|flags of the entries|decoded
// red, green, blue and alpha of the top-left sample|mask rectangle|mask
// samples of the first column.
inline constexpr const char* kPsdToolsListFilterEffects = R"(
import sys
from psd_tools import PSDImage
from psd_tools.compression import decompress
from psd_tools.constants import Tag

psd = PSDImage.open(sys.argv[1])
blocks = psd._record.layer_and_mask_information.tagged_blocks
for effect in blocks.get_data(Tag.FILTER_EFFECTS2):
    top, left, bottom, right = effect.rectangle
    w, h = right - left, bottom - top
    def plane(c, width, height):
        return decompress(c.data, c.compression, width, height, effect.depth, version=2)
    flags = ''.join(str(c.is_written) for c in effect.channels)
    firsts = ','.join(str(plane(c, w, h)[0]) for c in effect.channels if c.is_written)
    extra = effect.extra
    mt, ml, mb, mr = extra.rectangle
    mask = decompress(extra.data, extra.compression, mr - ml, mb - mt, effect.depth, version=2)
    column = ','.join(str(mask[y * (mr - ml)]) for y in range(mb - mt))
    print('%s|%d|%s|%d|%d|%s|%s|%s|%s' % (effect.uuid, effect.version, ','.join(map(str, effect.rectangle)),
                                       effect.depth, effect.max_channels, flags, firsts,
                                       ','.join(map(str, extra.rectangle)), column))
)";

}  // namespace velmor::psd::testing
