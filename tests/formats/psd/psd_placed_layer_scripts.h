#pragma once

// psd-tools scripts for the placed-layer interchange tests: one gives the
// smart object of a file a smart filter stack and adds a second, warped
// instance, with psd-tools' own descriptor classes; the other lists every
// placed-layer block of a file as stored and as psd-tools reads it.

namespace velmor::psd::testing {

// Arguments: source (a file whose second record is a smart object), output.
// "quadrants" gets a stack of a Gaussian Blur (radius 4 px) and a Motion
// Blur whose distance 10.5 px the program does not model; "arched" is a
// copy whose warp is an arc with perspective 10.
inline constexpr const char* kPsdToolsMakePlacedLayers = R"(
import copy
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.descriptor import Descriptor, Double, UnitFloat, Enumerated, Bool, Integer, List, String
from psd_tools.terminology import Unit

def obj(class_id, items):
    d = Descriptor(classID=class_id)
    for key, value in items:
        d[key] = value
    return d

def fourcc(code):
    return int.from_bytes(code, 'big')

def rgb(r, g, b):
    return obj(b'RGBC', [(b'Rd  ', Double(r)), (b'Grn ', Double(g)), (b'Bl  ', Double(b))])

def entry(name, class_id, filter_id, settings, opacity, mode):
    return obj(b'filterFX', [
        (b'Nm  ', String(name)),
        (b'blendOptions', obj(b'blendOptions', [(b'Opct', UnitFloat(opacity, Unit.Percent)),
                                                (b'Md  ', Enumerated(b'BlnM', mode))])),
        (b'enab', Bool(True)),
        (b'hasoptions', Bool(True)),
        (b'FrgC', rgb(0, 0, 0)),
        (b'BckC', rgb(255, 255, 255)),
        (b'Fltr', obj(class_id, settings)),
        (b'filterID', Integer(filter_id)),
    ])

psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info
record = info.layer_records[1]
sold = record.tagged_blocks.get_data(Tag.SMART_OBJECT_LAYER_DATA1).data

arched = copy.deepcopy(record)
arched.name = 'arched'
arched.tagged_blocks.set_data(Tag.UNICODE_LAYER_NAME, 'arched')
warp = arched.tagged_blocks.get_data(Tag.SMART_OBJECT_LAYER_DATA1).data[b'warp']
warp[b'warpStyle'] = Enumerated(b'warpStyle', b'warpArc')
warp[b'warpValue'] = Double(20.0)
warp[b'warpPerspective'] = Double(10.0)

sold[b'filterFX'] = obj(b'filterFXStyle', [
    (b'enab', Bool(True)),
    (b'validAtPosition', Bool(True)),
    (b'filterMaskEnable', Bool(True)),
    (b'filterMaskLinked', Bool(False)),
    (b'filterMaskExtendWithWhite', Bool(True)),
    (b'filterFXList', List([
        entry('Gaussian Blur...', b'GsnB', fourcc(b'GsnB'), [(b'Rds ', UnitFloat(4.0, Unit.Pixels))], 75.0, b'Nrml'),
        entry('Motion Blur...', b'MtnB', fourcc(b'MtnB'),
              [(b'Angl', Integer(30)), (b'Dstn', UnitFloat(10.5, Unit.Pixels))], 100.0, b'Mltp'),
    ])),
])

info.layer_records.append(arched)
info.channel_image_data.append(copy.deepcopy(info.channel_image_data[1]))
info.layer_count += -1 if info.layer_count < 0 else 1
psd.save(sys.argv[2])
)";

// Argument: a file. One line per placed-layer block in record order:
// name|key|payload hex|what psd-tools reads (the source id, the transform
// and the names of the smart filters, or the legacy transform). The payload
// is the bytes stored in the file, found by their block signature.
inline constexpr const char* kPsdToolsListPlacedLayers = R"(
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

keys = (Tag.PLACED_LAYER2, Tag.SMART_OBJECT_LAYER_DATA1)
raw = {key: payloads(key.value) for key in keys}
psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME, record.name)
    for key in keys:
        if key not in record.tagged_blocks:
            continue
        data = record.tagged_blocks.get_data(key)
        payload = raw[key].pop(0)
        if key == Tag.SMART_OBJECT_LAYER_DATA1:
            d = data.data
            fx = d.get(b'filterFX')
            filters = [e[b'Nm  '].value.rstrip('\x00') for e in fx[b'filterFXList']] if fx is not None else []
            values = '%s;%s;%s' % (d[b'Idnt'].value.rstrip('\x00'), ','.join('%g' % v for v in d[b'Trnf']),
                                   ','.join(filters))
        else:
            values = ','.join('%g' % v for v in data.transform)
        print('%s|%s|%s|%s' % (name, key.value.decode(), payload.hex(), values))
)";

// Argument: a file. One line per top-level key of every "SoLd" descriptor,
// in key order: name|key|value, nested objects and lists spelled out with
// their class ids, value kinds, units and enumeration ids.
inline constexpr const char* kPsdToolsDumpPlacedDescriptors = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.descriptor import DictElement, ListElement

def show(v):
    if isinstance(v, DictElement):
        cls = getattr(v, 'classID', b'')
        return '%s{%s}' % (cls, ','.join('%s=%s' % (k, show(x)) for k, x in v.items()))
    if isinstance(v, ListElement):
        return '[%s]' % ','.join(show(x) for x in v)
    if hasattr(v, 'enum'):
        return 'Enum(%r,%r)' % (v.typeID, v.enum)
    if hasattr(v, 'unit'):
        return '%s(%r,%r)' % (type(v).__name__, getattr(v.unit, 'value', v.unit), getattr(v, 'value', None))
    inner = getattr(v, 'value', None)
    return '%s(%r)' % (type(v).__name__, inner if inner is not None else v)

psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    if Tag.SMART_OBJECT_LAYER_DATA1 not in record.tagged_blocks:
        continue
    name = record.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME, record.name)
    d = record.tagged_blocks.get_data(Tag.SMART_OBJECT_LAYER_DATA1).data
    for key, value in d.items():
        print('%s|%s|%s' % (name, key.decode('latin-1'), show(value)))
)";

// Argument: a file holding one "SoLd" payload. Its version, then the
// descriptor's class id and keys in order, as psd-tools parses them.
inline constexpr const char* kPsdToolsParseSoldPayload = R"(
import sys
from psd_tools.psd.tagged_blocks import SmartObjectLayerData
data = SmartObjectLayerData.frombytes(open(sys.argv[1], 'rb').read())
print(data.kind.decode(), data.version, data.data.classID.decode())
print(','.join(k.decode('latin-1') for k in data.data.keys()))
)";

}  // namespace velmor::psd::testing
