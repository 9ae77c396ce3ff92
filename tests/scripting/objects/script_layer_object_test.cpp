/*
 * Runs short scripts against layer objects and compares the text they return with the layers,
 * pixels and undo count stored in the document. Script access goes through the fixture's text() or
 * run(), while the model is read and sometimes prepared directly, so a wrong getter cannot hide a
 * wrong setter. The undo count builds up over the runs on one document, so the order of scripts
 * inside a test matters. The last test works out its expected pixels with its own formula and
 * compares them with both the filled layer and the composite.
 */
#include "scripting/objects/script_layer_object.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QJsonArray>
#include <QRegion>

#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// Scripts pass these ids as strings, so getLayer('1') is kSky. Ids 3, 4 and 5 belong to the
// children of the group, which makes kEmpty the highest id in the document.
constexpr std::uint64_t kSky = 1;
constexpr std::uint64_t kGroup = 2;
constexpr std::uint64_t kEmpty = 6;

// A 40 × 30 RGBA document: "Sky" (10 × 10 at 5, 5), a group of three layers
// and an empty layer on top.
Document layered_document(BitDepth depth = BitDepth::u8) {
    Document document(40, 30, PixelFormat{ColorMode::rgb, depth, 4});
    // Depth is held in the pixel format and again in the color state, so both are set to keep the
    // document consistent.
    document.color_state().depth = depth;
    const PixelFormat format{ColorMode::rgb, depth, 4};
    document.add_layer(filled_layer(kSky, "Sky", Rect{5, 5, 10, 10}, format, 0));
    std::vector<Layer> children;
    children.push_back(filled_layer(3, "a", Rect{0, 0, 4, 4}, format, 0));
    children.push_back(filled_layer(4, "b", Rect{1, 1, 4, 4}, format, 0));
    children.push_back(filled_layer(5, "c", Rect{2, 2, 4, 4}, format, 0));
    document.add_layer(group_layer(kGroup, "Group", std::move(children)));
    // The layer has no pixels at all, which lets tests see what size a fill or fillRect gives it.
    // Added last, it has index 2 in layers(), after Sky at 0 and the group at 1.
    document.add_layer(Layer(kEmpty, "Empty", PixelBuffer()));
    return document;
}

// Adding the document takes no undo step, so undo_steps(id) starts at 0 and a test can compare it
// with absolute counts.
struct LayerScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    LayerScripts() { id = add_document(layered_document()); }
    // A script that throws does not fail here: the text comes back as "error: " followed by the
    // message, and tests compare it like any other result.
    QString script(const QString& body) { return text(id, body); }
    // The layer must exist, because find_layer gives a null pointer for a removed one and this
    // dereferences it. Tests for removed layers call find_layer themselves. The reference should
    // be fetched again after a script that could restructure the document.
    const Layer& layer(std::uint64_t layer_id) { return *std::as_const(document(id)).find_layer(layer_id); }
};

TEST_F(LayerScripts, AppearanceProperties) {
    // Opacity 150 is clamped and reads as 100, while 33.3 keeps its fraction. All the assignments
    // are made in one run, which is why a single undo step is expected below.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.name = 'Clouds'; l.opacity = 150; var a = l.opacity;"
                     "l.opacity = 33.3; var b = l.opacity; l.blendMode = 'screen'; l.visible = false;"
                     "l.colorLabel = 'seafoam'; return [l.id, l.name, a, b, l.blendMode, l.visible, l.colorLabel,"
                     " l.isGroup, l.isText, l.isSmartObject].join(',');"),
              QStringLiteral("1,Clouds,100,33.3,screen,false,seafoam,false,false,false"));
    EXPECT_EQ(layer(kSky).name(), "Clouds");
    EXPECT_EQ(layer(kSky).blend_mode(), BlendMode::screen);
    EXPECT_FALSE(layer(kSky).visible());
    // The label travels as a name in scripts and as a number in the model; 'seafoam' is stored as
    // 8.
    EXPECT_EQ(layer(kSky).color_label(), 8);
    EXPECT_EQ(undo_steps(id), 1U) << "one undo step per run";
    // A value below the range is clamped to 0 like one above it, and is not refused. NaN has no
    // nearest valid value and does raise an error.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.opacity = -5; return l.opacity;"), QStringLiteral("0"));
}

// The percentage is clamped to 0..100 and divided by 100 for storage, with fractions kept: 49.5 is
// stored as 0.495F and reads as 49.5. Reading must undo the float's rounding error, or a script
// would see digits it never wrote.
TEST_F(LayerScripts, OpacityIsStoredAndReadInWholePercent) {
    struct Case {
        double given;
        const char* read;
        float stored;
    };
    // Stored in single precision as given; read back as the decimal the script wrote.
    for (const Case& c : {Case{92, "92", 0.92F}, Case{33.3, "33.3", 0.333F}, Case{49.5, "49.5", 0.495F},
                          Case{0.4, "0.4", 0.004F}, Case{150, "100", 1.0F}, Case{-3, "0", 0.0F}}) {
        // Seventeen significant digits are enough to carry a double through text unchanged, so the
        // script sees the number in the table.
        EXPECT_EQ(script(QStringLiteral("var l = doc.getLayer('1'); l.opacity = %1; return l.opacity;")
                             .arg(c.given, 0, 'g', 17)),
                  QString::fromLatin1(c.read))
            << c.given;
        // The comparison is exact on purpose: the stored float has to be the very one the literal
        // gives, not just a close neighbour.
        EXPECT_EQ(layer(kSky).opacity(), c.stored) << c.given;
    }
    // A fraction a file stored reads as the shortest decimal of that float: 128 / 255 is 50.19608 %.
    document(id).find_layer(kSky)->set_opacity(128.0F / 255.0F);
    EXPECT_EQ(script("return doc.getLayer('1').opacity;"), QStringLiteral("50.19608"));
}

TEST_F(LayerScripts, LocksKeepTheNestingBit) {
    // One lock bit is set together with the nesting bit, straight in the model. A layer with just
    // the position lock already reads as locked.
    set_layer_lock_flags(document(id).layers()[0], kLayerLockPosition | kLayerLockNoAutoNesting);
    EXPECT_EQ(script("var l = doc.getLayer('1'); var before = l.locked; l.locked = true; return before;"),
              QStringLiteral("true"));
    // Locking sets the low four bits, and the total of 15 shows that the nesting bit is among
    // them.
    EXPECT_EQ(layer(kSky).lock_flags(), 15U);
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.locked = false; return l.locked;"), QStringLiteral("false"));
    // Unlocking clears the other lock bits and leaves the nesting bit as it was. The bit does not
    // count as a lock for the getter, since locked read false in the run above while it was still
    // set.
    EXPECT_EQ(layer(kSky).lock_flags(), kLayerLockNoAutoNesting);
}

TEST_F(LayerScripts, LinkGroupCountsOnlyWhenShared) {
    // A group with a single member reads as 0. The 7 is stored all the same: once layer 6 joins in
    // the next run, layer 1 reads 7 without being written again.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.linkGroup = 7; return l.linkGroup;"), QStringLiteral("0"));
    EXPECT_EQ(script("doc.getLayer('6').linkGroup = 7; return doc.getLayer('1').linkGroup;"), QStringLiteral("7"));
}

// A refused call must throw before it changes anything. The cases share one document, so a step
// left by any of them would also show up in the checks after it.
TEST_F(LayerScripts, RefusalsLeaveNoUndoStep) {
    struct Case {
        const char* body;
        const char* message;
    };
    // Several rows sit right at a limit or show a strict rule. Blend mode names are
    // case-sensitive, so 'Screen' fails where 'screen' works. A 2 x 2 block needs 2 * 2 * 4 = 16
    // bytes and gets 15, and 30001 is one over the largest size. The matrix entry 1e8 is finite
    // but is still refused, with the same message as Infinity. A bare array is not accepted in
    // place of the {matrix} object.
    const Case cases[] = {
        {"doc.getLayer('1').opacity = NaN;", "opacity needs a number between 0 and 100."},
        {"doc.getLayer('1').blendMode = 'Screen';", "Unknown blend mode: Screen"},
        {"doc.getLayer('1').colorLabel = 'pink';", "Unknown layer color label: pink"},
        {"doc.getLayer('1').linkGroup = -1;", "linkGroup must be 0 or a positive whole number"},
        {"doc.getLayer('1').moveTo(3e9, 0);", "Layer position is outside the supported range."},
        {"doc.getLayer('1').ungroup();", "ungroup needs a group layer."},
        {"doc.getLayer('1').duplicate(doc.getLayer('6'));", "duplicate needs an open document as its target."},
        {"doc.getLayer('2').fill('#ff0000');", "fill needs a pixel layer, not a group."},
        {"doc.getLayer('2').fillRect(0, 0, 2, 2, 'red');", "fillRect needs a pixel layer, not a group."},
        {"doc.getLayer('1').fill('#ff');", "Invalid color: #ff (use \"#rrggbb\" or a named color)"},
        {"doc.getLayer('1').fillRect(0, 0, 0, 2, 'red');", "fillRect needs a positive size."},
        {"doc.getLayer('1').fillRect(0, 0, 30001, 2, 'red');", "fillRect needs a size between 1 and 30000."},
        {"doc.getLayer('1').transform([1, 0, 0, 1, 0, 0]);", "layer.transform needs {matrix} or {quad}, not both."},
        {"doc.getLayer('1').transform({});", "layer.transform needs {matrix} or {quad}, not both."},
        {"doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 0, 0], quad: [[0, 0], [1, 0], [1, 1], [0, 1]]});",
         "layer.transform needs {matrix} or {quad}, not both."},
        {"doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 0, 0], scale: 2});", "layer.transform: unknown option scale"},
        {"doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 1e8, 0]});",
         "layer.transform: matrix must be six finite numbers."},
        {"doc.getLayer('1').transform({matrix: [1, 0, 0, 1, Infinity, 0]});",
         "layer.transform: matrix must be six finite numbers."},
        {"doc.getLayer('1').transform({quad: [[0, 0], [1, 0], [1, 1]]});",
         "layer.transform: quad must be four [x, y] points."},
        {"doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 0, 0], interpolation: 'cubic'});",
         "layer.transform: unknown interpolation cubic"},
        {"doc.getLayer('2').setPixels({width: 1, height: 1, data: new ArrayBuffer(4)});",
         "setPixels needs a pixel layer, not a group."},
        {"goneLayer.name = 'x';", "The layer no longer exists."},
        {"goneLayer.id;", "The layer no longer exists."},
        {"goneLayer.fill('red');", "The layer no longer exists."},
        {"doc.getLayer('1').setPixels(5);", "setPixels needs a {width, height, data} object."},
        {"doc.getLayer('1').setPixels({width: 2, height: 2, data: new ArrayBuffer(15)});",
         "setPixels: data must hold width * height * 4 RGBA bytes."},
        {"doc.getLayer('1').setPixels({height: 2, data: new ArrayBuffer(0)});",
         "setPixels: data must hold width * height * 4 RGBA bytes."},
    };
    for (const Case& c : cases) {
        // If the call failed to throw, the script would go on and return 'done', which matches
        // none of the expected messages.
        EXPECT_EQ(script(QString::fromUtf8(c.body) + " return 'done';"),
                  QStringLiteral("error: ") + QString::fromUtf8(c.message))
            << c.body;
        EXPECT_EQ(undo_steps(id), 0U) << c.body;
    }
}

TEST_F(LayerScripts, MoveToRoundsAndSkipsNoOps) {
    // Coordinates are rounded to whole pixels: 10.5 goes up to 11 and 3.49 goes down to 3. The
    // size stays as it was.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.moveTo(10.5, 3.49); return [l.x, l.y, l.bounds.width].join(',');"),
              QStringLiteral("11,3,10"));
    EXPECT_EQ(layer(kSky).bounds(), (Rect{11, 3, 10, 10}));
    EXPECT_EQ(undo_steps(id), 1U);
    // The layer already lies at (11, 3), so both the method and the x setter find nothing to
    // change.
    EXPECT_EQ(script("doc.getLayer('1').moveTo(11, 3); doc.getLayer('1').x = 11; return 'same';"),
              QStringLiteral("same"));
    EXPECT_EQ(undo_steps(id), 1U) << "a move to the same place takes no undo step";
    // Setting y leaves x alone. The joined keys also pin the order of the properties in bounds,
    // which scripts can observe.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.y = 20; return Object.keys(l.bounds).join(',') + ':' + l.y;"),
              QStringLiteral("x,y,width,height:20"));
}

TEST_F(LayerScripts, MovingAGroupMovesEveryDescendant) {
    // A group has no stored bounds of its own, so only its descendants move.
    EXPECT_EQ(script("doc.getLayer('2').moveTo(10, 20); return doc.getLayer('3').x + ',' + doc.getLayer('5').y;"),
              QStringLiteral("10,22"));
    // The children share one offset of (10, 20), which keeps their arrangement: (1, 1) becomes
    // (11, 21) and (2, 2) becomes (12, 22).
    EXPECT_EQ(layer(3).bounds(), (Rect{10, 20, 4, 4}));
    EXPECT_EQ(layer(4).bounds(), (Rect{11, 21, 4, 4}));
    EXPECT_EQ(layer(5).bounds(), (Rect{12, 22, 4, 4}));
}

// The range check has to cover the descendants, not just the target given for the group. The group
// counts from 0, so the offset is 1000 and the child would land at 2147484000, past 2147483647,
// the largest 32-bit signed integer.
TEST_F(LayerScripts, MovingAGroupKeepsDescendantsInRange) {
    std::vector<Layer> far;
    far.push_back(filled_layer(30, "far", Rect{2147483000, 0, 10, 10}, PixelFormat::rgba8(), 0));
    document(id).add_layer(group_layer(31, "Far group", std::move(far)));
    EXPECT_EQ(script("doc.getLayer('31').moveTo(1000, 0); return 'moved';"),
              QStringLiteral("error: Layer position is outside the supported range."));
    EXPECT_EQ(undo_steps(id), 0U);
    // The child still has its old position, so a refused group move is not left half done.
    EXPECT_EQ(layer(30).bounds().x, 2147483000);
}

// An artboard has a rectangle of its own, and the canvas must grow to hold it. At x = 29990 its 20
// px width would end at 30010, over the limit of 30000, so the move is refused and the canvas
// keeps its width of 40.
TEST_F(LayerScripts, MovingAnArtboardGrowsTheCanvasWithinTheLimit) {
    Layer board(20, "Board", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = Rect{0, 0, 20, 20};
    board.set_artboard(artboard);
    document(id).add_layer(std::move(board));
    EXPECT_EQ(script("doc.getLayer('20').moveTo(29990, 0); return 'moved';"),
              QStringLiteral("error: Artboards cannot make the canvas larger than 30000 x 30000 px."));
    EXPECT_EQ(undo_steps(id), 0U);
    EXPECT_EQ(document(id).width(), 40);
    // The artboard now ends at 30 + 20 = 50, so the width grows from 40 to 50. Its bottom edge at
    // 20 is still inside the canvas and the height stays 30.
    EXPECT_EQ(script("var b = doc.getLayer('20'); b.moveTo(30, 0); return [b.x, doc.width, doc.height].join(',');"),
              QStringLiteral("30,50,30"));
    // The document had no artboard layout data before; the successful move has to leave it with
    // some.
    EXPECT_TRUE(document(id).metadata().artboard_settings.has_value());
    EXPECT_EQ(undo_steps(id), 1U);
}

TEST_F(LayerScripts, ChildrenBottomFirst) {
    // Children come in the order they were added, lowest first. A layer that is not a group gives
    // an empty array, so scripts can walk the tree without testing isGroup.
    EXPECT_EQ(script("var c = doc.getLayer('2').children; return c.map(function (l) { return l.name; }).join(',') +"
                     " ':' + doc.getLayer('1').children.length;"),
              QStringLiteral("a,b,c:0"));
}

TEST_F(LayerScripts, DuplicateWithinTheDocument) {
    // Sky and the empty layer form a real link group of two, so the test can tell whether a copy
    // joins it.
    document(id).layers()[0].set_link_group(4);
    document(id).layers()[2].set_link_group(4);
    // A null target means the same as no target. Array elements are evaluated from left to right,
    // so doc.layers.length is read as 5 before the group is duplicated, and the document ends with
    // 6 layers.
    EXPECT_EQ(script("var a = doc.getLayer('1').duplicate(); var b = doc.getLayer('1').duplicate(null);"
                     "return [a.name, b.name, a.id !== '1', a.id !== b.id, doc.layers.length,"
                     " doc.getLayer('2').duplicate().children.length].join(',');"),
              QStringLiteral("Sky copy,Sky copy 2,true,true,5,3"));
    const auto& layers = document(id).layers();
    ASSERT_EQ(layers.size(), 6U);
    EXPECT_EQ(layers[0].id(), kSky);
    // A copy goes directly above its source, so the second copy pushes the first one up: Sky, Sky
    // copy 2, Sky copy, Group, Group copy, Empty.
    EXPECT_EQ(layers[1].name(), "Sky copy 2") << "each copy gets the first free numbered name";
    EXPECT_EQ(layers[2].name(), "Sky copy");
    EXPECT_NE(layers[1].link_group(), 4U) << "the copy leaves its source's link group";
    EXPECT_NE(layers[1].link_group(), 0U);
    EXPECT_EQ(layers[0].link_group(), 4U);
    EXPECT_EQ(layers[4].name(), "Group copy");
    // Ids above 6 cannot belong to the original layers, so this shows that the copied children do
    // not share ids with a, b and c.
    for (const Layer& child : layers[4].children()) {
        EXPECT_GT(child.id(), kEmpty) << "descendants get new ids";
    }
    EXPECT_EQ(undo_steps(id), 1U);
    EXPECT_EQ(document(id).active_layer_id(), kEmpty) << "the active layer does not change";
}

TEST_F(LayerScripts, DuplicateIntoAnotherDocument) {
    // The target has no layer named Sky, so the copy keeps the plain name. The undo step belongs
    // to the document that changes, which is the target and not the source.
    const std::int64_t other = add_document(Document(8, 8, PixelFormat::rgba8()), QStringLiteral("other"));
    EXPECT_EQ(script(QStringLiteral("var c = doc.getLayer('1').duplicate(docs['%1']);"
                                    "return [c.name, docs['%1'].layers.length].join(',');")
                         .arg(other)),
              QStringLiteral("Sky,1"));
    EXPECT_EQ(undo_steps(other), 1U);
    EXPECT_EQ(undo_steps(id), 0U);
}

TEST_F(LayerScripts, RemoveTwice) {
    // The script object outlives its layer. Using it after the first remove raises an error that
    // the script can catch, and the failed call adds no step.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.remove(); try { l.remove(); } catch (e) { return e.message; }"),
              QStringLiteral("The layer no longer exists."));
    EXPECT_EQ(document(id).find_layer(kSky), nullptr);
    EXPECT_EQ(undo_steps(id), 1U);
    // Layer 3 is a child of the group, so removing it does not alter the top level. The count is 2
    // because Sky was removed by the run before.
    EXPECT_EQ(script("var l = doc.getLayer('3'); l.remove(); try { l.name = 'x'; } catch (e) { return e.message + "
                     "'|' + doc.layers.length; }"),
              QStringLiteral("The layer no longer exists.|2"));
}

TEST_F(LayerScripts, UngroupReleasesChildrenBottomFirst) {
    // The three children replace the group, so 3 top-level layers become 5. The lowest released
    // child becomes the active layer.
    EXPECT_EQ(script("var c = doc.getLayer('2').ungroup(); return c.map(function (l) { return l.name; }).join(',') +"
                     " ':' + doc.activeLayer.name + ':' + doc.layers.length;"),
              QStringLiteral("a,b,c:a:5"));
    // The children take the group's place in the stack, starting at index 1, rather than going to
    // the top.
    EXPECT_EQ(document(id).layers()[1].id(), 3U);
    EXPECT_EQ(document(id).find_layer(kGroup), nullptr);
}

TEST_F(LayerScripts, FillReplacesPixelsAndCreatesCanvasSizedPixels) {
    // Eight-digit colors have alpha first: '#80ff0000' is red with alpha 0x80 = 128. The two fills
    // touch different layers but are made in one run and so share an undo step.
    EXPECT_EQ(script("doc.getLayer('6').fill('#80ff0000'); doc.getLayer('1').fill('#00ff00'); return 'ok';"),
              QStringLiteral("ok"));
    const Layer& empty = layer(kEmpty);
    EXPECT_EQ(empty.bounds(), (Rect{0, 0, 40, 30}));
    ASSERT_EQ(empty.pixels().format().channel_count, 4);
    // This is the last pixel of the 40 x 30 buffer, so the fill must have reached the far corner
    // of the canvas.
    const std::uint8_t* pixel = empty.pixels().pixel(39, 29);
    EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::array<int, 4>{255, 0, 0, 128}))
        << "the half-transparent colour replaces the pixel";
    // Pixel coordinates count from the layer's own corner, so (9, 9) is the last pixel of the 10 x
    // 10 layer.
    const std::uint8_t* sky = layer(kSky).pixels().pixel(9, 9);
    EXPECT_EQ((std::array<int, 4>{sky[0], sky[1], sky[2], sky[3]}), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(undo_steps(id), 1U);
}

TEST_F(LayerScripts, FillKeepsToTheSelection) {
    host->select_region(id, QRegion(QRect(7, 8, 3, 2)));
    ASSERT_TRUE(host->has_selection(id));
    EXPECT_EQ(script("doc.getLayer('1').fill('#0000ff'); return 'ok';"), QStringLiteral("ok"));
    // Subtracting the offset of (5, 5) turns the selected canvas columns 7..9 and rows 8..9 into
    // buffer columns 2..4 and rows 3..4. The checks take two opposite corners inside and then the
    // nearest pixels to the left, to the right and below, reading the blue channel.
    const PixelBuffer& pixels = layer(kSky).pixels();  // the layer lies at (5, 5)
    EXPECT_EQ(pixels.pixel(2, 3)[2], 255);
    EXPECT_EQ(pixels.pixel(4, 4)[2], 255);
    EXPECT_EQ(pixels.pixel(1, 3)[2], 0);
    EXPECT_EQ(pixels.pixel(5, 3)[2], 0);
    EXPECT_EQ(pixels.pixel(2, 5)[2], 0);
    EXPECT_EQ(undo_steps(id), 1U);
    // A selection wholly outside the layer's pixels changes nothing.
    host->select_region(id, QRegion(QRect(30, 20, 4, 4)));
    // The selection starts at x = 30 and the layer ends before x = 15. The call succeeds without
    // an error, but the undo count must stay at 1.
    EXPECT_EQ(script("doc.getLayer('1').fill('#00ff00'); return 'ok';"), QStringLiteral("ok"));
    EXPECT_EQ(undo_steps(id), 1U);
    // An empty layer takes pixels of the selection's bounding rectangle.
    EXPECT_EQ(script("doc.getLayer('6').fill('red'); return doc.getLayer('6').bounds.width;"), QStringLiteral("4"));
    EXPECT_EQ(layer(kEmpty).bounds(), (Rect{30, 20, 4, 4}));
}

TEST_F(LayerScripts, FillSnapsToTheEditedPalette) {
    // The nearest palette entry to '#f0e0f0' is white. The second color has alpha 0x40 = 64, below
    // the threshold of 128, so its alpha becomes 0 while its color stays white. Canvas positions
    // (5, 5) and (6, 5) are the first two pixels of the layer, so the first 8 bytes hold both
    // results.
    EXPECT_EQ(script("doc.setPalette(['#000000', '#ffffff'], {alphaThreshold: 128});"
                     "doc.getLayer('1').fillRect(5, 5, 1, 1, '#f0e0f0'); doc.getLayer('1').fillRect(6, 5, 1, 1, '#40ffffff');"
                     "return Array.from(new Uint8Array(doc.getLayer('1').getPixels().data).slice(0, 8)).join(' ');"),
              QStringLiteral("255 255 255 255 255 255 255 0"));
    EXPECT_EQ(undo_steps(id), 1U);
}

TEST_F(LayerScripts, FillRectOnEmptyLayerAndOutsideTheLayer) {
    // A layer without pixels takes exactly the given rectangle. It is not clipped to the canvas,
    // so a negative x and a y below the 30 px height are kept.
    EXPECT_EQ(script("doc.getLayer('6').fillRect(-5, 50, 3, 2, 'blue'); return doc.getLayer('6').bounds.y;"),
              QStringLiteral("50"));
    EXPECT_EQ(layer(kEmpty).bounds(), (Rect{-5, 50, 3, 2}));
    EXPECT_EQ(undo_steps(id), 1U);
    const std::size_t steps = undo_steps(id);
    // Unlike an empty layer, one that has pixels does not grow to take in the rectangle.
    EXPECT_EQ(script("doc.getLayer('1').fillRect(100, 100, 5, 5, 'red'); return 'nothing';"), QStringLiteral("nothing"));
    EXPECT_EQ(undo_steps(id), steps) << "a rectangle outside the layer changes nothing";
    // The rectangle is clipped to the layer: canvas columns and rows 12..14 overlap it, which are
    // 7..9 in its buffer. That is why (9, 9) turns red and (6, 6) does not.
    EXPECT_EQ(script("doc.getLayer('1').fillRect(12, 12, 10, 10, 'red'); return 'ok';"), QStringLiteral("ok"));
    EXPECT_EQ(layer(kSky).pixels().pixel(9, 9)[0], 255);
    EXPECT_EQ(layer(kSky).pixels().pixel(6, 6)[0], 0);
}

TEST_F(LayerScripts, PixelBlocksRoundTrip) {
    // The block from getPixels can be passed back unchanged, position included. Its bytes are set
    // to their index modulo 256, so a swapped channel or a shifted row would show up as a
    // mismatch. The length is 10 * 10 * 4 = 400.
    EXPECT_EQ(script("var l = doc.getLayer('1'); var b = l.getPixels();"
                     "var bytes = new Uint8Array(b.data); for (var i = 0; i < bytes.length; ++i) bytes[i] = i & 255;"
                     "l.setPixels(b); var again = new Uint8Array(l.getPixels().data);"
                     "for (var k = 0; k < again.length; ++k) if (again[k] !== (k & 255)) return 'differs at ' + k;"
                     "return [Object.keys(b).join(','), b.x, b.y, b.width, b.height, again.length].join(',');"),
              QStringLiteral("x,y,width,height,data,5,5,10,10,400"));
    // Byte 1 of the block is the green value of the first pixel, which ties the script's byte
    // order to that of the stored buffer.
    EXPECT_EQ(layer(kSky).pixels().pixel(0, 0)[1], 1);
    EXPECT_EQ(undo_steps(id), 1U);
}

TEST_F(LayerScripts, AReadBlockIsACopyOfTheLayer) {
    const std::uint8_t before = layer(kSky).pixels().pixel(0, 0)[0];
    // The layer is filled with 0, so finding a 7 in a second read would mean that the script's
    // buffer and the layer share memory. Writing to the block takes no undo step, as nothing
    // reaches the document without setPixels.
    EXPECT_EQ(script("var l = doc.getLayer('1'); var b = l.getPixels(); new Uint8Array(b.data).fill(7);"
                     "return new Uint8Array(l.getPixels().data)[0] === 7 ? 'shared' : 'copied';"),
              QStringLiteral("copied"));
    EXPECT_EQ(layer(kSky).pixels().pixel(0, 0)[0], before);
    EXPECT_EQ(undo_steps(id), 0U);
}

TEST_F(LayerScripts, SetPixelsMovesAndResizes) {
    // Without x and y the layer keeps its corner at (5, 5) and just takes the new size. In the
    // second call x is a number and is used, while y is the string '7' and is ignored, so y
    // remains 5.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.setPixels({width: 2, height: 2, data: new ArrayBuffer(16)});"
                     "var a = [l.bounds.x, l.bounds.y, l.bounds.width].join(' ');"
                     "l.setPixels({x: 20, y: '7', width: 1, height: 3, data: new Uint8Array(12).buffer});"
                     "return a + '|' + [l.x, l.y, l.bounds.height].join(' ');"),
              QStringLiteral("5 5 2|20 5 3"));
    EXPECT_EQ(undo_steps(id), 1U);
}

TEST_F(LayerScripts, EmptyAndThreeChannelLayersAsBlocks) {
    Document& doc = document(id);
    doc.add_layer(filled_layer(9, "rgb", Rect{1, 2, 2, 1}, PixelFormat::rgb8(), 7));
    doc.add_layer(filled_layer(10, "gray", Rect{0, 0, 2, 2}, PixelFormat::gray8(), 7));
    // An empty layer gives a block of size 0 x 0 with no bytes, not an error. A layer without
    // alpha is read with 255 added as the fourth byte, since blocks are always RGBA.
    EXPECT_EQ(script("var e = doc.getLayer('6').getPixels(); var r = doc.getLayer('9').getPixels();"
                     "return [e.width, e.height, e.data.byteLength, Array.from(new Uint8Array(r.data)).join(' ')].join(',');"),
              QStringLiteral("0,0,0,7 7 7 255 7 7 7 255"));
    // Gray is refused for its color mode although it has 8 bits, so the message does not carry the
    // advice on converting the depth.
    EXPECT_EQ(script("doc.getLayer('10').getPixels(); return 'read';"),
              QStringLiteral("error: getPixels supports 8-bit RGB and RGBA layers only."));
    // Writing a block back is not neutral for the format: the three-channel layer becomes RGBA.
    EXPECT_EQ(script("var l = doc.getLayer('9'); l.setPixels(l.getPixels()); return 'ok';"), QStringLiteral("ok"));
    EXPECT_EQ(layer(9).pixels().format(), PixelFormat::rgba8());
}

// No document is made in advance, because the test picks the bit depth of each one it adds.
struct DeepLayerScripts : test::ScriptObjectsTest {};

TEST_F(DeepLayerScripts, SixteenBitRoundTripAndThirtyTwoBitFill) {
    const std::int64_t deep = add_document(layered_document(BitDepth::u16));
    // Deep samples are not cut to 8 bits behind the script's back; 8-bit blocks go up to the depth.
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        const std::int64_t refused = add_document(layered_document(depth));
        EXPECT_EQ(text(refused, "doc.getLayer('1').getPixels(); return 'read';"),
                  QStringLiteral("error: getPixels supports 8-bit RGB and RGBA layers only; this layer has %1 bits per "
                                 "channel. Read the image as 8-bit RGBA with the document's getCompositePixels(), or "
                                 "convert the document with convertBitDepth(8) first.")
                      .arg(static_cast<int>(depth)));
    }
    // Deep layers refuse getPixels but accept an 8-bit block in setPixels. The composite can be
    // read from the same document, which is the first way out that the error message offers.
    EXPECT_EQ(text(deep, "var l = doc.getLayer('1'); var b = new Uint8Array(l.bounds.width * l.bounds.height * 4);"
                         "b.fill(200); l.setPixels({width: l.bounds.width, height: l.bounds.height, data: b.buffer});"
                         "return doc.getCompositePixels({x: l.x, y: l.y, width: 1, height: 1}).width;"),
              QStringLiteral("1"));
    const PixelBuffer& pixels = std::as_const(document(deep)).find_layer(kSky)->pixels();
    EXPECT_EQ(pixels.format().depth, BitDepth::u16);
    std::uint16_t sample = 0;
    // pixel() returns a byte pointer, so the sample is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&sample, pixels.pixel(0, 0), 2);
    // Multiplying by 257 spreads 0..255 evenly over 0..65535, since 255 * 257 = 65535. The value
    // 200 becomes 51400.
    EXPECT_EQ(sample, 200 * 257);

    // A deep RGB layer without alpha is widened before the fill.
    document(deep).add_layer(filled_layer(9, "rgb16", Rect{0, 0, 2, 2}, PixelFormat::rgb16(), 0));
    // With alpha first this is the opaque color ffff80, not a half-transparent white. The check
    // below is about the format, which gains a fourth channel and keeps its 16 bits.
    EXPECT_EQ(text(deep, "doc.getLayer('9').fill('#ffffff80'); return 'ok';"), QStringLiteral("ok"));
    const PixelBuffer& widened = std::as_const(document(deep)).find_layer(9)->pixels();
    EXPECT_EQ(widened.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));

    const std::int64_t linear = add_document(layered_document(BitDepth::f32));
    // The mode is known but does not work at this depth, so the refusal depends on the document
    // and not just on the name.
    EXPECT_EQ(text(linear, "doc.getLayer('1').blendMode = 'screen'; return 'set';"),
              QStringLiteral("error: Blend mode screen is not available in 32-bit documents."));
    EXPECT_EQ(undo_steps(linear), 0U);
    EXPECT_EQ(text(linear, "doc.getLayer('1').fill('#808080'); return 'filled';"), QStringLiteral("filled"));
    const PixelBuffer& floats = std::as_const(document(linear)).find_layer(kSky)->pixels();
    float value[4] = {};
    std::memcpy(value, floats.pixel(0, 0), sizeof(value));
    // Floating-point samples are linear light, so the sRGB value is decoded: 128 / 255 = 0.502
    // becomes about 0.2159. Alpha is not a color value and is stored as plain 1.0.
    EXPECT_NEAR(value[0], 0.2159f, 0.00005f);
    EXPECT_FLOAT_EQ(value[3], 1.0f);
}

// Filling through a soft selection, checked against the stored pixels and the
// composite. Pixels are straight alpha: a partly selected pixel is the
// source-over of the colour at the selection's coverage c (the old pixel kept
// where c is 0, replaced where c is 1), and a transparent fill lowers alpha
// by c and keeps the colour.
struct SoftFillCase {
    const char* name;
    BitDepth depth;
    bool empty_layer;                  // else the layer holds `old` over the whole canvas
    std::array<int, 4> old;            // straight RGBA, 8-bit
    const char* color;
    std::array<int, 4> paint;          // the colour as straight RGBA
};

// The expected straight pixel for coverage c (0..1).
std::array<double, 4> expected_soft_fill(const std::array<int, 4>& old, const std::array<int, 4>& paint, double c) {
    const double a_dst = old[3] / 255.0;
    std::array<double, 4> out{};
    if (paint[3] == 0) {
        for (int k = 0; k < 3; ++k) {
            out[k] = old[k];
        }
        // For half-transparent red (alpha 128) at c = 0.5 the alpha drops to 64 and the red stays
        // 255.
        out[3] = 255.0 * a_dst * (1.0 - c);
    } else if (paint[3] == 255) {
        const double a = c + a_dst * (1.0 - c);
        for (int k = 0; k < 3; ++k) {
            // The sum is divided by the resulting alpha because pixels are straight alpha. Yellow
            // over red with alpha 128 at c = 0.5 gives a = 0.5 + 0.251 = 0.751, so green is 127.5
            // / 0.751 = 170, not 127.5. On an empty layer outside the selection a is 0, and the
            // test avoids dividing zero by zero.
            out[k] = a > 0.0 ? (paint[k] * c + old[k] * a_dst * (1.0 - c)) / a : 0.0;
        }
        out[3] = 255.0 * a;
    } else {
        // A see-through colour replaces a wholly selected pixel; in between,
        // the old and the replaced pixel mixed by c, each weighted by its alpha.
        const double w_old = (1.0 - c) * a_dst;
        // Half-transparent yellow over opaque blue at c = 0.5 has weights 0.5 and 0.251, so alpha
        // is about 191, red about 85 and blue about 170. At c = 1 the old weight vanishes and the
        // pixel is exactly the paint with alpha 128, whereas source-over would have kept it
        // opaque.
        const double w_new = c * paint[3] / 255.0;
        const double a = w_old + w_new;
        for (int k = 0; k < 3; ++k) {
            out[k] = a > 0.0 ? (old[k] * w_old + paint[k] * w_new) / a : 0.0;
        }
        out[3] = 255.0 * a;
    }
    return out;
}

struct SoftSelectionFill : test::ScriptObjectsTest {};

// The document holds a single layer with nothing beneath it, so the composite must show the same
// straight pixels as the layer, and one expected value serves for both.
TEST_F(SoftSelectionFill, PartlySelectedPixelsStayStraightAlpha) {
    // The 32-bit case starts from an empty layer, so its color is yellow at any coverage above 0
    // and just the alpha varies. No old color has to be mixed in, and the 8-bit formula remains
    // valid for it.
    const SoftFillCase cases[] = {
        {"yellow over an empty layer", BitDepth::u8, true, {0, 0, 0, 0}, "#ffff00", {255, 255, 0, 255}},
        {"yellow over opaque blue", BitDepth::u8, false, {0, 0, 255, 255}, "#ffff00", {255, 255, 0, 255}},
        {"yellow over half-transparent red", BitDepth::u8, false, {255, 0, 0, 128}, "#ffff00", {255, 255, 0, 255}},
        {"transparent over opaque blue", BitDepth::u8, false, {0, 0, 255, 255}, "transparent", {0, 0, 0, 0}},
        {"transparent over half-transparent red", BitDepth::u8, false, {255, 0, 0, 128}, "transparent",
         {0, 0, 0, 0}},
        {"transparent over an empty layer", BitDepth::u8, true, {0, 0, 0, 0}, "transparent", {0, 0, 0, 0}},
        {"half-transparent yellow over opaque blue", BitDepth::u8, false, {0, 0, 255, 255}, "#80ffff00",
         {255, 255, 0, 128}},
        {"16-bit: yellow over half-transparent red", BitDepth::u16, false, {255, 0, 0, 128}, "#ffff00",
         {255, 255, 0, 255}},
        {"16-bit: transparent over opaque blue", BitDepth::u16, false, {0, 0, 255, 255}, "transparent",
         {0, 0, 0, 0}},
        {"32-bit: yellow over an empty layer", BitDepth::f32, true, {0, 0, 0, 0}, "#ffff00", {255, 255, 0, 255}},
    };
    constexpr int kWidth = 40;
    constexpr int kHeight = 30;
    for (const SoftFillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelFormat format{ColorMode::rgb, c.depth, 4};
        Document doc(kWidth, kHeight, format);
        doc.color_state().depth = c.depth;
        if (c.empty_layer) {
            doc.add_layer(Layer(1, "target", PixelBuffer()));
        } else {
            // The old color is written at 8 bits and then converted, so one table of values serves
            // every depth.
            PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    std::uint8_t* p = pixels.pixel(x, y);
                    for (int k = 0; k < 4; ++k) {
                        p[k] = static_cast<std::uint8_t>(c.old[k]);
                    }
                }
            }
            Layer layer(1, "target", convert_pixel_buffer_depth(pixels, c.depth, SampleKind::color));
            // The bounds match the canvas, so canvas and buffer coordinates are the same for these
            // layers.
            layer.set_bounds(Rect{0, 0, kWidth, kHeight});
            doc.add_layer(std::move(layer));
        }
        // The document is moved into the session, so from here on it must be reached through
        // session_id.
        const std::int64_t session_id = add_document(std::move(doc));
        ASSERT_EQ(text(session_id, QStringLiteral("doc.selection.selectEllipse(4, 4, 32, 22);"
                                                  "doc.selection.feather(6); return 'selected';")),
                  QStringLiteral("selected"));
        // A hard-edged selection would not exercise the mixing at all, so the case stops here if
        // feathering had no effect.
        ASSERT_TRUE(host->selection_has_soft_coverage(session_id));
        // The expected pixels come from the mask the canvas really holds, not from the geometry of
        // the ellipse, so the test does not depend on how feathering is computed.
        const PixelBuffer coverage =
            session(session_id).canvas->selection_coverage_buffer(QRect(0, 0, kWidth, kHeight));
        ASSERT_EQ(coverage.width(), kWidth);

        // The bytes are turned into a plain array so that they reach the test as a JSON array.
        // Fill and read share one run, so the composite must already show the change before the
        // script ends.
        const QString fill = QStringLiteral("doc.getLayer('1').fill('%1');"
                                            "return Array.from(new Uint8Array(doc.getCompositePixels().data));")
                                 .arg(QLatin1String(c.color));
        const QJsonValue result = run(session_id, fill);
        // If the script threw, the result is not an array, and its text is printed as the reason.
        ASSERT_TRUE(result.isArray()) << result.toVariant().toString().toStdString();
        const QJsonArray composite = result.toArray();
        // The stored pixels, at 8 bits as the composite shows them.
        const Layer& filled = *std::as_const(document(session_id)).find_layer(1);
        const PixelBuffer eight =
            filled.pixels().format().depth == BitDepth::u8
                ? filled.pixels()
                : convert_pixel_buffer_depth(filled.pixels(), BitDepth::u8, SampleKind::color);
        // The fill decides the bounds of a layer that was empty, so they are read after it and may
        // be smaller than the canvas.
        const int left = filled.bounds().x;
        const int top = filled.bounds().y;
        const int width = eight.width();
        const int height = eight.height();
        // The loops below index up to 40 * 30 * 4 = 4800 values, so a wrong size has to stop the
        // case first.
        ASSERT_EQ(composite.size(), kWidth * kHeight * 4);

        int partial = 0;
        int wrong = 0;
        std::string first_wrong;
        // Counts mismatches but describes just the first, as one fault could otherwise print a
        // message for thousands of pixels.
        const auto check = [&](const char* what, int x, int y, int m, const std::array<int, 4>& got,
                               const std::array<double, 4>& want) {
            // One level of tolerance allows for rounding when the result is stored and converted
            // to 8 bits.
            bool same = std::abs(got[3] - want[3]) <= 1.0;
            // The loop ends at once when the alpha is 0: the color of an invisible pixel cannot be
            // seen, and its value is not part of the contract here.
            for (int k = 0; k < 3 && got[3] > 0; ++k) {
                same = same && std::abs(got[k] - want[k]) <= 1.0;
            }
            // The counter is raised only for a mismatch, because the second operand is not
            // evaluated when the pixel is right.
            if (!same && wrong++ == 0) {
                first_wrong = std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y) +
                              " coverage " + std::to_string(m) + ": got " + std::to_string(got[0]) + " " +
                              std::to_string(got[1]) + " " + std::to_string(got[2]) + " " + std::to_string(got[3]) +
                              ", want " + std::to_string(want[0]) + " " + std::to_string(want[1]) + " " +
                              std::to_string(want[2]) + " " + std::to_string(want[3]);
            }
        };
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Coverage is one byte per pixel, from 0 for unselected to 255 for wholly
                // selected, and is divided by 255 to get c.
                const int m = coverage.pixel(x, y)[0];
                partial += m > 0 && m < 255 ? 1 : 0;
                const std::array<double, 4> want = expected_soft_fill(c.old, c.paint, m / 255.0);
                const bool held = x >= left && x < left + width && y >= top && y < top + height;
                // An empty layer only takes pixels over the selection's bounds.
                std::array<int, 4> got{0, 0, 0, 0};
                if (held) {
                    const std::uint8_t* p = eight.pixel(x - left, y - top);
                    for (int k = 0; k < 4; ++k) {
                        got[k] = p[k];
                    }
                } else {
                    // A pixel the layer does not hold must be unselected; otherwise the new buffer
                    // was made too small and part of the fill was lost. Its value stays zero and
                    // is still compared below.
                    ASSERT_EQ(m, 0) << x << "," << y;
                }
                std::array<int, 4> shown{};
                for (int k = 0; k < 4; ++k) {
                    // The composite is stored row by row with four values per pixel, so pixel (1,
                    // 2) starts at (2 * 40 + 1) * 4 = 324.
                    shown[k] = composite[(static_cast<qsizetype>(y) * kWidth + x) * 4 + k].toInt();
                }
                check("layer", x, y, m, got, want);
                check("composite", x, y, m, shown, want);
            }
        }
        EXPECT_EQ(wrong, 0) << first_wrong;
        // Without enough partly covered pixels the comparison could pass on fully selected and
        // unselected ones alone, which would prove nothing about mixing.
        EXPECT_GT(partial, 100) << "the feathered edge is soft";
    }
}

}  // namespace
}  // namespace velmor::ui
