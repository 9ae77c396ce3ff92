/*
 * Exercises layer operations, mostly through scripts run against real document sessions:
 * transform, import of image files, duplication into another document and image resizing. A test
 * opens a document, runs a script body that returns text or an "error: " message, then inspects
 * the session's layers and its number of undo steps. That count is the common thread: a successful
 * operation adds one step however many layers it touches, and a refused one adds none. Some cases
 * call the host directly, to pass ids a script would not hold or to reach resizing.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_widget.h"
#include "scripting/objects/script_objects_fixture.h"
#include "support/linked_smart_objects.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// Scripts name these layers by the same numbers as text, '1' and '2', so the constants and the
// script bodies have to change together.
constexpr std::uint64_t kArrow = 1;
constexpr std::uint64_t kGroup = 2;

// Pixel (x, y) of a 4 × 2 RGBA layer: every pixel differs, one is half covered.
std::array<std::uint8_t, 4> arrow_pixel(int x, int y) {
    // Red depends on x alone and green on y alone, so a wrong pixel tells which column and row it
    // came from. The half-covered one at (3, 1) is 130, 120, 56, 128.
    return {static_cast<std::uint8_t>(10 + x * 40), static_cast<std::uint8_t>(20 + y * 100),
            static_cast<std::uint8_t>(7 * (x + 1) * (y + 1)), static_cast<std::uint8_t>(x == 3 && y == 1 ? 128 : 255)};
}

// The bounds give the position in the document; the buffer stays 4 × 2, so they need that size
// too.
Layer arrow_layer(Rect bounds) {
    PixelBuffer pixels(4, 2, PixelFormat::rgba8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const auto value = arrow_pixel(x, y);
            std::copy(value.begin(), value.end(), pixels.pixel(x, y));
        }
    }
    Layer layer(kArrow, "Arrow", std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

// 40 × 30 RGBA: "Arrow" (4 × 2 at 2, 3) under a group with one child.
Document arrow_document() {
    // The later layer lies on top. layers() counts two here, since the child with id 3 belongs to
    // the group, but find_layer reaches it as well.
    Document document(40, 30, PixelFormat::rgba8());
    document.add_layer(arrow_layer(Rect{2, 3, 4, 2}));
    std::vector<Layer> children;
    children.push_back(filled_layer(3, "inside", Rect{0, 0, 2, 2}, PixelFormat::rgba8(), 9));
    document.add_layer(group_layer(kGroup, "Group", std::move(children)));
    return document;
}

// The coordinates count from the corner of the layer's buffer, not of the document. Four channels
// are read, so the layer must have alpha.
std::array<std::uint8_t, 4> pixel_at(const Layer& layer, int x, int y) {
    const std::uint8_t* p = layer.pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Opens the arrow document as session `id` before each test; script() works on that one, while
// text() takes any session.
struct LayerHostScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    LayerHostScripts() { id = add_document(arrow_document()); }
    QString script(const QString& body) { return text(id, body); }
    // The layer must exist, as the pointer is not checked. The reference points into the session's
    // document, so the tests fetch it after the script that changes the layer.
    const Layer& layer(std::int64_t session, std::uint64_t layer_id) {
        return *std::as_const(document(session)).find_layer(layer_id);
    }
};

// Whole-pixel maps: each target pixel must be exactly one source pixel.
TEST_F(LayerHostScripts, TransformMovesWholePixelsExactly) {
    struct Case {
        const char* options;
        Rect bounds;
        // The source pixel that target pixel (x, y) of the new buffer holds.
        std::array<int, 2> (*source)(int x, int y);
    };
    // Arrow covers x 2 to 6 and y 3 to 5. The turn sends (x, y) to (10 - y, x), so it ends at x 5
    // to 7 and y 2 to 6, and target pixel (0, 0) holds source pixel (0, 1), the bottom left one.
    // Doubling gives 4, 6, 8, 4, where target (7, 3) holds source (3, 1). Smoothing methods must
    // be exact too when the pixel grids coincide, and so must the default when no interpolation is
    // named.
    const Case cases[] = {
        {"{matrix: [1, 0, 0, 1, 10, 0], interpolation: 'nearest'}", Rect{12, 3, 4, 2},
         [](int x, int y) { return std::array<int, 2>{x, y}; }},
        {"{matrix: [1, 0, 0, 1, -2, 5], interpolation: 'bilinear'}", Rect{0, 8, 4, 2},
         [](int x, int y) { return std::array<int, 2>{x, y}; }},
        {"{matrix: [1, 0, 0, 1, 3, 1]}", Rect{5, 4, 4, 2}, [](int x, int y) { return std::array<int, 2>{x, y}; }},
        {"{quad: [[7, 3], [11, 3], [11, 5], [7, 5]], interpolation: 'nearest'}", Rect{7, 3, 4, 2},
         [](int x, int y) { return std::array<int, 2>{x, y}; }},
        // 90° clockwise about the origin: (x, y) → (−y, x), then moved right by 10.
        {"{matrix: [0, 1, -1, 0, 10, 0], interpolation: 'nearest'}", Rect{5, 2, 2, 4},
         [](int x, int y) { return std::array<int, 2>{y, 1 - x}; }},
        {"{matrix: [0, 1, -1, 0, 10, 0], interpolation: 'bicubic'}", Rect{5, 2, 2, 4},
         [](int x, int y) { return std::array<int, 2>{y, 1 - x}; }},
        {"{matrix: [2, 0, 0, 2, 0, 0], interpolation: 'nearest'}", Rect{4, 6, 8, 4},
         [](int x, int y) { return std::array<int, 2>{x / 2, y / 2}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // A new document per case keeps the moves from adding up and lets the undo count be
        // exactly one.
        const std::int64_t session = add_document(arrow_document());
        EXPECT_EQ(text(session, QStringLiteral("doc.getLayer('1').transform(%1); return 'ok';").arg(c.options)),
                  QStringLiteral("ok"));
        const Layer& moved = layer(session, kArrow);
        ASSERT_EQ(moved.bounds(), c.bounds);
        // The buffer size is asserted before the loop, which would otherwise read outside a buffer
        // that is too small.
        ASSERT_EQ(moved.pixels().width(), c.bounds.width);
        ASSERT_EQ(moved.pixels().height(), c.bounds.height);
        for (int y = 0; y < c.bounds.height; ++y) {
            for (int x = 0; x < c.bounds.width; ++x) {
                const auto from = c.source(x, y);
                EXPECT_EQ(pixel_at(moved, x, y), arrow_pixel(from[0], from[1])) << x << ", " << y;
            }
        }
        EXPECT_EQ(undo_steps(session), 1U);
    }
}

TEST_F(LayerHostScripts, TransformTakesTheRunsUndoStep) {
    EXPECT_EQ(script("doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 10, 0]}); return 'ok';"),
              QStringLiteral("ok"));
    EXPECT_EQ(layer(id, kArrow).bounds(), (Rect{12, 3, 4, 2}));
    EXPECT_EQ(undo_steps(id), 1U);
    // The step carries the label of the script run, not one belonging to the transform.
    EXPECT_EQ(session(id).history.current_label, QStringLiteral("Script: test"));
}

TEST_F(LayerHostScripts, TransformRefusalsLeaveNoUndoStep) {
    struct Case {
        const char* body;
        const char* message;
    };
    // A zero matrix and a quad with four equal corners collapse the layer alike and share one
    // message. Scaling by 1e7 would make Arrow 40 million pixels wide. Interpolation names are
    // case-sensitive, so 'Nearest' is unknown.
    const Case cases[] = {
        {"doc.getLayer('2').transform({matrix: [1, 0, 0, 1, 1, 0]});", "Layer position is locked."},
        {"doc.getLayer('3').transform({matrix: [1, 0, 0, 1, 1, 0]});", "Layer position is locked."},
        {"doc.getLayer('1').transform({matrix: [0, 0, 0, 0, 0, 0]});", "Transform corners must form a convex shape"},
        {"doc.getLayer('1').transform({quad: [[0, 0], [0, 0], [0, 0], [0, 0]]});",
         "Transform corners must form a convex shape"},
        {"doc.getLayer('1').transform({matrix: [1e7, 0, 0, 1e7, 0, 0]});", "Transform result is too large"},
        {"doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 1, 0], interpolation: 'Nearest'});",
         "layer.transform: unknown interpolation Nearest"},
    };
    // Layer 3 sits in a locked group: the lock reaches its children.
    set_layer_locks_position(*document(id).find_layer(kGroup), true);
    // The cases can share one document because a refusal must leave nothing behind, which is
    // checked after each of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(script(QStringLiteral("%1 return 'ok';").arg(QString::fromUtf8(c.body))),
                  QStringLiteral("error: ") + QString::fromUtf8(c.message));
        EXPECT_EQ(undo_steps(id), 0U);
        EXPECT_EQ(layer(id, kArrow).bounds(), (Rect{2, 3, 4, 2}));
    }
    // Arrow is locked only now, so that the refusals above on layer 1 come from shape, size or
    // interpolation and not from a lock.
    set_layer_locks_position(*document(id).find_layer(kArrow), true);
    EXPECT_EQ(script("doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 1, 0]});"),
              QStringLiteral("error: Layer position is locked."));
    EXPECT_EQ(undo_steps(id), 0U);
}

// The script transforms through the canvas's session, so an open one comes first.
TEST_F(LayerHostScripts, TransformWaitsForAnOpenFreeTransform) {
    CanvasWidget* canvas = session(id).canvas;
    ASSERT_NE(canvas, nullptr);
    // The free transform works on the selected layers, so Arrow is selected before it is begun.
    canvas->set_selected_layer_ids({kArrow});
    ASSERT_TRUE(canvas->begin_free_transform());
    EXPECT_EQ(script("doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 1, 0]});"),
              QStringLiteral("error: layer.transform: finish the pending transform first."));
    // Cancelling closes the pending transform without moving anything; the bounds and undo count
    // show that neither it nor the refused script left a trace.
    canvas->cancel_free_transform();
    EXPECT_EQ(layer(id, kArrow).bounds(), (Rect{2, 3, 4, 2}));
    EXPECT_EQ(undo_steps(id), 0U);
    // The layer selection the script found is put back.
    canvas->set_selected_layer_ids({kGroup});
    // Group is selected while the script moves Arrow, so a selection borrowed for the transform
    // and not restored would show.
    EXPECT_EQ(script("doc.getLayer('1').transform({matrix: [1, 0, 0, 1, 1, 0]}); return 'ok';"),
              QStringLiteral("ok"));
    EXPECT_EQ(canvas->selected_layer_ids(), (std::vector<std::uint64_t>{kGroup}));
    EXPECT_EQ(layer(id, kArrow).bounds(), (Rect{3, 3, 4, 2}));
}

TEST_F(LayerHostScripts, TransformOfALayerWithoutAlphaGainsAlpha) {
    Document rgb(10, 10, PixelFormat::rgb8());
    rgb.add_layer(filled_layer(1, "plain", Rect{0, 0, 2, 2}, PixelFormat::rgb8(), 200));
    const std::int64_t session = add_document(std::move(rgb));
    // The quad stretches the square to twice its width and fills its bounds completely, yet the
    // result still has four channels, in a document whose own format is RGB.
    EXPECT_EQ(text(session, "doc.getLayer('1').transform({quad: [[0, 0], [4, 0], [4, 2], [0, 2]], "
                            "interpolation: 'nearest'}); return 'ok';"),
              QStringLiteral("ok"));
    const Layer& wide = layer(session, 1);
    // Must hold before pixel_at reads a fourth channel.
    ASSERT_EQ(wide.pixels().format().channel_count, 4);
    EXPECT_EQ(wide.bounds(), (Rect{0, 0, 4, 2}));
    EXPECT_EQ(pixel_at(wide, 3, 1), (std::array<std::uint8_t, 4>{200, 200, 200, 255}));
}

// ARGB32 stores colour not multiplied by alpha, so a half-transparent blue keeps its full 255
// through the file. A failed save is reported, but the path is still returned.
QString write_png(const QTemporaryDir& folder, const char* name, int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = folder.filePath(QString::fromUtf8(name));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

TEST_F(LayerHostScripts, ImportFilesAsLayersCentresEachFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString red = write_png(folder, "red tile.png", 3, 2, qRgba(255, 0, 0, 255));
    const QString blue = write_png(folder, "blue.png", 6, 5, qRgba(0, 0, 255, 128));
    // The offsets are half the spare room, rounded down: for the 3 × 2 tile (40 - 3) / 2 gives 18
    // and (30 - 2) / 2 gives 14; for the 6 × 5 one they are 17 and 12. The last file ends up on
    // top and comes first in the returned list. Layer names lose the file extension.
    EXPECT_EQ(script(QStringLiteral("var added = doc.importFilesAsLayers(['%1', '%2']);"
                                    "return added.map(function (l) { return l.name + '@' + l.x + ',' + l.y; }).join(' ');")
                         .arg(red, blue)),
              QStringLiteral("blue@17,12 red tile@18,14"));
    const Document& result = document(id);
    ASSERT_EQ(result.layers().size(), 4U);
    const Layer& top = result.layers().back();
    EXPECT_EQ(top.name(), "blue");
    EXPECT_EQ(top.bounds(), (Rect{17, 12, 6, 5}));
    EXPECT_EQ(pixel_at(top, 5, 4), (std::array<std::uint8_t, 4>{0, 0, 255, 128}));
    // The topmost new layer becomes the active one, and both files together take a single undo
    // step.
    EXPECT_EQ(result.active_layer_id(), top.id());
    EXPECT_EQ(undo_steps(id), 1U);
}

TEST_F(LayerHostScripts, ImportFailsAsAWholeOnOneBadFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = write_png(folder, "good.png", 2, 2, qRgba(1, 2, 3, 255));
    const QString missing = folder.filePath(QStringLiteral("missing.png"));
    // The good file comes first on purpose: it must not stay behind as a layer when the second
    // cannot be read. The message begins with the bare file name, without its folder.
    const QString message = script(QStringLiteral("doc.importFilesAsLayers(['%1', '%2']);").arg(good, missing));
    EXPECT_TRUE(message.startsWith(QStringLiteral("error: missing.png: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("missing.png"))) << message.toStdString();
    EXPECT_EQ(document(id).layers().size(), 2U);
    EXPECT_EQ(undo_steps(id), 0U);
    // An empty path is dropped, which leaves nothing to add.
    EXPECT_EQ(script("doc.importFilesAsLayers('');"), QStringLiteral("error: None of the files could be added as layers"));
    EXPECT_EQ(script("gone.importFilesAsLayers('/x.png');"), QStringLiteral("error: The document is no longer open."));
}

TEST_F(LayerHostScripts, DuplicateIntoAnotherDocument) {
    struct Case {
        int width;
        int height;
        Rect bounds;  // where the copy of Arrow lands
    };
    // The 10 × 10 target gives (10 - 4) / 2 = 3 and (10 - 2) / 2 = 4. In the 3 × 1 target both
    // offsets are -0.5 and go down to -1, where C++ integer division would give 0.
    const Case cases[] = {
        {40, 30, Rect{2, 3, 4, 2}},    // same size: kept in place
        {10, 10, Rect{3, 4, 4, 2}},    // centred
        {3, 1, Rect{-1, -1, 4, 2}},    // centred, larger than the target
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Document target(c.width, c.height, PixelFormat::rgba8());
        // Both "Arrow" and "Arrow copy" are taken, which forces "Arrow copy 2". The ids 1 and 2
        // are taken as well, so the copy needs a new id.
        target.add_layer(filled_layer(1, "Arrow", Rect{0, 0, 1, 1}, PixelFormat::rgba8(), 0));
        target.add_layer(filled_layer(2, "Arrow copy", Rect{0, 0, 1, 1}, PixelFormat::rgba8(), 0));
        const std::int64_t other = add_document(std::move(target), QStringLiteral("other"));
        EXPECT_EQ(script(QStringLiteral("var c = doc.getLayer('1').duplicate(docs['%1']);"
                                        "return [c.name, c.x, c.y, docs['%1'].layers.length].join(',');")
                             .arg(other)),
                  QStringLiteral("Arrow copy 2,%1,%2,3").arg(c.bounds.x).arg(c.bounds.y));
        const Layer& copy = document(other).layers().back();
        EXPECT_EQ(copy.bounds(), c.bounds);
        EXPECT_EQ(pixel_at(copy, 3, 1), arrow_pixel(3, 1));
        EXPECT_NE(copy.id(), 1U);
        EXPECT_EQ(undo_steps(other), 1U);
    }
    // Copying out of a document does not count as a change to it.
    EXPECT_EQ(undo_steps(id), 0U);
}

TEST_F(LayerHostScripts, DuplicateKeepsAFreeNameAndRefusesGoneDocuments) {
    const std::int64_t other = add_document(Document(40, 30, PixelFormat::rgba8()), QStringLiteral("other"));
    // The target is empty, so the name "Group" is free and stays without a "copy" suffix. The
    // child travels with its group.
    EXPECT_EQ(script(QStringLiteral("return doc.getLayer('2').duplicate(docs['%1']).children.length;").arg(other)),
              QStringLiteral("1"));
    EXPECT_EQ(document(other).layers().back().name(), "Group");
    QString error;
    // Called on the host directly, because these ids have no script object. An empty list signals
    // the failure, and the reason arrives through the error pointer.
    EXPECT_TRUE(host->duplicate_layers_to_session(id, {kArrow}, 999999, &error).empty());
    EXPECT_EQ(error, QStringLiteral("The document is no longer open."));
    // The window's copy names what is missing.
    EXPECT_TRUE(host->duplicate_layers_to_session(id, {77}, other, &error).empty());
    EXPECT_EQ(error, QStringLiteral("Select a layer to copy"));
    // The step belongs to the successful group copy; the two failures added none.
    EXPECT_EQ(undo_steps(other), 1U);
}

TEST_F(LayerHostScripts, DuplicateCarriesLinksAndPatternsIntoADocumentInAnotherFolder) {
    using velmor::test::linked_smart_object_source;
    const velmor::test::LinkFolders folders;
    ASSERT_TRUE(folders.ready);
    const QString& a = folders.a;
    const QString& b = folders.b;
    Document source(40, 30, PixelFormat::rgba8());
    Layer linked = filled_layer(1, "Linked", Rect{0, 0, 2, 2}, PixelFormat::rgba8(), 50);
    // This entry ties the layer to the source stored under "u1". The pattern overlay below
    // likewise holds just an id, so copying a layer alone would leave both pointing at nothing in
    // the target.
    linked.metadata()["velmor.smart_object"] = "u1";
    source.add_layer(std::move(linked));
    Layer patterned = filled_layer(2, "Patterned", Rect{0, 0, 2, 2}, PixelFormat::rgba8(), 60);
    LayerPatternOverlay overlay;
    overlay.enabled = true;
    overlay.pattern_id = "p1";
    patterned.layer_style().pattern_overlays.push_back(overlay);
    source.add_layer(std::move(patterned));
    source.metadata().smart_object_store.add_external(linked_smart_object_source("u1", a + "/pic.png", a));
    PatternResource tile;
    tile.id = "p1";
    tile.pixels = PixelBuffer(2, 2, PixelFormat::rgba8());
    tile.pixels.clear(200);
    source.metadata().pattern_store.adopt(tile);
    const std::int64_t from = add_document(std::move(source), QStringLiteral("one"));
    // Relative links depend on where the document lies. The two documents are placed in sibling
    // folders, so "pic.png" in the first has to become "../a/pic.png" in the second.
    session(from).file_path = a + "/one.psd";
    // The target already names another file "u1".
    Document target(40, 30, PixelFormat::rgba8());
    // The same id for a different file: reusing it for the copy would make the copied layer show
    // other.png, and overwriting it would break the target's own link.
    target.metadata().smart_object_store.add_external(linked_smart_object_source("u1", b + "/other.png", b));
    const std::int64_t to = add_document(std::move(target), QStringLiteral("two"));
    session(to).file_path = b + "/two.psd";

    EXPECT_EQ(text(from, QStringLiteral("return [doc.getLayer('1').duplicate(docs['%1']).name,"
                                        "doc.getLayer('2').duplicate(docs['%1']).name].join(',');")
                             .arg(to)),
              QStringLiteral("Linked,Patterned"));
    const Document& copied = document(to);
    ASSERT_EQ(copied.layers().size(), 2U);
    // The new id is read from the copied layer, since the test knows only that it differs from
    // "u1".
    const std::string uuid = smart_object_source_uuid(copied.layers()[0]);
    EXPECT_NE(uuid, "u1");
    const SmartObjectSource* carried = copied.metadata().smart_object_store.find(uuid);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->relative_path, "../a/pic.png");
    EXPECT_EQ(copied.metadata().smart_object_store.find("u1")->name, "other.png");
    // No pattern in the target uses "p1", so the tile keeps its id and the overlay needs no
    // change.
    const PatternResource* pattern = copied.metadata().pattern_store.find("p1");
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->pixels.const_bytes(), tile.pixels.const_bytes());
    EXPECT_EQ(copied.layers()[1].layer_style().pattern_overlays.at(0).pattern_id, "p1");
    // The source keeps its own link.
    EXPECT_EQ(document(from).metadata().smart_object_store.find("u1")->relative_path, "pic.png");
}

TEST_F(LayerHostScripts, ResizeImageScalesEveryLayer) {
    // An unchanged size counts as success, but no undo step is made for it.
    EXPECT_TRUE(host->resize_session_image(id, 40, 30, 1));
    EXPECT_EQ(undo_steps(id), 0U) << "the same size changes nothing";

    // Doubling takes Arrow from 2, 3, 4, 2 to 4, 6, 8, 4, and each source pixel fills a 2 × 2
    // block, hence the halved coordinates in the loop.
    EXPECT_TRUE(host->resize_session_image(id, 80, 60, 1));
    const Document& resized = document(id);
    EXPECT_EQ(resized.width(), 80);
    EXPECT_EQ(resized.height(), 60);
    const Layer& arrow = *resized.find_layer(kArrow);
    ASSERT_EQ(arrow.bounds(), (Rect{4, 6, 8, 4}));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixel_at(arrow, x, y), arrow_pixel(x / 2, y / 2)) << x << ", " << y;
        }
    }
    EXPECT_EQ(resized.find_layer(3)->bounds(), (Rect{0, 0, 4, 4})) << "children are resampled too";
    EXPECT_EQ(undo_steps(id), 1U);
    // An id without an open session is answered with false.
    EXPECT_FALSE(host->resize_session_image(999999, 10, 10, 1));
}

TEST_F(LayerHostScripts, ResizeScalesPathsAndRefusesEmptySizes) {
    // A width of zero is refused even though the height is valid.
    EXPECT_FALSE(host->resize_session_image(id, 0, 15, 2));
    EXPECT_EQ(undo_steps(id), 0U);
    // Added straight to the document, past the undo history, so the one step counted at the end is
    // the resize. The path is empty: the test shows that it survives, not where its points go.
    document(id).paths().push_back(DocumentPath(1, "outline", DocumentPathKind::saved, VectorPath{}));
    EXPECT_TRUE(host->resize_session_image(id, 20, 15, 2));
    EXPECT_EQ(document(id).width(), 20);
    EXPECT_EQ(document(id).paths().size(), 1U);
    EXPECT_EQ(undo_steps(id), 1U);
}

}  // namespace
}  // namespace velmor::ui
