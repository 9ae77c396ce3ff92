// Smart objects from scripts run by the host: placing files (one undo step
// for the run), describing layers whose source or placement is missing, and
// the refusals of updating and re-rendering.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

#include "core/model/smart_object_store.h"
#include "scripting/objects/script_objects_fixture.h"
#include "support/png_declaring.h"
#include "support/scoped_env.h"

namespace velmor::ui {
namespace {

using test::filled_layer;

// Makes a PNG whose header declares the given size, for refusals that must come before decoding.
// The helper returns void because ASSERT_TRUE needs that, and a failure leaves only this function,
// not the calling test. The file is closed when it goes out of scope, before a script opens it.
void write_declared_png(const QString& path, std::uint32_t width, std::uint32_t height) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(velmor::test::png_declaring(width, height));
}

struct SmartObjectScripts : test::ScriptObjectsTest {
    // Holds the image files of a test and removes them when the fixture is destroyed.
    QTemporaryDir folder;
    QString png;
    std::int64_t id = 0;
    SmartObjectScripts() {
        png = folder.filePath(QStringLiteral("tile.png"));
        // Twice as wide as high; the placement test relies on this ratio when only one side is
        // given.
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(qRgb(10, 200, 30));
        image.save(png, "PNG");
        Document document(120, 80, PixelFormat::rgba8());
        document.add_layer(filled_layer(1, "Base", Rect{0, 0, 120, 80}, PixelFormat::rgba8(), 255));
        // A smart object whose source and placement are not in the document.
        Layer orphan = filled_layer(2, "Orphan", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 128);
        orphan.metadata()["velmor.smart_object"] = "orphan-source";
        document.add_layer(std::move(orphan));
        // A link stored on another system, with backslashes.
        SmartObjectSource link;
        link.uuid = "far-source";
        link.name = "logo.png";
        link.original_path = "C:\\Art\\logo.png";
        link.relative_path = "Art\\logo.png";
        // The layer below finds this entry by its id, so the uuid here and the layer's
        // "velmor.smart_object" value have to be the same text.
        document.metadata().smart_object_store.add_external(link);
        Layer linked = filled_layer(3, "Far", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 128);
        linked.metadata()["velmor.smart_object"] = "far-source";
        // Marks the layer as linked. The orphan above lacks this entry and is described with
        // linked false.
        linked.metadata()["velmor.smart_object.lock"] = "external";
        document.add_layer(std::move(linked));
        // The layers were added in the order in which scripts index them: 0 is plain, 1 the
        // orphan, 2 the linked one.
        id = add_document(std::move(document));
    }
    // Each "PNG" in the body becomes the path of the tile, so 'PNG.huge.png' names a file beside
    // it. The match is case sensitive, and a body cannot use those capitals for anything else.
    QString script(const QString& body) { return text(id, QString(body).replace(QStringLiteral("PNG"), png)); }
};

TEST_F(SmartObjectScripts, PlacingIsOneUndoStepOfTheRun) {
    // A single given side sets the other by the 2:1 ratio. Width 30 gives height 15, and without a
    // position the tile is centered: (120 - 30) / 2 = 45 and (80 - 15) / 2 = 32.5. Height 10 gives
    // width 20, placed at 3, 4. Only the linked object reports a path.
    EXPECT_EQ(script("var a = doc.addSmartObject('PNG', {width: 30});"
                     "var b = doc.addSmartObject('PNG', {linked: true, x: 3, y: 4, height: 10});"
                     "var e = a.getSmartObject(), l = b.getSmartObject();"
                     "return [doc.layers.length, a.name, e.linked, e.fileName, e.path, l.linked, l.path === 'PNG',"
                     "  e.quad.join(' '), l.quad.join(' ')].join('|');"),
              QStringLiteral("5|tile|false|tile.png||true|true|45 32.5 75 32.5 75 47.5 45 47.5|3 4 23 4 23 14 3 14"));
    EXPECT_EQ(undo_steps(id), 1U);
    EXPECT_EQ(script("doc.undo(); return doc.layers.length;"), QStringLiteral("3"));
}

TEST_F(SmartObjectScripts, DescribesLayersWithoutSourcePlacementOrFile) {
    // Without source and placement the fields still have values: size 0, resolution 72 and a quad
    // of eight zeros, so a script can read them unchecked. missing stays false, as there is no
    // linked file to look for.
    EXPECT_EQ(script("var o = doc.layers[1].getSmartObject();"
                     "return [o.linked, o.fileName, o.path, o.missing, o.sourceId, o.width, o.height, o.resolution,"
                     "  o.quad.length, o.quad.join(' ')].join('|');"),
              QStringLiteral("false|||false|orphan-source|0|0|72|8|0 0 0 0 0 0 0 0"));
    // path comes back with forward slashes, while relativePath keeps the text as stored.
    EXPECT_EQ(script("var f = doc.layers[2].getSmartObject();"
                     "return [f.linked, f.fileName, f.path, f.relativePath, f.missing, f.changed].join('|');"),
              QStringLiteral("true|logo.png|C:/Art/logo.png|Art\\logo.png|true|false"));
    EXPECT_EQ(script("return doc.layers[0].getSmartObject() === null;"), QStringLiteral("true"));
    EXPECT_EQ(undo_steps(id), 0U);
}

TEST_F(SmartObjectScripts, RefusedUpdatesAnswerZeroAndLeaveNoUndoStep) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"return doc.layers[0].updateSmartObject();", "This layer is not a linked smart object"},
        {"return doc.layers[2].updateSmartObject();",
         "Linked file logo.png was not found. Use Relink to File... to point it at a new location"},
        {"return doc.layers[2].rerenderSmartObject();", "This layer is not an embedded smart object"},
        {"return doc.layers[1].rerenderSmartObject();", "This layer is not an embedded smart object"},
        {"return doc.addSmartObject('PNG.missing');", "Could not read PNG.missing"},
        // Within the side limit, past the decoded-pixel limit: refused before decoding.
        {"return doc.addSmartObject('PNG.huge.png');", "Could not decode tile.png.huge.png"},
    };
    // Has to exist before the loop, or its row would get the "Could not read" message of a file
    // that is not there.
    write_declared_png(png + QStringLiteral(".huge.png"), 20000, 20000);
    for (const auto& c : cases) {
        // The messages get the same replacement as the script bodies, so both carry the real path.
        // The message for the huge file shows the bare file name and holds no capitals to replace.
        EXPECT_EQ(script(c.body), QStringLiteral("error: ") + QString::fromUtf8(c.message).replace("PNG", png))
            << c.body;
        EXPECT_EQ(undo_steps(id), 0U) << c.body;
    }
    // What the header declares is held to the memory budget before anything is decoded.
    const velmor::test::ScopedEnv budget("VELMOR_HISTORY_BUDGET_TEST_MB", "64");
    write_declared_png(png + QStringLiteral(".large.png"), 4000, 4000);
    EXPECT_EQ(script("return doc.addSmartObject('PNG.large.png');"),
              QStringLiteral("error: Opening the image would take 123 MB of memory, more than the 64 MB it may use."));
    EXPECT_EQ(undo_steps(id), 0U);
    // The small tile fits the same budget, and being embedded it can be rendered again. Placing
    // and rendering share one run and so one undo step.
    EXPECT_EQ(script("var s = doc.addSmartObject('PNG'); return s.rerenderSmartObject();"), QStringLiteral("1"));
    EXPECT_EQ(undo_steps(id), 1U);
}

TEST_F(SmartObjectScripts, LockedPixelsRefuseSmartFilterEditsWithoutAnUndoStep) {
    // The script returns the new layer's id as text. If placing failed, the text is an error that
    // converts to 0, and the assertion below prints it.
    const QString placed = script("return doc.addSmartObject('PNG', {name: 'placed'}).id;");
    Layer* layer = document(id).find_layer(placed.toULongLong());
    ASSERT_NE(layer, nullptr) << placed.toStdString();
    // Locks the layer in the document directly, without a script run. The steps are counted
    // afterwards, so only the placement is in the baseline.
    layer->set_lock_flags(kLayerLockImagePixels);
    const std::size_t steps = undo_steps(id);
    // Clearing and hiding are refused as well, although no smart filter was ever added: the lock
    // is checked whether or not there is anything to change.
    for (const char* call :
         {"l.addSmartFilter('velmor.filters.gaussian_blur');", "l.applyFilter('velmor.filters.gaussian_blur');",
          "l.clearSmartFilters();", "l.smartFiltersVisible = false;"}) {
        EXPECT_EQ(script(QStringLiteral("var l = doc.findLayer('placed'); %1 return 'done';").arg(call)),
                  QStringLiteral("error: Layer pixels are locked."))
            << call;
        EXPECT_EQ(undo_steps(id), steps) << call;
    }
}

}  // namespace
}  // namespace velmor::ui
