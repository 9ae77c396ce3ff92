// Live shapes, fill layers and stroked shapes an agent draws through
// velmor-mcp, saved as PSD and opened again, answer the same getShape
// objects; psd-tools finds their stroke and origin blocks with the values
// drawn; a moved live shape keeps its origin; and a stroke block made by
// psd-tools is written back unchanged when the layer's stroke is.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <map>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Arguments: a file. One line per stroke or origin block: name|key|payload
// hex|values, the values being psd-tools' descriptor with class ids and
// numbers rounded to 3 places.
constexpr const char* kListShapeBlocks = R"(
import struct
import sys
from psd_tools import PSDImage
from psd_tools.psd.base import DictElement, ListElement

with open(sys.argv[1], 'rb') as f:
    stored = f.read()
keys = [b'vstk', b'vogk']

def payloads(key):
    found, at = [], stored.find(b'8BIM' + key)
    while at >= 0:
        length = struct.unpack('>I', stored[at + 8:at + 12])[0]
        found.append(stored[at + 12:at + 12 + length])
        at = stored.find(b'8BIM' + key, at + 12 + length)
    return found

def text(value):
    value = value if isinstance(value, bytes) else getattr(value, 'value', value)
    return value.decode('latin-1').strip() if isinstance(value, bytes) else str(value).strip()

def show(value):
    if isinstance(value, (dict, DictElement)):
        items = [text(key) + '=' + show(value[key]) for key in value.keys()]
        return text(getattr(value, 'classID', b'')) + '{' + ','.join(items) + '}'
    if isinstance(value, (list, ListElement)):
        return '[' + ','.join(show(v) for v in value) + ']'
    if hasattr(value, 'enum'):
        return text(value.enum)
    plain = getattr(value, 'value', value)
    if isinstance(plain, bool):
        return 'true' if plain else 'false'
    if isinstance(plain, (int, float)):
        unit = getattr(value, 'unit', None)
        return '%.3f' % float(plain) + ('' if unit is None else text(unit))
    return str(value).rstrip('\x00')

raw = {key: payloads(key) for key in keys}
psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(b'luni', record.name)
    for key in keys:
        if key in record.tagged_blocks:
            data = record.tagged_blocks.get_data(key)
            print('%s|%s|%s|%s' % (name, key.decode(), raw[key].pop(0).hex(), show(data)))
)";

// Arguments: source, output. Adds "Made Stroke" on top: a square outline
// ("vmsk"), a red fill ("SoCo") and a stroke block of psd-tools' making with
// a 4-point width at 144 ppi, round caps, dashes, 60 % opacity, a green
// paint and one key of its own ("madeByTools").
constexpr const char* kMakeStrokedShape = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.layer_and_mask import LayerRecord, ChannelInfo, ChannelDataList, ChannelData
from psd_tools.constants import Compression
from psd_tools.psd.tagged_blocks import TaggedBlock
from psd_tools.psd.descriptor import (Descriptor, DescriptorBlock, UnitFloat, Enumerated, Bool, Double, Integer,
                                      List, String)
from psd_tools.psd.vector import (VectorMaskSetting, Path, ClosedKnotUnlinked, ClosedPath, PathFillRule,
                                  InitialFillRule)
from psd_tools.terminology import Unit

psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info

def desc(class_id, items):
    d = Descriptor(classID=class_id)
    for key, value in items:
        d[key] = value
    return d

def rgb(r, g, b): return desc(b'RGBC', [(b'Rd  ', Double(r)), (b'Grn ', Double(g)), (b'Bl  ', Double(b))])
def enum(t, v): return Enumerated(typeID=t, enum=v)

knots = [ClosedKnotUnlinked(preceding=(y, x), anchor=(y, x), leaving=(y, x))
         for x, y in ((0.25, 0.25), (0.75, 0.25), (0.75, 0.75), (0.25, 0.75))]
mask = VectorMaskSetting(version=3, flags=0,
                         path=Path([PathFillRule(), InitialFillRule(), ClosedPath(knots, operation=1, index=0)]))
fill = DescriptorBlock(classID=b'null', version=16)
fill[b'Clr '] = rgb(255, 0, 0)
stroke = DescriptorBlock(classID=b'strokeStyle', version=16)
for key, value in [
        (b'strokeStyleVersion', Integer(2)), (b'strokeEnabled', Bool(True)), (b'fillEnabled', Bool(True)),
        (b'strokeStyleLineWidth', UnitFloat(unit=Unit.Points, value=4.0)),
        (b'strokeStyleLineDashOffset', UnitFloat(unit=Unit.Points, value=0.0)),
        (b'strokeStyleMiterLimit', Double(100.0)),
        (b'strokeStyleLineCapType', enum(b'strokeStyleLineCapType', b'strokeStyleRoundCap')),
        (b'strokeStyleLineJoinType', enum(b'strokeStyleLineJoinType', b'strokeStyleMiterJoin')),
        (b'strokeStyleLineAlignment', enum(b'strokeStyleLineAlignment', b'strokeStyleAlignCenter')),
        (b'strokeStyleScaleLock', Bool(False)), (b'strokeStyleStrokeAdjust', Bool(False)),
        (b'strokeStyleLineDashSet', List([UnitFloat(unit=Unit._None, value=2.0),
                                          UnitFloat(unit=Unit._None, value=1.0)])),
        (b'strokeStyleBlendMode', enum(b'BlnM', b'Nrml')),
        (b'strokeStyleOpacity', UnitFloat(unit=Unit.Percent, value=60.0)),
        (b'strokeStyleContent', desc(b'solidColorLayer', [(b'Clr ', rgb(0, 128, 0))])),
        (b'strokeStyleResolution', Double(144.0)), (b'madeByTools', String('kept'))]:
    stroke[key] = value
record = LayerRecord(name='Made Stroke', channel_info=[ChannelInfo(id=c, length=2) for c in (-1, 0, 1, 2)])
for key, data in [(Tag.SOLID_COLOR_SHEET_SETTING, fill), (Tag.VECTOR_MASK_SETTING1, mask),
                  (Tag.VECTOR_STROKE_DATA, stroke)]:
    record.tagged_blocks[key] = TaggedBlock(key=key, data=data)
info.layer_records.append(record)
info.channel_image_data.append(ChannelDataList([ChannelData(Compression.RAW, b'') for _ in range(4)]))
info.layer_count += -1 if info.layer_count < 0 else 1
psd.save(sys.argv[2])
)";

// (layer|key) to "payload hex|values".
std::map<std::string, std::string> shape_blocks(const std::filesystem::path& path) {
    // The script prints name|key|hex|values, and the map is keyed by the first two fields, so a
    // lookup reads "Card|vstk". Layers that share a name would overwrite one another here, the
    // later line winning, so a document checked this way needs distinct names for its shapes.
    const tools::ToolOutput output =
        tools::run_python("psd_tools_list_shape_blocks.py", kListShapeBlocks, tools::shell_quoted(path));
    // EXPECT rather than ASSERT, because gtest's fatal macros do a plain return and cannot be used
    // in a function that returns a map. A failed script is recorded, and whatever lines it did
    // print are still parsed.
    EXPECT_EQ(output.status, 0) << output.text;
    std::map<std::string, std::string> blocks;
    for (const std::string& line : tools::lines_of(output.text)) {
        // The cut falls at the second bar: "Card|vstk|hex|values" gives the key "Card|vstk" and
        // the entry "hex|values". With no bar in the line, a is npos, a + 1 wraps to 0 and the
        // second search finds nothing either, so stray lines such as Python warnings are skipped
        // by the test on b.
        const std::size_t a = line.find('|');
        const std::size_t b = line.find('|', a + 1);
        if (b != std::string::npos) {
            blocks[line.substr(0, b)] = line.substr(b + 1);
        }
    }
    return blocks;
}

// Returns what follows the entry's first bar. Hex digits hold no bar, so that one is the separator
// even if a printed value contains more. A missing block gives an empty string, which makes the
// callers' substring checks fail with a message instead of crashing.
std::string values_of(const std::map<std::string, std::string>& blocks, const std::string& key) {
    const auto found = blocks.find(key);
    return found == blocks.end() ? std::string{} : found->second.substr(found->second.find('|') + 1);
}

// Returns the payload digits before the entry's first bar. A missing block gives an empty string,
// so two missing blocks compare equal; check that one side is not empty before comparing two
// results.
std::string hex_of(const std::map<std::string, std::string>& blocks, const std::string& key) {
    const auto found = blocks.find(key);
    return found == blocks.end() ? std::string{} : found->second.substr(0, found->second.find('|'));
}

// Every shape layer's getShape answer by name, numbers to 3 places: the
// file stores anchors as fractions of the canvas and stop positions in
// 4096ths.
constexpr const char* kShapesOf =
    "function rounded(v) { if (typeof v == 'number') return Math.round(v * 1000) / 1000;"
    " if (Array.isArray(v)) return v.map(rounded);"
    " if (v && typeof v == 'object') { var o = {}; Object.keys(v).forEach(function (k) { o[k] = rounded(v[k]); });"
    " return o; } return v; }"
    "function shapesOf(d) { var out = {}; d.layers.forEach(function (l) {"
    " if (l.isShape) out[l.name] = rounded(l.getShape()); }); return out; }";

// Sends one script and returns what it passed to velmor.setResult. That has to be an object: Qt's
// toObject() turns a string, a number or an absent result into an empty object, and the caller
// then sees missing values. A tool error is recorded without stopping, so callers assert on a
// field they need.
QJsonObject run(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// Checks the same files from two sides: the editor's own answers before and after a save must
// agree, and psd-tools must find the drawn numbers in the stored blocks. The first side alone
// would miss a value that is written and read back wrongly in the same way.
TEST(McpPsdShapeRoundTrip, LiveShapesFillsAndDashedStrokesOpenAgainAsTheSameShapes) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path first = work / "shapes.psd";
    const std::filesystem::path moved = work / "moved.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();

    // One script does the whole trip. It closes the drawn document before opening the file, and
    // closes that one before opening the second, so the later answers come from disk. The
    // three-argument arg() fills %1 to %3 in one pass and replaces both uses of %2 and of %3, so
    // each save and the open after it name the same file.
    const QJsonObject drawn = run(
        connector, 1,
        QStringLiteral(
            "%1"
            "var kOpaque = [{position: 0, opacity: 1}, {position: 1, opacity: 1}];"
            "var d = app.newDocument(200, 160, {name: 'Round trip'});"
            "d.addFillLayer('Solid ground', '#334455');"
            "d.addFillLayer('Sky', {type: 'gradient', gradient: {type: 'radial', angle: 30, colorStops: ["
            "  {position: 0, color: '#ff8800'}, {position: 0.4, color: '#ffffff'}, {position: 1, color: '#0000ff'}], alphaStops: kOpaque}});"
            "d.addShape('Card', {type: 'rectangle', x: 20, y: 20, width: 80, height: 60, radius: 6},"
            "  {fill: '#dc2626', stroke: {width: 3, paint: '#111827', dashes: [4, 2], dashOffset: 1, cap: 'round',"
            "   join: 'bevel', alignment: 'inside', opacity: 0.5, blendMode: 'multiply'}});"
            "d.addShape('Box', {type: 'rectangle', x: 110, y: 10, width: 30, height: 20},"
            "  {fill: {type: 'gradient', gradient: {type: 'linear', angle: 45, colorStops: ["
            "   {position: 0, color: '#00ff00'}, {position: 1, color: '#000000'}], alphaStops: kOpaque}}});"
            "d.addShape('Disc', {type: 'ellipse', x: 120, y: 40, width: 50, height: 40},"
            "  {fill: 'none', stroke: {width: 2, fillEnabled: false, paint: {type: 'gradient', gradient: {colorStops: ["
            "   {position: 0, color: '#ff0000'}, {position: 1, color: '#00ffff'}], alphaStops: kOpaque}}, dashes: [1, 1, 3, 1]}});"
            "d.addShape('Hexagon', {type: 'polygon', cx: 60, cy: 120, radius: 25, sides: 6}, {fill: '#2563eb'});"
            "d.addShape('Arrow', {type: 'line', x1: 110, y1: 130, x2: 190, y2: 100, weight: 4, arrowStart: true,"
            "  arrowEnd: true}, {fill: '#16a34a'});"
            "var before = shapesOf(d);"
            "var saved = d.saveAs('%2'); d.close();"
            "var e = app.open('%2'); var after = shapesOf(e);"
            "var card = e.findLayer('Card'); card.x = card.x + 5; card.y = card.y + 3;"
            "var movedShape = rounded(card.getShape());"
            "var again = e.saveAs('%3'); e.close();"
            "var f = app.open('%3');"
            "velmor.setResult({saved: saved && again, before: before, after: after,"
            " moved: movedShape, reopened: rounded(f.findLayer('Card').getShape())});")
            .arg(QString::fromUtf8(kShapesOf), QString::fromStdString(first.string()),
                 QString::fromStdString(moved.string())));
    // Covers both saves, since the script joins them with &&. A script that threw leaves the value
    // absent, which is not equal to true either, so the test stops before comparing empty objects.
    ASSERT_EQ(drawn.value("saved"), true) << show(drawn);
    const QJsonObject before = drawn.value("before").toObject();
    const QJsonObject after = drawn.value("after").toObject();
    // QJsonObject keeps its keys sorted, so the list is alphabetical and not in drawing order. It
    // also pins down that the two fill layers count as shapes, and it keeps the loop below from
    // passing over an empty set.
    EXPECT_EQ(before.keys(), (QStringList{"Arrow", "Box", "Card", "Disc", "Hexagon", "Sky", "Solid ground"}))
        << show(before);
    // Exact equality works because the script rounded both sides to 3 places. The gradient stop at
    // 0.4, for example, is 1638.4 in 4096ths; stored as 1638 it reads back as 0.3999, which rounds
    // to 0.4 again.
    for (const QString& name : before.keys()) {
        EXPECT_EQ(after.value(name), before.value(name))
            << name.toStdString() << "\nbefore: " << show(before.value(name)) << "\nafter: " << show(after.value(name));
    }
    // The card moved by (5, 3) is still a live rounded rectangle after the
    // second save, with its dashed stroke.
    EXPECT_EQ(drawn.value("reopened"), drawn.value("moved")) << show(drawn.value("reopened"));
    // The card was drawn at 20,20 and moved by 5 and 3, so its live geometry has to read 25,23
    // after the second save. Comparing with fixed numbers also catches a move that was lost before
    // the shape was read for "moved".
    const QJsonObject live = drawn.value("reopened").toObject().value("liveShapes").toArray().first().toObject();
    EXPECT_EQ(live.value("geometry").toObject().value("x"), 25) << show(live);
    EXPECT_EQ(live.value("geometry").toObject().value("y"), 23) << show(live);

    // psd-tools reads the stroke and origin blocks we wrote.
    const std::map<std::string, std::string> blocks = shape_blocks(first);
    const std::string card_stroke = values_of(blocks, "Card|vstk");
    // Substring checks leave the order of the keys open. The values follow from the script:
    // opacity 0.5 is 50 percent, and #111827 is 17, 24, 39. The dash offset of 1 is stored as 3
    // points beside a width of 3 pixels, while the dashes 4 and 2 stay plain numbers without a
    // length unit.
    for (const char* item :
         {"strokeEnabled=true", "fillEnabled=true", "strokeStyleLineWidth=3.000#Pxl",
          "strokeStyleLineDashOffset=3.000#Pnt", "strokeStyleLineCapType=strokeStyleRoundCap",
          "strokeStyleLineJoinType=strokeStyleBevelJoin", "strokeStyleLineAlignment=strokeStyleAlignInside",
          "strokeStyleLineDashSet=[4.000#Nne,2.000#Nne]", "strokeStyleBlendMode=multiply",
          "strokeStyleOpacity=50.000#Prc", "strokeStyleContent=solidColorLayer{Clr=RGBC{Rd=17.000,Grn=24.000,"
          "Bl=39.000}}"}) {
        EXPECT_NE(card_stroke.find(item), std::string::npos) << item << " in " << card_stroke;
    }
    // rfind with position 0 tests for a prefix, so the class id must be strokeStyle and the
    // version its first key. The script prints integers with three decimals too, hence 2.000.
    EXPECT_EQ(card_stroke.rfind("strokeStyle{strokeStyleVersion=2.000", 0), 0u) << card_stroke;
    // The disc is the opposite case to the card: drawn without a fill and with a gradient as its
    // stroke paint, so the fill flag must be false and the content must be of the gradient class.
    const std::string disc_stroke = values_of(blocks, "Disc|vstk");
    EXPECT_NE(disc_stroke.find("fillEnabled=false"), std::string::npos) << disc_stroke;
    EXPECT_NE(disc_stroke.find("strokeStyleContent=gradientLayer{"), std::string::npos) << disc_stroke;
    const std::string card_origin = values_of(blocks, "Card|vogk");
    // The origin stores edges, not a size: x 20 plus width 80 gives a right edge of 100, and y 20
    // plus height 60 a bottom edge of 80. The radius of 6 appears as a corner value. The type is 2
    // for this rounded rectangle, against 5 for the ellipse and 4 for the line below.
    for (const char* item : {"keyOriginType=2.000", "topRight=6.000#Pxl", "Top=20.000#Pxl", "Left=20.000#Pxl",
                             "Btom=80.000#Pxl", "Rght=100.000#Pxl", "keyOriginIndex=0.000"}) {
        EXPECT_NE(card_origin.find(item), std::string::npos) << item << " in " << card_origin;
    }
    // The printed values begin at the descriptor's class id, so what comes before it has to be
    // checked in the hex: two big-endian 32-bit numbers, 1 and then 16.
    EXPECT_EQ(hex_of(blocks, "Card|vogk").rfind("0000000100000010", 0), 0u);
    EXPECT_NE(values_of(blocks, "Disc|vogk").find("keyOriginType=5.000"), std::string::npos);
    const std::string arrow = values_of(blocks, "Arrow|vogk");
    // A line keeps its two end points, weight and arrow flags instead of relying on its outline,
    // from which they could not be read directly. The points must come back in the order drawn,
    // 110,130 to 190,100, or the arrow would change direction.
    for (const char* item : {"keyOriginType=4.000", "keyOriginLineStart=Pnt{Hrzn=110.000,Vrtc=130.000}",
                             "keyOriginLineEnd=Pnt{Hrzn=190.000,Vrtc=100.000}", "keyOriginLineWeight=4.000",
                             "keyOriginLineArrowSt=true", "keyOriginLineArrowEnd=true"}) {
        EXPECT_NE(arrow.find(item), std::string::npos) << item << " in " << arrow;
    }
    // The same move seen from outside the editor: the stored edges must follow it, 20 + 5 on the
    // left and 20 + 3 at the top. An origin block copied over from the first file would still say
    // 20 and 20.
    const std::string moved_origin = values_of(shape_blocks(moved), "Card|vogk");
    EXPECT_NE(moved_origin.find("Left=25.000#Pxl"), std::string::npos) << moved_origin;
    EXPECT_NE(moved_origin.find("Top=23.000#Pxl"), std::string::npos) << moved_origin;
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

// The reverse direction: the stroke block comes from another writer and holds things the editor
// would not produce itself, such as points at 144 ppi and a foreign key. Two saves separate the
// cases, one with the stroke untouched and one after a change to it.
TEST(McpPsdShapeRoundTrip, AStrokeMadeByPsdToolsOpensEditableAndIsKeptByteForByte) {
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path plain = work / "plain.psd";
    // The blue value of 254 keeps the canvas from being pure grey, which ImageMagick may store as
    // a grayscale file, while the layer added next has red, green and blue channels. Sending
    // stderr to stdout puts the tool's complaints into the text shown on failure.
    const tools::ToolOutput converted = tools::run_tool(
        "/usr/bin/convert -size 40x40 'xc:rgb(255,255,254)' -depth 8 " + tools::shell_quoted(plain) + " 2>&1");
    ASSERT_EQ(converted.status, 0) << converted.text;
    const std::filesystem::path made = work / "made.psd";
    // The added layer's channels hold no pixel data, so the shape is described by its blocks
    // alone. On the 40-pixel canvas its knots at 0.25 and 0.75 make a square from 10 to 30.
    const tools::ToolOutput output = tools::run_python("psd_tools_make_stroked_shape.py", kMakeStrokedShape,
                                                       tools::shell_quoted(plain) + " " + tools::shell_quoted(made));
    ASSERT_EQ(output.status, 0) << output.text;
    const std::filesystem::path kept = work / "kept.psd";
    const std::filesystem::path faded = work / "faded.psd";

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The order matters: the shape is read and kept.psd is saved before updateShape, so both show
    // the stroke as psd-tools made it. Giving the layer its own name again means that kept.psd
    // comes from a layer that was written to, but not in its stroke.
    const QJsonObject result = run(
        connector, 1,
        QStringLiteral("var d = app.open('%1'); var l = d.findLayer('Made Stroke'); var s = l.getShape();"
                       "l.name = 'Made Stroke'; var kept = d.saveAs('%2');"
                       "l.updateShape({stroke: {opacity: 0.25}}); var faded = d.saveAs('%3');"
                       "velmor.setResult({saved: kept && faded, editable: s.editable, stroke: s.stroke});")
            .arg(QString::fromStdString(made.string()), QString::fromStdString(kept.string()),
                 QString::fromStdString(faded.string())));
    ASSERT_EQ(result.value("saved"), true) << show(result);
    EXPECT_EQ(result.value("editable"), true) << show(result);
    // These are the values read before the change. Points count 72 to the inch, so the width is 4
    // * 144 / 72 = 8 pixels, whereas the dashes 2 and 1 carry no unit and must not be scaled along
    // with it.
    const QJsonObject stroke = result.value("stroke").toObject();
    EXPECT_EQ(stroke.value("enabled"), true);
    EXPECT_EQ(stroke.value("width"), 8) << show(stroke);  // 4 points at 144 ppi
    EXPECT_EQ(stroke.value("cap"), "round");
    // Compared with a tolerance, since 60 percent becomes the fraction 0.6, which a binary
    // floating-point number cannot hold exactly.
    EXPECT_NEAR(stroke.value("opacity").toDouble(), 0.6, 1e-6);
    EXPECT_EQ(stroke.value("dashes"), QJsonDocument::fromJson("[2, 1]").array());
    // Wrapping the paint in an object and taking it out again gives a QJsonValue, the type that
    // value("paint") returns. The color is the script's rgb 0, 128, 0 in hex.
    EXPECT_EQ(stroke.value("paint"), QJsonDocument::fromJson(R"({"p": {"type": "solid", "color": "#008000"}})")
                                         .object()
                                         .value("p"))
        << show(stroke);

    const std::map<std::string, std::string> source = shape_blocks(made);
    const std::map<std::string, std::string> saved = shape_blocks(kept);
    // Without this check the comparison below would pass if both files lacked the block, as hex_of
    // returns an empty string for each.
    ASSERT_FALSE(hex_of(source, "Made Stroke|vstk").empty());
    // Comparing the hex covers the whole payload, including the order of the keys, the units and
    // the foreign key, none of which the getShape answer shows.
    EXPECT_EQ(hex_of(saved, "Made Stroke|vstk"), hex_of(source, "Made Stroke|vstk"));
    // A changed opacity is written into the kept descriptor: its own key stays.
    const std::string changed = values_of(shape_blocks(faded), "Made Stroke|vstk");
    EXPECT_NE(changed.find("strokeStyleOpacity=25.000#Prc"), std::string::npos) << changed;
    // The search text stops before the closing quote, so characters stored between the text and
    // the quote do not matter.
    EXPECT_NE(changed.find("madeByTools='kept"), std::string::npos) << changed;
    // Once the stroke is changed, the width is written in pixels: the 4 points at 144 ppi become 8
    // pixels, the same thickness in another unit. A byte comparison with the source is therefore
    // not possible for this file.
    EXPECT_NE(changed.find("strokeStyleLineWidth=8.000#Pxl"), std::string::npos) << changed;
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
