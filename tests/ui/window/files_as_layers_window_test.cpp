// File > Import > Files as Layers at the window: the files chosen in the
// dialog arrive in one undo step, a layered file as a group named after it,
// above the selected layer; an unreadable one is counted and listed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/files_as_layers_command.h"

namespace velmor::ui {
namespace {

// Only the top level is listed, so a group appears once under its own name and its children do not
// show.
std::vector<std::string> top_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

TEST(FilesAsLayers, TheMenuAddsReadableFilesInOneStepAndListsTheOthers) {
    QTemporaryDir folder;
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("leaf.png")), "PNG"));
    QFile broken(folder.filePath(QStringLiteral("broken.png")));
    // The name ends in .png but the content is no image, so the file can be chosen like the others
    // and fails only when it is read.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture here");
    broken.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/layers-basic.psd"),
                            folder.filePath(QStringLiteral("stack.psd"))));

    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(20, 20);
    const std::vector<std::string> before = top_names(window.document());

    test::DialogAnswerer answers;
    // The answers are set up before the menu entry is triggered, because the dialogs open while
    // the trigger is still running.
    answers.expect(QStringLiteral("importFilesAsLayersFileDialog"),
                   test::open_files_answer(folder.path(), {QStringLiteral("leaf.png"), QStringLiteral("broken.png"),
                                              QStringLiteral("stack.psd")}));
    QString failures;
    answers.expect(QStringLiteral("filesAsLayersFailedMessageBox"), [&](QWidget& widget) {
        // The text is copied out while the message box exists, then the box is accepted so that
        // the command can go on.
        failures = static_cast<QMessageBox&>(widget).text();
        static_cast<QMessageBox&>(widget).accept();
    });
    harness.trigger(QStringLiteral("file.import_files_as_layers"));
    EXPECT_TRUE(answers.all_answered());
    // Only the beginning is compared; the reason after the file name is left open.
    EXPECT_TRUE(failures.startsWith(QStringLiteral("These files could not be added as layers:\n\nbroken.png: ")))
        << failures.toStdString();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Added 2 layer(s) (1 could not be opened)"));

    const Document& document = window.document();
    // New layers follow the existing ones in the order they were chosen. The unreadable file
    // between them leaves no gap, so leaf and stack are neighbours.
    ASSERT_EQ(document.layers().size(), before.size() + 2);
    const Layer& leaf = document.layers()[before.size()];
    const Layer& stack = document.layers()[before.size() + 1];
    EXPECT_EQ(leaf.name(), "leaf");
    // A 6 x 4 file on a 20 x 20 canvas is centred.
    EXPECT_EQ(leaf.bounds().x, 7);
    // The offset is half of what the canvas leaves over: (20 - 6) / 2 = 7 across and (20 - 4) / 2
    // = 8 down.
    EXPECT_EQ(leaf.bounds().y, 8);
    EXPECT_EQ(stack.name(), "stack");
    EXPECT_EQ(stack.kind(), LayerKind::group);
    EXPECT_EQ(stack.blend_mode(), BlendMode::pass_through);
    ASSERT_EQ(stack.children().size(), 4U);
    EXPECT_EQ(stack.children().front().name(), "Base");
    // The added layers end selected, the first one current.
    EXPECT_EQ(document.active_layer_id(), leaf.id());

    // One undo step takes both away.
    window.undo();
    // The document is fetched from the window again after the undo, not read through the reference
    // taken before it.
    EXPECT_EQ(top_names(window.document()), before);
}

// The same path is passed twice and must give one layer, so the count goes from 2 to 3 and not to
// 4.
TEST(FilesAsLayers, TheSameFileTwiceIsAddedOnceAboveTheSelectedLayer) {
    QTemporaryDir folder;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = folder.filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(4, 4);
    window.add_layer(nullptr, false);
    window.add_layer(nullptr, false);
    ASSERT_EQ(window.document().layers().size(), 2U);
    const std::uint64_t bottom = window.document().layers().front().id();
    // The bottom of the two layers is selected on purpose. Inserting above it gives index 1,
    // whereas adding on top of the stack would give index 2, so the two placements can be told
    // apart.
    window.select_layers_in_layer_list({bottom}, bottom, false);
    ASSERT_TRUE(add_files_as_layers_interactive(window, {path, path}, std::nullopt, QStringLiteral("Files as Layers")));
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), 3U);
    EXPECT_EQ(document.layers()[1].name(), "dot");
    // The message counts the layers added, not the paths passed in, and has no failure part
    // because the repeated file is not an error.
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Added 1 layer(s)"));
}

}  // namespace
}  // namespace velmor::ui
