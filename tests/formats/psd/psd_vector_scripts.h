#pragma once

// psd-tools scripts for the style, vector mask and fill interchange tests:
// one adds a styled layer, a vector-masked pixel layer and a solid fill
// layer to a file with psd-tools' own descriptor and path classes, the other
// lists every effects, vector mask and fill block of a file as psd-tools
// reads it.

namespace velmor::psd::testing {

// Arguments: source, output. Adds on top:
// - "Made Style": no pixels; an "lfx2" with a drop shadow, an inner glow and
//   two strokes ("frameFXMulti");
// - "Made Masked": opaque blue (RGB) or full cyan ink (CMYK) over the whole
//   canvas, with a "vmsk" rectangle from (1/4, 1/6) to (3/4, 1/2) of the canvas;
// - "Made Fill": a "SoCo" fill, red in RGB ("RGBC") or in inks ("CMYC"),
//   with a "vmsk" rectangle from (1/16, 7/12) to (3/16, 5/6) of the canvas.
inline constexpr const char* kPsdToolsMakeVectorLayers = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag, Compression
from psd_tools.psd.layer_and_mask import LayerRecord, ChannelInfo, ChannelDataList, ChannelData, LayerFlags
from psd_tools.psd.tagged_blocks import TaggedBlock
from psd_tools.psd.descriptor import (Descriptor, DescriptorBlock, DescriptorBlock2, UnitFloat, Enumerated, Bool,
                                      Double, String, List)
from psd_tools.psd.vector import (VectorMaskSetting, Path, Subpath, ClosedKnotUnlinked, ClosedPath, PathFillRule,
                                  InitialFillRule)
from psd_tools.terminology import Unit

psd = PSDImage.open(sys.argv[1])
cmyk = psd.color_mode == 4
width, height = psd.width, psd.height
channels = [-1, 0, 1, 2, 3] if cmyk else [-1, 0, 1, 2]
info = psd._record.layer_and_mask_information.layer_info

def add(name, blocks, planes=None):
    size = 0 if planes is None else len(planes[0]) + 2
    record = LayerRecord(name=name, channel_info=[ChannelInfo(id=c, length=size or 2) for c in channels])
    if planes is not None:
        record.top, record.left, record.bottom, record.right = 0, 0, height, width
    for key, data in blocks:
        record.tagged_blocks[key] = TaggedBlock(key=key, data=data)
    info.layer_records.append(record)
    data = [ChannelData(Compression.RAW, b'' if planes is None else planes[i]) for i in range(len(channels))]
    info.channel_image_data.append(ChannelDataList(data))
    info.layer_count += -1 if info.layer_count < 0 else 1

def desc(class_id, items):
    d = Descriptor(classID=class_id)
    for key, value in items:
        d[key] = value
    return d

def percent(v): return UnitFloat(unit=Unit.Percent, value=v)
def pixels(v): return UnitFloat(unit=Unit.Pixels, value=v)
def rgb(r, g, b): return desc(b'RGBC', [(b'Rd  ', Double(r)), (b'Grn ', Double(g)), (b'Bl  ', Double(b))])
def mode(m): return Enumerated(typeID=b'BlnM', enum=m)

shadow = desc(b'DrSh', [(b'enab', Bool(True)), (b'Md  ', mode(b'Mltp')), (b'Clr ', rgb(10, 20, 30)),
                        (b'Opct', percent(60.0)), (b'uglg', Bool(False)),
                        (b'lagl', UnitFloat(unit=Unit.Angle, value=45.0)), (b'Dstn', pixels(7.0)),
                        (b'Ckmt', pixels(15.0)), (b'blur', pixels(9.0)), (b'Nose', percent(0.0)),
                        (b'AntA', Bool(False)), (b'layerConceals', Bool(True))])
glow = desc(b'IrGl', [(b'enab', Bool(True)), (b'Md  ', mode(b'Scrn')), (b'Clr ', rgb(255, 255, 190)),
                      (b'Opct', percent(75.0)), (b'glwS', Enumerated(typeID=b'IGSr', enum=b'SrcC')),
                      (b'blur', pixels(4.0)), (b'Inpr', percent(40.0))])
def stroke(size, r, enabled):
    return desc(b'FrFX', [(b'enab', Bool(enabled)), (b'Styl', Enumerated(typeID=b'FStl', enum=b'InsF')),
                          (b'PntT', Enumerated(typeID=b'FrFl', enum=b'SClr')), (b'Md  ', mode(b'Nrml')),
                          (b'Opct', percent(100.0)), (b'Sz  ', pixels(size)), (b'Clr ', rgb(r, 0, 0))])
effects = DescriptorBlock2(version=0, data_version=16, classID=b'null')
effects[b'Scl '] = percent(100.0)
effects[b'masterFXSwitch'] = Bool(True)
effects[b'DrSh'] = shadow
effects[b'IrGl'] = glow
effects[b'frameFXMulti'] = List([stroke(3.0, 200, True), stroke(5.0, 100, False)])
add('Made Style', [(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO, effects)])

def rectangle(left, top, right, bottom):
    knots = [ClosedKnotUnlinked(preceding=(y, x), anchor=(y, x), leaving=(y, x))
             for x, y in ((left, top), (right, top), (right, bottom), (left, bottom))]
    path = Path([PathFillRule(), InitialFillRule(), ClosedPath(knots, operation=1, index=0)])
    return VectorMaskSetting(version=3, flags=0, path=path)

count = width * height
alpha = b'\xff' * count
if cmyk:
    # Inks are stored inverted: 0 is full ink.
    planes = [alpha, b'\x00' * count, b'\xff' * count, b'\xff' * count, b'\xff' * count]
else:
    planes = [alpha, b'\x00' * count, b'\x00' * count, b'\xff' * count]
add('Made Masked', [(Tag.VECTOR_MASK_SETTING1, rectangle(0.25, 1 / 6, 0.75, 0.5))], planes)

if cmyk:
    color = desc(b'CMYC', [(b'Cyn ', Double(0.0)), (b'Mgnt', Double(100.0)), (b'Ylw ', Double(100.0)),
                           (b'Blck', Double(0.0))])
else:
    color = rgb(255, 0, 0)
fill = DescriptorBlock(classID=b'null', version=16)
fill[b'Clr '] = color
add('Made Fill', [(Tag.SOLID_COLOR_SHEET_SETTING, fill),
                  (Tag.VECTOR_MASK_SETTING1, rectangle(1 / 16, 7 / 12, 3 / 16, 5 / 6))])
psd.save(sys.argv[2])
)";

// Arguments: a file, then optionally dx dy added to every anchor. One line
// per effects, vector mask or fill block: name|key|payload hex|values, where
// the values are the descriptor with its class ids and numbers rounded to
// 3 places, or the mask's flags and anchors in canvas pixels. The payload is
// the bytes stored in the file, found by block signature in record order.
inline constexpr const char* kPsdToolsListVectorBlocks = R"(
import struct
import sys
from psd_tools import PSDImage
from psd_tools.psd.base import DictElement, ListElement

with open(sys.argv[1], 'rb') as f:
    stored = f.read()
dx = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
dy = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
keys = [b'lfx2', b'lmfx', b'lfxs', b'vmsk', b'vsms', b'SoCo', b'GdFl', b'PtFl']

def payloads(key):
    found, at = [], stored.find(b'8BIM' + key)
    while at >= 0:
        length = struct.unpack('>I', stored[at + 8:at + 12])[0]
        found.append(stored[at + 12:at + 12 + length])
        at = stored.find(b'8BIM' + key, at + 12 + length)
    return found

def show(value):
    if isinstance(value, (dict, DictElement)):
        class_id = getattr(value, 'classID', b'')
        if isinstance(class_id, bytes):
            class_id = class_id.decode('latin-1')
        else:
            class_id = str(getattr(class_id, 'value', class_id))
        items = []
        for key in value.keys():
            name = key if isinstance(key, bytes) else getattr(key, 'value', key)
            name = name.decode('latin-1') if isinstance(name, bytes) else str(name)
            if name == 'numModifyingFX':
                continue
            items.append(name.strip() + '=' + show(value[key]))
        return class_id.strip() + '{' + ','.join(items) + '}'
    if isinstance(value, (list, ListElement)):
        return '[' + ','.join(show(v) for v in value) + ']'
    if isinstance(value, bool):
        return 'true' if value else 'false'
    if isinstance(value, (int, float)):
        return '%.3f' % float(value)
    if hasattr(value, 'enum'):
        enum = value.enum if isinstance(value.enum, bytes) else getattr(value.enum, 'value', value.enum)
        return enum.decode('latin-1').strip() if isinstance(enum, bytes) else str(enum)
    return str(value).rstrip('\x00')

raw = {key: payloads(key) for key in keys}
psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(b'luni', record.name)
    for key in keys:
        if key not in record.tagged_blocks:
            continue
        data = record.tagged_blocks.get_data(key)
        payload = raw[key].pop(0)
        if key in (b'vmsk', b'vsms'):
            anchors = []
            for item in data.path:
                if isinstance(item, (list, ListElement)):
                    anchors.append(' '.join('%.2f,%.2f' % (k.anchor[1] * psd.width + dx, k.anchor[0] * psd.height + dy)
                                            for k in item))
            values = '%d;%s' % (data.flags, ';'.join(anchors))
        else:
            values = show(data)
        print('%s|%s|%s|%s' % (name, key.decode(), payload.hex(), values))
)";

}  // namespace velmor::psd::testing
