/*
 * Two Python programs are kept here as raw strings, which the tests hand to run_python as script
 * text. The first rewrites matching type layers of a source file and saves the result, which gives
 * the reader known input that the C++ writer had no part in. The second goes the other way: it
 * prints what psd-tools finds in a saved file, so the writer is checked by an independent reader.
 * Their literals are tied to the tests: a changed text, run length, size, colour or bound also
 * changes the strings those tests expect.
 */
#pragma once

// A psd-tools script that turns the two type layers of the text fixture into
// type layers with engine data built through psd-tools' own classes: two
// fonts, three sizes on the first layer, red and blue fills, paragraphs of
// different justification, one of them right to left, and pixel bounds.
// Arguments: the source file, the file to write, and "malformed" for
// damaged engine data instead.

namespace velmor::psd::testing {

// Run lengths must add up to the text with its closing return. 'Hello World\rSecond\r' has 19
// characters, so its paragraphs are 12 + 7 and its styles 6 + 6 + 7; 'Sale\rNow\r' has 9, split 5
// + 4 both times. Layers whose name is not in the table stay untouched. Any third argument selects
// the damaged branch, which still sets text, bounds and pixels. Bounds (4, 2, 20, 30) are top,
// left, bottom, right, so each channel holds 16 * 28 = 448 bytes, and channel.length is 450
// because it counts the two bytes of the compression code.
inline constexpr const char* kMakeTypeLayers = R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag, Compression
from psd_tools.psd.engine_data import EngineData, Dict, List, String, Integer, Float, Bool, Property
from psd_tools.psd.layer_and_mask import ChannelData, ChannelInfo

def D(*pairs):
    d = Dict()
    for key, value in pairs:
        d[Property(key)] = value
    return d

def L(*items):
    return List(list(items))

def color(r, g, b):
    return D(('Type', Integer(1)), ('Values', L(Float(1.0), Float(r), Float(g), Float(b))))

def style(font, size, fill):
    return D(('StyleSheet', D(('StyleSheetData', D(('Font', Integer(font)), ('FontSize', Float(size)),
                                                   ('AutoLeading', Bool(True)), ('FillColor', fill))))))

def paragraph(justification, direction):
    return D(('ParagraphSheet', D(('DefaultStyleSheet', Integer(0)),
                                  ('Properties', D(('Justification', Integer(justification)),
                                                   ('ParagraphDirection', Integer(direction)),
                                                   ('AutoLeading', Float(1.2)))))),
             ('Adjustments', D(('Axis', L(Float(1.0), Float(0.0), Float(1.0))))))

def engine(text, paragraphs, styles):
    e = EngineData()
    e[Property('EngineDict')] = D(
        ('Editor', D(('Text', String(text)))),
        ('ParagraphRun', D(('DefaultRunData', paragraph(0, 0)),
                           ('RunArray', L(*[paragraph(j, d) for _, j, d in paragraphs])),
                           ('RunLengthArray', L(*[Integer(n) for n, _, _ in paragraphs])),
                           ('IsJoinable', Integer(1)))),
        ('StyleRun', D(('DefaultRunData', style(0, 12.0, color(0, 0, 0))),
                       ('RunArray', L(*[style(f, s, c) for _, f, s, c in styles])),
                       ('RunLengthArray', L(*[Integer(n) for n, _, _, _ in styles])),
                       ('IsJoinable', Integer(2)))),
        ('AntiAlias', Integer(4)))
    e[Property('ResourceDict')] = D(
        ('FontSet', L(D(('Name', String('ArialMT')), ('Script', Integer(0)), ('FontType', Integer(1)),
                        ('Synthetic', Integer(0))),
                      D(('Name', String('TimesNewRomanPS-BoldItalicMT')), ('Script', Integer(0)),
                        ('FontType', Integer(1)), ('Synthetic', Integer(0))))),
        ('StyleSheetSet', L(D(('Name', String('Normal RGB')),
                              ('StyleSheetData', D(('Font', Integer(0)), ('FontSize', Float(12.0))))))),
        ('ParagraphSheetSet', L(D(('Name', String('Normal RGB')),
                                  ('Properties', D(('Justification', Integer(0)), ('AutoLeading', Float(1.2))))))),
        ('TheNormalStyleSheet', Integer(0)),
        ('TheNormalParagraphSheet', Integer(0)))
    return e

red = color(1.0, 0.0, 0.0)
blue = color(0.0, 0.0, 1.0)
layers = {
    'Hello': ('Hello World\rSecond\r', [(12, 0, 0), (7, 2, 1)],
              [(6, 0, 12.0, red), (6, 1, 18.5, blue), (7, 0, 30.0, red)], (4, 2, 20, 30)),
    'Winter Sale -40%': ('Sale\rNow\r', [(5, 1, 0), (4, 3, 0)],
                         [(5, 1, 24.0, blue), (4, 0, 9.0, red)], (10, 5, 30, 40)),
}

psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info
for index, record in enumerate(info.layer_records):
    if record.name not in layers:
        continue
    text, paragraphs, styles, (top, left, bottom, right) = layers[record.name]
    tysh = record.tagged_blocks.get_data(Tag.TYPE_TOOL_OBJECT_SETTING)
    if len(sys.argv) > 3:
        # Damaged engine data: unclosed brackets and strings, numbers out of every range.
        tysh.text_data[b'EngineData'].value = (
            b'<< /EngineDict << /StyleRun << /RunLengthArray [ 1e308 -5 nan 3 ] /RunArray [ << /Font 1e999 '
            b'/FontSize -1e300 /BaselineDirection 1e300 /Language nan >> << /FillColor << /Type 1e300 /Values [ 1 '
            b'>> /ParagraphRun << /RunLengthArray [ 9e18 ] /RunArray [ << /Justification -1e308 >> ] '
            b'/Text (\xfe\xff\x00H\x00')
    else:
        tysh.text_data[b'EngineData'].value = engine(text, paragraphs, styles)
    tysh.text_data[b'Txt '].value = text + '\x00'
    record.top, record.left, record.bottom, record.right = top, left, bottom, right
    size = (bottom - top) * (right - left)
    channels = info.channel_image_data[index]
    for c, channel in enumerate(record.channel_info):
        data = (b'\xff' if channel.id == -1 else b'\x40') * size
        channels[c] = ChannelData(compression=Compression.RAW, data=data)
        channel.length = 2 + len(data)
psd.save(sys.argv[2])
)PY";

// Argument: a file. One line per type layer as psd-tools reads it: name,
// text, style run lengths, sizes, fill colours (0-255), font names, and the
// paragraph lengths and justifications, separated by "|".
inline constexpr const char* kReadTypeLayers = R"PY(
import sys
from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.kind != 'type':
        continue
    engine = layer.engine_dict
    fonts = [f['Name'].value for f in layer.resource_dict['FontSet']]
    styles = [r['StyleSheet']['StyleSheetData'] for r in engine['StyleRun']['RunArray']]
    paragraphs = engine['ParagraphRun']
    justifications = [int(p['ParagraphSheet']['Properties'].get('Justification', 0)) for p in paragraphs['RunArray']]
    def fill(style):
        values = style['FillColor']['Values']
        return '#%02x%02x%02x' % tuple(round(float(v) * 255) for v in values[1:4])
    print('|'.join([
        layer.name,
        repr(layer.text),
        ' '.join(str(int(n)) for n in engine['StyleRun']['RunLengthArray']),
        ' '.join('%g' % float(s['FontSize']) for s in styles),
        ' '.join(fill(s) for s in styles),
        ','.join(fonts[int(s['Font'])] for s in styles),
        ' '.join(str(int(n)) for n in paragraphs['RunLengthArray']),
        ' '.join(str(j) for j in justifications),
    ]))
)PY";

}  // namespace velmor::psd::testing
