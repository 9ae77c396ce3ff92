#pragma once

// psd-tools scripts for the adjustment interchange tests: one adds a Levels
// and a Curves layer to a file with psd-tools' own block serializers, the
// other lists every levels and curves block of a file as psd-tools reads it.

namespace velmor::psd::testing {

// Arguments: source, output. Adds "Made Levels" and "Made Curves" on top;
// in a CMYK file both also set the black channel (record and curve 4).
inline constexpr const char* kPsdToolsMakeAdjustments = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag, Compression
from psd_tools.psd.layer_and_mask import LayerRecord, ChannelInfo, ChannelDataList, ChannelData, LayerFlags
from psd_tools.psd.tagged_blocks import TaggedBlock
from psd_tools.psd.adjustments import Levels, LevelRecord, Curves, CurvesExtraMarker, CurvesExtraItem

psd = PSDImage.open(sys.argv[1])
cmyk = psd.color_mode == 4
channels = [-1, 0, 1, 2, 3] if cmyk else [-1, 0, 1, 2]
info = psd._record.layer_and_mask_information.layer_info

def add(name, key, data):
    record = LayerRecord(name=name, channel_info=[ChannelInfo(id=c, length=2) for c in channels],
                         flags=LayerFlags(pixel_data_irrelevant=True))
    record.tagged_blocks[key] = TaggedBlock(key=key, data=data)
    info.layer_records.append(record)
    info.channel_image_data.append(ChannelDataList([ChannelData(Compression.RAW, b'') for c in channels]))
    info.layer_count += -1 if info.layer_count < 0 else 1

identity = lambda: LevelRecord(0, 255, 0, 255, 100)
records = [LevelRecord(12, 240, 4, 251, 130), LevelRecord(20, 235, 0, 255, 80), identity(),
           LevelRecord(0, 200, 30, 255, 150), LevelRecord(15, 240, 10, 245, 90) if cmyk else identity()]
add('Made Levels', Tag.LEVELS, Levels(version=2, items=records + [identity() for _ in range(24)]))

curves = {0: [(0, 0), (48, 64), (208, 192), (255, 255)], 1: [(20, 0), (235, 255)],
          3: [(0, 0), (160, 128), (255, 255)]}
if cmyk:
    curves[4] = [(0, 0), (100, 128), (255, 255)]
extra = CurvesExtraMarker(version=4, items=[CurvesExtraItem(c, p) for c, p in sorted(curves.items())])
add('Made Curves', Tag.CURVES, Curves(is_map=False, version=1, count_map=sum(1 << c for c in curves),
                                      data=[curves[c] for c in sorted(curves)], extra=extra))
psd.save(sys.argv[2])
)";

// Argument: a file. One line per levels or curves block:
// name|key|payload hex|values, where the values are the first five levels
// records "floor,ceiling,out floor,out ceiling,gamma" joined by ";", or the
// curves "channel=input>output,..." joined by ";". The payload is the bytes
// stored in the file, found by their block signature in record order.
inline constexpr const char* kPsdToolsListAdjustments = R"(
import struct
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

with open(sys.argv[1], 'rb') as f:
    stored = f.read()

def payloads(key):
    found, at = [], stored.find(b'8BIM' + key)
    while at >= 0:
        length = struct.unpack('>I', stored[at + 8:at + 12])[0]
        found.append(stored[at + 12:at + 12 + length])
        at = stored.find(b'8BIM' + key, at + 12 + length)
    return found

raw = {key: payloads(key.value) for key in (Tag.LEVELS, Tag.CURVES)}
psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME, record.name)
    for key in (Tag.LEVELS, Tag.CURVES):
        if key not in record.tagged_blocks:
            continue
        data = record.tagged_blocks.get_data(key)
        payload = raw[key].pop(0)
        if key == Tag.LEVELS:
            values = ';'.join('%d,%d,%d,%d,%d' % (r.input_floor, r.input_ceiling, r.output_floor,
                                                  r.output_ceiling, r.gamma) for r in list(data)[:5])
        else:
            if data.extra is not None and len(data.extra):
                lists = [(item.channel_id, item.points) for item in data.extra]
            else:
                bits = [c for c in range(19) if data.count_map & (1 << c)]
                lists = list(zip(bits, data.data))
            values = ';'.join('%d=%s' % (c, ','.join('%d>%d' % (p[1], p[0]) for p in points))
                              for c, points in lists)
        print('%s|%s|%s|%s' % (name, key.value.decode(), payload.hex(), values))
)";

}  // namespace velmor::psd::testing
