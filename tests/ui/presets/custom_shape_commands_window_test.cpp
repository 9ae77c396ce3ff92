// Define Custom Shape from Path and from SVG File through the real window's
// Edit menu, and the pack loaded with its folders collapsed once.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>

#include "core/model/document.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "support/file_dialog_answers.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

// Runs the commands that define a custom shape, from a path or from an SVG file, through the
// window's menu actions, and checks the default shapes and the bundled pack at start-up. The path
// tests put polygons into one-layer documents, trigger the command, and follow the result into the
// library, the files on disk, the status bar, the picker and the canvas. The fixture supplies a
// new window for each test, whose library already holds 17 defaults, so the expected counts start
// from there. Start-up behaviour is tested through stored settings and a second library or window.
[[nodiscard]] VectorPath polygon(std::initializer_list<std::pair<double, double>> points) {
    PathSubpath subpath;
    for (const auto& [x, y] : points) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return VectorPath{{subpath}};
}

// One shape layer holding the outline, none active.
[[nodiscard]] Document shape_document(VectorPath outline) {
    Document document(400, 300, PixelFormat::rgba8());
    // The pixel buffer is empty because the layer's content is the vector path set below.
    Layer layer(document.allocate_layer_id(), "Shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
    VectorShapeContent content;
    content.path = std::move(outline);
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    document.layers().push_back(std::move(layer));
    // Leaves no layer active, so the command has to find the only shape layer by itself.
    document.clear_active_layer();
    return document;
}

struct CustomShapeCommands : testing::Test {
    // Declared before the status recorder, which takes the window's status bar when it is built;
    // members are constructed in this order and destroyed in reverse.
    test::WindowHarness harness;
    test::StatusMessages status{harness.window().statusBar()};

    CustomShapeCommands() { harness.window().set_unattended_automation(false); }

    // Counts files on disk, one per stored shape, so a test can tell a saved shape from one that
    // exists only in memory.
    [[nodiscard]] QStringList sidecars() { return QDir(library().storage_dir()).entryList({"*.json"}, QDir::Files); }
    [[nodiscard]] CustomShapeLibrary& library() { return custom_shape_library_of(harness.window()); }
    // Runs Define Custom Shape from Path, answering its dialog with the name, or cancelling without one.
    void define_from_path(const std::optional<QString>& name) {
        // An empty optional stands for cancelling, while a blank string is a real answer that the
        // command must deal with.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("defineCustomShapeDialog"), [&](QWidget& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("defineCustomShapeNameEdit"));
            ASSERT_NE(edit, nullptr);
            // The suggested name comes fully selected, so typing would replace it.
            EXPECT_EQ(edit->selectedText(), edit->text());
            if (!name) {
                static_cast<QDialog&>(dialog).reject();
                return;
            }
            edit->setText(*name);
            static_cast<QDialog&>(dialog).accept();
        });
        harness.trigger(QStringLiteral("edit.define_custom_shape"));
        EXPECT_TRUE(answers.all_answered());
    }
};

// The outline is 200 wide and 50 high, starting at (100, 100). It is moved to the origin and both
// axes are divided by the larger side, 200, giving a box of 1 by 0.25 that keeps the proportions.
TEST_F(CustomShapeCommands, APathBecomesAUnitBoxShapeUnderTheDefaultName) {
    harness.add_document(shape_document(polygon({{100, 100}, {300, 100}, {300, 150}, {100, 150}})));
    // The window's library starts with the 17 defaults.
    ASSERT_EQ(sidecars().size(), 17);
    // A blank name falls back to the default, numbered one past the 17 stored shapes.
    define_from_path(QStringLiteral("   "));
    ASSERT_EQ(sidecars().size(), 18);
    ASSERT_EQ(library().entries().size(), 18u);
    // The new shape is expected at the front, ahead of the defaults. The reference is not used
    // after the next define, which changes the list it points into.
    const CustomShapeLibraryEntry& entry = library().entries().front();
    EXPECT_EQ(entry.name, "Custom Shape 18");
    EXPECT_EQ(entry.folder, "");
    EXPECT_TRUE(entry.shape_id.startsWith("shape.user."));
    const VectorPathBounds box = *entry.path.bounds();
    EXPECT_DOUBLE_EQ(box.min_x, 0.0);
    EXPECT_DOUBLE_EQ(box.min_y, 0.0);
    EXPECT_DOUBLE_EQ(box.max_x, 1.0);
    EXPECT_DOUBLE_EQ(box.max_y, 0.25);
    EXPECT_TRUE(status.taken().contains("Defined Custom Shape 18 from the path."));
    // The only layer became the active one; the next default counts the stored shape.
    EXPECT_TRUE(harness.window().session().document.active_layer_id().has_value());
    define_from_path(QStringLiteral("Banner"));
    EXPECT_EQ(sidecars().size(), 19);
    EXPECT_TRUE(status.taken().contains("Defined Banner from the path."));
}

// Checks that one command updates three places alike: the library, the picker and the active
// canvas.
TEST_F(CustomShapeCommands, ADefinedShapeBecomesThePickersAndTheCanvassShape) {
    // The options bar's picker stands in as a plain combo of the same name.
    auto* picker = new QComboBox(&harness.window());
    // The window finds the picker by this object name, so it has to be set before the command
    // runs.
    picker->setObjectName(QStringLiteral("customShapeCombo"));
    harness.add_document(shape_document(polygon({{0, 0}, {40, 0}, {40, 10}})));
    QSignalSpy picked(picker, &QComboBox::currentIndexChanged);
    define_from_path(QStringLiteral("Wedge"));
    const CustomShapeLibraryEntry* wedge = nullptr;
    // Searches by name, so this test does not depend on where the new entry is placed.
    for (const CustomShapeLibraryEntry& entry : library().entries()) {
        wedge = entry.name == "Wedge" ? &entry : wedge;
    }
    ASSERT_NE(wedge, nullptr);
    EXPECT_EQ(picker->count(), 18);
    EXPECT_EQ(picker->currentData().toString(), wedge->shape_id);
    // The picker's current entry changed without a signal, so code listening for the user's choice
    // is not set off by the refill.
    EXPECT_EQ(picked.count(), 0);
    const VectorPath* outline = harness.window().active_canvas()->custom_shape_path();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(*outline, wedge->path);
}

// Goes through three ways of ending without a shape: nothing to define, an outline too flat, and a
// cancelled dialog. The file count is checked once at the end, since none of the three may add to
// the 17.
TEST_F(CustomShapeCommands, RefusalsAndCancelStoreNothing) {
    harness.add_blank_document(40, 30);
    // No answer is queued, because the command should refuse before it asks for a name. The same
    // holds for the flat outline below.
    harness.trigger(QStringLiteral("edit.define_custom_shape"));
    EXPECT_TRUE(status.taken().contains("Select a path or shape layer to define a custom shape"));

    // Two points at the same height: the outline is 190 wide but has no height.
    harness.add_document(shape_document(polygon({{10, 20}, {200, 20}})));
    harness.trigger(QStringLiteral("edit.define_custom_shape"));
    EXPECT_TRUE(status.taken().contains("The path is too small to define a shape"));

    // A usable triangle, so the command gets as far as the dialog and cancelling is what stops it.
    harness.add_document(shape_document(polygon({{0, 0}, {20, 0}, {20, 20}})));
    define_from_path(std::nullopt);
    EXPECT_TRUE(status.taken().contains("Cancelled defining a custom shape"));
    EXPECT_EQ(sidecars().size(), 17);
}

// The shape is named after the file, without asking. Only the last suffix is removed, so
// star.v2.svg becomes "star.v2".
TEST_F(CustomShapeCommands, AnSvgFileIsDefinedUnderItsName) {
    QTemporaryDir folder;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("star.v2.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>"
          "<path d='M0 0 L512 0 L512 300 Z'/></svg>");
    write("words.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'><text>Hi</text></svg>");
    const auto define = [&](const QString& name) {
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("defineCustomShapeSvgFileDialog"),
                       test::open_files_answer(folder.path(), {name}));
        harness.trigger(QStringLiteral("edit.define_custom_shape_svg"));
        EXPECT_TRUE(answers.all_answered());
    };
    // Works without a document.
    define(QStringLiteral("star.v2.svg"));
    ASSERT_EQ(library().entries().size(), 18u);
    const CustomShapeLibraryEntry& star = library().entries().front();
    EXPECT_EQ(star.name, "star.v2");
    // The path is 512 wide and 300 high, so the width becomes 1 and the height 300 / 512, about
    // 0.586.
    EXPECT_NEAR(star.path.bounds()->max_y, 300.0 / 512.0, 1e-9);
    EXPECT_TRUE(status.taken().contains("Defined custom shape star.v2 from the SVG"));
    // Text alone gives no outline, so this file is refused and the count stays at 18.
    define(QStringLiteral("words.svg"));
    EXPECT_TRUE(status.taken().contains("The SVG has no shape geometry to define"));
    EXPECT_EQ(sidecars().size(), 18);
}

// The stored version number is what keeps a deleted default away: defaults already handed out
// under that version are not restored.
TEST(CustomShapeDefaultsInTheWindow, AFirstStartStoresVersionOneAndADeletedDefaultStaysDeleted) {
    test::WindowHarness harness;
    CustomShapeLibrary& library = custom_shape_library_of(harness.window());
    EXPECT_EQ(QDir(library.storage_dir()).entryList({"*.json"}, QDir::Files).size(), 17);
    EXPECT_EQ(harness.setting("shapes/defaultShapesVersion").toInt(), 1);
    ASSERT_TRUE(library.remove_shape("shape.builtin.heart"));
    // The next start, as a second library over the same folder.
    CustomShapeLibrary next(library.storage_dir());
    EXPECT_EQ(next.restore_default_shapes(harness.setting("shapes/defaultShapesVersion").toInt()), 0);
    EXPECT_EQ(next.find_entry_by_shape_id("shape.builtin.heart"), nullptr);
}

// The first window has a list of its own but no flag, so the pack's folders are added and the flag
// is set. The second already has the flag, so its list must stay as it was; otherwise folders the
// user had opened would close again at each start.
TEST(CustomShapePackInTheWindow, ThePackFoldersStartCollapsedOncePerSettingsFile) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue("tools/customShapePickerCollapsedFolders", QStringList{"Animals", "Mine"});
    });
    CustomShapeLibrary& library = custom_shape_library_with_bundled(harness.window());
    EXPECT_TRUE(library.pack_loaded());
    EXPECT_FALSE(library.entries().empty());
    // The existing entries keep their order at the front and the pack's folders follow. "Animals"
    // is skipped in the loop because a folder already listed must not appear twice.
    QStringList expected{"Animals", "Mine"};
    for (const QString& folder : bundled_custom_shape_folders()) {
        if (folder != "Animals") {
            expected << folder;
        }
    }
    EXPECT_EQ(harness.setting("tools/customShapePickerCollapsedFolders").toStringList(), expected);
    EXPECT_TRUE(harness.setting("shapes/bundledFoldersClosedSeeded").toBool());

    test::WindowHarness seeded([](QSettings& settings) {
        settings.setValue("tools/customShapePickerCollapsedFolders", QStringList{"Mine"});
        settings.setValue("shapes/bundledFoldersClosedSeeded", true);
    });
    (void)custom_shape_library_with_bundled(seeded.window());
    // Still just "Mine", although the pack was loaded here as well.
    EXPECT_EQ(seeded.setting("tools/customShapePickerCollapsedFolders").toStringList(), QStringList{"Mine"});
}

}  // namespace
}  // namespace velmor::ui
