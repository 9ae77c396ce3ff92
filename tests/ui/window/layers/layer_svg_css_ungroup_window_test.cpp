// Copy as SVG, Copy as CSS and Ungroup from the real window's commands: what
// reaches the clipboard (the SVG read back by rsvg-convert), what the status
// bar says, and the one undo step of an ungroup.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

Layer pixel_layer(std::uint64_t id, const char* name, int x) {
    // Passing the id to the noise varies the pixels from layer to layer; only x differs in
    // position, with y fixed at 2.
    Layer layer = test::placed_layer(id, test::noise_rgba8(4, 4, static_cast<std::uint32_t>(id)), x, 2);
    layer.set_name(name);
    return layer;
}

// Bottom to top: "Base", the folder "Folder" (pass-through) holding
// "Inner" and "Top", and the hidden "Hidden".
Document folder_document() {
    Document document(16, 16, PixelFormat::rgba8());
    document.layers().push_back(pixel_layer(1, "Base", 0));
    Layer folder(10, "Folder", LayerKind::group);
    // With pass-through blending and no other settings, the folder adds nothing of its own to the
    // look, so the ungroup test can expect the plain message for it.
    folder.set_blend_mode(BlendMode::pass_through);
    folder.children().push_back(pixel_layer(11, "Inner", 4));
    folder.children().push_back(pixel_layer(12, "Top", 8));
    document.layers().push_back(std::move(folder));
    Layer hidden = pixel_layer(20, "Hidden", 0);
    hidden.set_visible(false);
    document.layers().push_back(std::move(hidden));
    document.set_active_layer(1);
    return document;
}

// Lists the root level only, without descending into folders. The fixture reads Base, Folder,
// Hidden, and the folder's children show up here only once it has been ungrouped.
std::vector<std::string> top_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

TEST(LayerSvgCssUngroup, CopyAsSvgWritesTheFolderOnceAndOtherProgramsReadIt) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(folder_document());
    // Layer 11 is inside folder 10, so it is selected twice over. It must be written once, as part
    // of the folder, and the message counts one layer instead of two.
    window.select_layers_in_layer_list({10, 11}, 10, false);
    harness.trigger(QStringLiteral("edit.copy_svg"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Copied 1 layer(s) as SVG"));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QByteArray svg = mime->data(QStringLiteral("image/svg+xml"));
    ASSERT_FALSE(svg.isEmpty());
    // The same markup is offered as plain text too, so a program that only takes text receives the
    // SVG source.
    EXPECT_EQ(mime->text().toUtf8(), svg);
    EXPECT_EQ(svg.count("Inner"), 1) << svg.constData();
    EXPECT_FALSE(svg.contains("Base"));

    QTemporaryDir folder;
    const QString svg_path = folder.filePath(QStringLiteral("copy.svg"));
    QFile out(svg_path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(svg);
    // Closing flushes the buffered bytes, so the converter started next reads the complete file.
    out.close();
    QProcess convert;
    convert.start(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), folder.filePath(QStringLiteral("copy.png")),
                                                   svg_path});
    // The test needs rsvg-convert on the search path. If it cannot start or takes longer than 30
    // seconds, the wait returns false and the test stops before asking for an exit code.
    ASSERT_TRUE(convert.waitForFinished(30000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().constData();
    // An unreadable PNG gives a null image of size 0 x 0, so this also checks that the output
    // exists. The size is that of the 16 x 16 document, not of the selected layers.
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("copy.png"))).size(), QSize(16, 16));
    // Nothing in the document changed.
    EXPECT_EQ(top_names(window.document()), (std::vector<std::string>{"Base", "Folder", "Hidden"}));
}

TEST(LayerSvgCssUngroup, CopyAsCssCountsWhatItLeftOut) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(folder_document());
    // "Base" and "Inner" are visible and "Hidden" is not, which gives the 2 copied and 1 left out
    // in the message. "Inner" counts in its own right because its folder is not selected.
    window.select_layers_in_layer_list({1, 11, 20}, 1, false);
    harness.trigger(QStringLiteral("layer.copy_css"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Copied 2 layer(s) as CSS (1 hidden or empty layer(s) left out)"));
    const QString css = QApplication::clipboard()->text();
    EXPECT_TRUE(css.contains(QStringLiteral(".base"))) << css.toStdString();
    // The CSS copy must not carry an SVG format along, so a program looking for an image finds
    // none.
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/svg+xml")));

    // With only the hidden layer selected nothing can be written, and the command answers with a
    // request instead of a count of zero.
    window.select_layers_in_layer_list({20}, 20, false);
    harness.trigger(QStringLiteral("layer.copy_css"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Select a visible layer with content to copy as CSS"));
}

TEST(LayerSvgCssUngroup, UngroupIsOneStepAndNamesALostAppearance) {
    for (const bool keeps_look : {true, false}) {
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        Document document = folder_document();
        if (!keeps_look) {
            // Index 1 is the folder, between "Base" and "Hidden". Even a drop to 0.99 counts as an
            // appearance that the ungroup loses, so the message must say so.
            document.layers()[1].set_opacity(0.99F);
        }
        harness.add_document(std::move(document));
        // The plain layer 1 is selected along with the folder; it is passed over, and the message
        // still counts one folder.
        window.select_layers_in_layer_list({10, 1}, 10, false);
        harness.trigger(QStringLiteral("layer.ungroup"));
        EXPECT_EQ(window.statusBar()->currentMessage(),
                  keeps_look ? QStringLiteral("Ungrouped 1 folder(s)")
                             : QStringLiteral(
                                   "Ungrouped the folder; its opacity, blend mode, mask, or style was discarded"));
        // The children take the folder's place in the stack, keeping their order between "Base"
        // and "Hidden".
        EXPECT_EQ(top_names(window.document()), (std::vector<std::string>{"Base", "Inner", "Top", "Hidden"}));
        // The first child from the top becomes active.
        EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(12));
        // One undo brings the folder back, so removing it and moving both children out is a single
        // history step.
        window.undo();
        EXPECT_EQ(top_names(window.document()), (std::vector<std::string>{"Base", "Folder", "Hidden"}));
    }
}

TEST(LayerSvgCssUngroup, UngroupRefusesPlainLayersAndLockedFolders) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = folder_document();
    // The lock is set on the model before the window receives the document, so it adds no history
    // step of its own.
    set_layer_locks_all(document.layers()[1], true);
    harness.add_document(std::move(document));
    const std::size_t steps = window.session().history.undo_states.size();
    window.select_layers_in_layer_list({1}, 1, false);
    harness.trigger(QStringLiteral("layer.ungroup"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Select a folder to ungroup"));
    window.select_layers_in_layer_list({10}, 10, false);
    harness.trigger(QStringLiteral("layer.ungroup"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Layer is locked."));
    EXPECT_EQ(top_names(window.document()), (std::vector<std::string>{"Base", "Folder", "Hidden"}));
    // Checked after both refusals: neither the plain layer nor the locked folder left an undo
    // step.
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
}

}  // namespace
}  // namespace velmor::ui
