/*
 * Runs scripts that read, set and remove layer masks, and compares what they return as text. Every
 * test starts from a fresh six-layer document, and the scripts get two small helper functions put
 * in front of them. A raised error comes back as text too, so results and refusals are checked the
 * same way. Scripts within one test share the document: later ones see the masks set by earlier
 * ones, and the undo steps add up. Where text is not enough, the tests look at the stored mask, or
 * at a PSD file that is reopened and also read by psd-tools.
 */
#include "scripting/objects/script_layer_object.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "core/model/layer_locks.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// The scripts write these ids as plain numbers, such as `M(2)` for the masked layer, so changing a
// value here means changing the scripts as well.
constexpr std::uint64_t kPlain = 1;
constexpr std::uint64_t kMasked = 2;
constexpr std::uint64_t kText = 3;
constexpr std::uint64_t kLocked = 4;
constexpr std::uint64_t kLockedMasked = 5;
constexpr std::uint64_t kEmptyMask = 6;

// A mask over `bounds` whose every value is `value`.
LayerMask flat_mask(Rect bounds, PixelFormat format, std::uint8_t value, std::uint8_t density) {
    // The pixel buffer has the size of `bounds`, so each position in the rectangle has one value.
    // Feather and the disabled flag keep their defaults, which read back as 0 and false. Density
    // is stored from 0 to 255, unlike the percentage that scripts see.
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, format);
    mask.pixels.clear(value);
    mask.default_color = 0;
    mask.density = density;
    return mask;
}

// 20 × 10: a plain layer, a layer masked at density 128, a text layer, an
// image-pixel locked layer with and without a mask, and a layer whose mask
// holds no pixels.
Document mask_document(BitDepth depth = BitDepth::u8) {
    Document document(20, 10, PixelFormat{ColorMode::rgb, depth, 4});
    // The depth is given both in the pixel format and in the colour state, and the layers and
    // masks below use it too, so a 16-bit document is 16-bit throughout.
    document.color_state().depth = depth;
    const PixelFormat rgba{ColorMode::rgb, depth, 4};
    const PixelFormat gray{ColorMode::gray, depth, 1};
    document.add_layer(filled_layer(kPlain, "Plain", Rect{0, 0, 20, 10}, rgba, 255));
    Layer masked = filled_layer(kMasked, "Masked", Rect{0, 0, 20, 10}, rgba, 255);
    masked.set_mask(flat_mask(Rect{2, 3, 4, 2}, gray, 128, 128));
    document.add_layer(std::move(masked));
    // Only the kind matters here: the layer serves to show that text layers are refused, so it
    // needs no text.
    document.add_layer(Layer(kText, "Text", LayerKind::text));
    Layer locked = filled_layer(kLocked, "Locked", Rect{0, 0, 20, 10}, rgba, 255);
    locked.set_lock_flags(kLayerLockImagePixels);
    document.add_layer(std::move(locked));
    Layer locked_masked = filled_layer(kLockedMasked, "LockedMasked", Rect{0, 0, 20, 10}, rgba, 255);
    locked_masked.set_mask(flat_mask(Rect{0, 0, 2, 2}, gray, 255, 255));
    locked_masked.set_lock_flags(kLayerLockImagePixels);
    document.add_layer(std::move(locked_masked));
    Layer empty = filled_layer(kEmptyMask, "EmptyMask", Rect{0, 0, 20, 10}, rgba, 255);
    // The default colour and density are left untouched on purpose of the reading test, which sees
    // them as 255 and 100, unlike the 0 that `flat_mask` sets. The position 7, 8 is kept although
    // the size is 0.
    LayerMask no_pixels;
    no_pixels.bounds = Rect{7, 8, 0, 0};
    no_pixels.pixels = PixelBuffer(0, 0, gray);
    empty.set_mask(std::move(no_pixels));
    document.add_layer(std::move(empty));
    return document;
}

// `M(id)` is the layer object; `describe(mask)` its keys and values as text.
QString with_helpers(const QString& body) {
    // `describe` lists keys in the object's own order, so the expected texts fix the order as well
    // as the values. Null is answered first because `Object.keys` would raise on it. The bytes are
    // joined with spaces to keep them apart from the commas between keys.
    return QStringLiteral(
               "function M(id) { return doc.getLayer(String(id)); }"
               "function describe(m) { if (m === null) return 'null';"
               "  return Object.keys(m).map(function (k) {"
               "    return k === 'data' ? 'data=' + Array.prototype.join.call(new Uint8Array(m.data), ' ')"
               "                        : k + '=' + m[k]; }).join(','); }") +
           body;
}

struct MaskScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    MaskScripts() { id = add_document(mask_document()); }
    // Runs the body with the helpers in front and gives its return value as text. The shorter
    // overload uses the fixture's own document.
    QString script(std::int64_t session, const QString& body) { return text(session, with_helpers(body)); }
    QString script(const QString& body) { return script(id, body); }
    // Gives read access to the stored layer for values that scripts don't show. The result of the
    // lookup is dereferenced directly, so the id must exist in that session.
    const Layer& layer(std::int64_t session, std::uint64_t layer_id) {
        return *std::as_const(document(session)).find_layer(layer_id);
    }
};

TEST_F(MaskScripts, MasksReadAsGrayBlocksWithTheirProperties) {
    // The stored density 128 reads as 128 / 255 × 100 = 50.196…, and the 4 × 2 mask gives eight
    // bytes, row by row.
    EXPECT_EQ(script("return describe(M(2).getLayerMask());"),
              "x=2,y=3,width=4,height=2,data=128 128 128 128 128 128 128 128,defaultColor=0,"
              "density=50.19607843137255,feather=0,disabled=false");
    EXPECT_EQ(script("return describe(M(1).getLayerMask());"), "null");
    // A mask without pixels is still a mask: it reads as an object with empty data, not as null
    // like the layer without one.
    EXPECT_EQ(script("return describe(M(6).getLayerMask());"),
              "x=7,y=8,width=0,height=0,data=,defaultColor=255,density=100,feather=0,disabled=false");
    EXPECT_EQ(script("return describe(goneLayer.getLayerMask());"), "error: The layer no longer exists.");
    // A 16-bit mask reads back as 8-bit values.
    const std::int64_t deep = add_document(mask_document(BitDepth::u16));
    // The 4 × 2 mask takes 8 bytes in the script's buffer, one for each value, although 16-bit
    // storage needs two.
    EXPECT_EQ(script(deep, "var m = M(2).getLayerMask(); return new Uint8Array(m.data)[0] + '/' + m.data.byteLength;"),
              "128/8");
}

// `at` gives the value a mask has at a canvas point: the default colour outside its rectangle,
// otherwise the byte at row × width + column. For the 8 × 8 mask at 6, 6, the point 13, 13 is byte
// 7 × 8 + 7 = 63, the last one, while 3, 3 lies outside. The layer without a mask returns early
// because it has no entry in `samples`.
TEST_F(MaskScripts, TheMasksFixtureReadsAsItsManifestSays) {
    const QString path = QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/masks.psd");
    const QString answer = script(QStringLiteral(
        "var d = app.open('%1');"
        "function at(m, x, y) { if (x < m.x || y < m.y || x >= m.x + m.width || y >= m.y + m.height)"
        "  return m.defaultColor; return new Uint8Array(m.data)[(y - m.y) * m.width + (x - m.x)]; }"
        "var samples = {'Mask default 0': [[6, 6], [13, 13], [3, 3]], 'Mask default 255': [[28, 10], [22, 4]],"
        "  'Mask disabled': [[10, 25]], 'Mask offset': [[28, 16], [43, 25], [22, 22]]};"
        "return d.layers.map(function (l) { var m = l.getLayerMask(); if (m === null) return l.name + ': none';"
        "  return l.name + ': ' + [m.x, m.y, m.width, m.height, m.defaultColor, m.density, m.disabled].join(' ')"
        "    + ' | ' + samples[l.name].map(function (p) { return at(m, p[0], p[1]); }).join(' '); }).join('\\n');")
                                      .arg(path));
    // The disabled mask still reports its rectangle and values; only the flag differs. In each row
    // the sampled values follow the order of the points in the script.
    EXPECT_EQ(answer,
              "Background: none\n"
              "Mask default 0: 6 6 8 8 0 100 false | 255 128 0\n"
              "Mask default 255: 24 6 8 8 255 100 false | 0 255\n"
              "Mask disabled: 2 20 16 10 0 100 true | 0\n"
              "Mask offset: 28 16 16 10 0 100 false | 255 255 0");
}

// The block may reach outside the canvas: x is -2 here, and it reads back unclipped with all six
// values.
TEST_F(MaskScripts, SettingABlockReplacesTheWholeMask) {
    EXPECT_EQ(script("M(2).setLayerMask({x: -2, y: 8, width: 3, height: 2, density: 50, feather: 1000,"
                     " data: new Uint8Array([0, 10, 20, 30, 40, 255]).buffer});"
                     "return describe(M(2).getLayerMask());"),
              "x=-2,y=8,width=3,height=2,data=0 10 20 30 40 255,defaultColor=0,"
              "density=50.19607843137255,feather=1000,disabled=false");
    // Scripts read the density back as 50.196 instead of the 50 they set, so the stored value is
    // checked directly.
    const LayerMask& mask = *layer(id, kMasked).mask();
    EXPECT_EQ(mask.density, 128);  // 127.5 rounds up
    // The feather canvas is the whole 20 × 10 document, not the 3 × 2 rectangle of the mask.
    EXPECT_EQ(mask.feather_canvas, (Rect{0, 0, 20, 10}));
    // Nothing of the old mask is kept.
    EXPECT_EQ(script("M(2).setLayerMask({width: 1, height: 1, defaultColor: 255, data: new Uint8Array([9]).buffer});"
                     "return describe(M(2).getLayerMask());"),
              "x=0,y=0,width=1,height=1,data=9,defaultColor=255,density=100,feather=0,disabled=false");
    // Each of the two calls made one undo step; reading the mask adds none.
    EXPECT_EQ(undo_steps(id), 2u);
    // A 16-bit document stores the mask at its depth.
    const std::int64_t deep = add_document(mask_document(BitDepth::u16));
    // Scripts pass 8-bit values at any depth. Here 255 and 128 are stored as 16-bit values and
    // must come back unchanged.
    EXPECT_EQ(script(deep, "M(1).setLayerMask({width: 2, height: 1, data: new Uint8Array([255, 128]).buffer});"
                           "return new Uint8Array(M(1).getLayerMask().data).join(' ');"),
              "255 128");
    EXPECT_EQ(layer(deep, kPlain).mask()->pixels.format(), (PixelFormat{ColorMode::gray, BitDepth::u16, 1}));
}

TEST_F(MaskScripts, MasksFromTheSelection) {
    // The mask takes the bounds of the selection, not the canvas: 4 × 2 values, all 255, with 0
    // for everything outside.
    EXPECT_EQ(script("doc.selection.selectRect(3, 2, 4, 2); M(1).setLayerMask({fromSelection: true});"
                     "return describe(M(1).getLayerMask());"),
              "x=3,y=2,width=4,height=2,data=255 255 255 255 255 255 255 255,defaultColor=0,density=100,"
              "feather=0,disabled=false");
    // Inverted, the area outside the selection's bounds stays visible.
    EXPECT_EQ(script("doc.selection.selectRect(1, 1, 3, 2);"
                     "M(1).setLayerMask({fromSelection: true, invert: 1, density: 0});"
                     "var m = M(1).getLayerMask();"
                     "return [m.x, m.y, m.width, m.height, m.defaultColor, m.density].join(' ') + '|'"
                     "  + new Uint8Array(m.data).join(' ');"),
              "1 1 3 2 255 0|0 0 0 0 0 0");
    // A soft selection keeps its partial coverage.
    EXPECT_EQ(script("doc.selection.selectRect(0, 0, 20, 10); doc.selection.setMask({x: 5, y: 5, width: 2,"
                     " height: 1, data: new Uint8Array([64, 200]).buffer});"
                     "M(1).setLayerMask({fromSelection: true}); var m = M(1).getLayerMask();"
                     "return [m.x, m.y, m.width, m.height].join(' ') + '|' + new Uint8Array(m.data).join(' ');"),
              "5 5 2 1|64 200");
}

TEST_F(MaskScripts, RefusalsComeInTheirOrderAndLeaveNoUndoStep) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Some rows hold two mistakes to fix which is reported first: a locked layer comes before an
    // unknown key, and a size of 30001 before the absent data. `fromSelection: false` is read as
    // the block form, where that key is unknown. A mask as read can't be handed straight back,
    // because it has the `disabled` key. Numbers given as strings are refused, not converted. The
    // row that needs a selection relies on no earlier row making one.
    const Case cases[] = {
        {"M(1).setLayerMask(5)", "setLayerMask needs a mask object."},
        {"M(1).setLayerMask([1])", "setLayerMask needs a mask object."},
        {"M(1).setLayerMask()", "setLayerMask needs a mask object."},
        {"goneLayer.setLayerMask({})", "The layer no longer exists."},
        // The kind is refused before the keys are looked at.
        {"M(3).setLayerMask({bogus: 1})", "setLayerMask needs a pixel, adjustment, or group layer."},
        {"M(4).setLayerMask({bogus: 1})", "Layer pixels are locked."},
        {"M(1).setLayerMask(M(2).getLayerMask())", "setLayerMask: unknown option \"disabled\"."},
        {"M(1).setLayerMask({fromSelection: false, width: 1, height: 1, data: new Uint8Array(1).buffer})",
         "setLayerMask: unknown option \"fromSelection\"."},
        {"M(1).setLayerMask({fromSelection: true, x: 0})", "setLayerMask: unknown option \"x\"."},
        {"M(1).setLayerMask({fromSelection: true, data: new Uint8Array(1).buffer})",
         "setLayerMask: unknown option \"data\"."},
        {"M(1).setLayerMask({fromSelection: true})", "setLayerMask: fromSelection needs a selection."},
        {"M(1).setLayerMask({width: 2, height: 2, data: new Uint8Array(3).buffer})",
         "setLayerMask: data must hold width * height bytes."},
        {"M(1).setLayerMask({width: 30001, height: 1})",
         "setLayerMask needs integer x, y, width and height, with a size from 1 to 30000."},
        {"M(1).setLayerMask({width: 1, height: 1, data: new Uint8Array(1).buffer, defaultColor: 128})",
         "setLayerMask: defaultColor must be 0 or 255."},
        {"M(1).setLayerMask({width: 1, height: 1, data: new Uint8Array(1).buffer, defaultColor: '0'})",
         "setLayerMask: defaultColor must be 0 or 255."},
        {"M(1).setLayerMask({width: 1, height: 1, data: new Uint8Array(1).buffer, density: 100.5})",
         "setLayerMask: density must be a number from 0 to 100."},
        {"M(1).setLayerMask({width: 1, height: 1, data: new Uint8Array(1).buffer, density: -1})",
         "setLayerMask: density must be a number from 0 to 100."},
        {"M(1).setLayerMask({width: 1, height: 1, data: new Uint8Array(1).buffer, density: '50'})",
         "setLayerMask: density must be a number from 0 to 100."},
        {"M(1).setLayerMask({width: 1, height: 1, data: new Uint8Array(1).buffer, feather: 1000.5})",
         "setLayerMask: feather must be a number from 0 to 1000."},
        {"M(1).setLayerMask({width: 1, height: 1, data: new Uint8Array(1).buffer, feather: NaN})",
         "setLayerMask: feather must be a number from 0 to 1000."},
        {"M(5).removeLayerMask()", "Layer pixels are locked."},
        {"goneLayer.removeLayerMask()", "The layer no longer exists."},
    };
    for (const Case& c : cases) {
        // 'done' is returned only if the call raises nothing, so a mistaken success shows up as a
        // mismatch. All rows run on the same document, which works because each call must leave it
        // unchanged.
        EXPECT_EQ(script(QString::fromLatin1(c.call) + "; return 'done';"), QStringLiteral("error: ") + c.message)
            << c.call;
    }
    // Checked once after all rows: a mask or undo step left behind by one of them would still be
    // there.
    EXPECT_FALSE(layer(id, kPlain).mask());
    EXPECT_EQ(undo_steps(id), 0u);
}

TEST_F(MaskScripts, RemovingMasks) {
    // Without a mask nothing is raised, also on a locked layer.
    EXPECT_EQ(script("return [M(1).removeLayerMask(), M(4).removeLayerMask()].join(',');"), "false,false");
    EXPECT_EQ(undo_steps(id), 0u);
    // `join` writes null as an empty text, so "true," means that the mask was removed and now
    // reads as null.
    EXPECT_EQ(script("return [M(2).removeLayerMask(), M(2).getLayerMask()].join(',');"), "true,");
    EXPECT_FALSE(layer(id, kMasked).mask());
    EXPECT_EQ(undo_steps(id), 1u);
}

// psd-tools' view of a file: each layer with its depth, kind, and mask
// rectangle, default colour and first value.
constexpr const char* kPsdToolsMasks = R"(
import sys
from psd_tools import PSDImage

def walk(group, depth):
    for layer in group:
        line = '%d %s %s' % (depth, layer.name, 'group' if layer.is_group() else 'pixel')
        if layer.has_mask():
            mask = layer.mask
            line += ' mask %s %d %d' % (','.join(str(v) for v in mask.bbox), mask.background_color,
                                         mask.topil().getpixel((0, 0)))
        print(line)
        if layer.is_group():
            walk(layer, depth + 1)

walk(PSDImage.open(sys.argv[1]), 0)
)";

TEST_F(MaskScripts, NestedGroupsAndMasksSurviveAPsdFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("nested.psd");
    // `arg` fills both `%1` places with the same path. The tree and the mask are read from the
    // reopened document, so they come from the file and not from memory. B gets its mask after it
    // was moved into the group, through the layer object made before that.
    const QString answer = script(QStringLiteral(
        "var d = app.newDocument(24, 16, {name: 'Nested'});"
        "var a = d.addLayer('A'); a.fillRect(0, 0, 24, 16, '#ff0000');"
        "var b = d.addLayer('B'); b.fillRect(0, 0, 24, 16, '#00ff00');"
        "var c = d.addLayer('C'); c.fillRect(0, 0, 24, 16, '#0000ff');"
        "var inner = d.groupLayers([b, c], 'Inner');"
        "var outer = d.groupLayers([a, inner], 'Outer');"
        "b.setLayerMask({x: 4, y: 2, width: 3, height: 2, defaultColor: 255,"
        "  data: new Uint8Array([0, 64, 128, 192, 255, 7]).buffer});"
        "if (!d.saveAs('%1')) return 'not saved';"
        "var again = app.open('%1');"
        "function tree(ls) { return ls.map(function (l) {"
        "  return l.isGroup ? l.name + '{' + tree(l.children) + '}' : l.name; }).join(' '); }"
        "var masked = again.findLayer('B').getLayerMask();"
        "return tree(again.layers) + '|' + [masked.x, masked.y, masked.width, masked.height, masked.defaultColor,"
        "  new Uint8Array(masked.data).join(' ')].join(',');")
                                      .arg(target));
    // Layers are listed bottom first, and "Background" comes with the new document. Values from 0
    // to 255 and the default colour 255 show that the mask kept both its pixels and what lies
    // outside them.
    EXPECT_EQ(answer, "Background Outer{A Inner{B C}}|4,2,3,2,255,0 64 128 192 255 7");

    const QString script_path = folder.filePath("masks.py");
    QFile file(script_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPsdToolsMasks);
    // Closing writes out what is still buffered; without it Python could find an incomplete
    // script.
    file.close();
    QProcess python;
    // The arguments go to the program directly and not through a shell, so the paths need no
    // quoting. The script sees the PSD file as `sys.argv[1]`.
    python.start("/usr/bin/python3", {script_path, target});
    // Gives up after 60 seconds, and also fails when the program could not be started, before the
    // exit code and output are used.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // psd-tools walks each group bottom first.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              "0 Background pixel\n"
              "0 Outer group\n"
              "1 A pixel\n"
              "1 Inner group\n"
              "2 B pixel mask 4,2,7,4 255 0\n"
              "2 C pixel\n");
}

}  // namespace
}  // namespace velmor::ui
