// File > Open of a Krita file written by Krita: the document comes up as its
// layers, and the Layers panel lists them, the file layer read from the
// picture beside the document.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>

#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Opens one sample document through the dialog and checks its layers twice: in the document, by
// name, order and bounds, and in the panel, where each row is found by layer id and its label is
// read. The sample and its picture must both be in the folder before the open, under their own
// names.
TEST(KritaOpen, FileOpenListsTheDocumentsLayersInTheLayersPanel) {
    QTemporaryDir folder;
    for (const char* name : {"tree.kra", "tree-picture.png"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/kra/") + QLatin1String(name),
                                folder.filePath(QLatin1String(name))));
    }
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {"tree.kra"}));
    harness.trigger(QStringLiteral("file.open"));
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(window.session().file_path, folder.filePath(QStringLiteral("tree.kra")));

    const Document& document = window.document();
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    // Comparing whole lists checks count and order together. Picture is the fifth name, hence
    // index 4 in the next check.
    EXPECT_EQ(names, (std::vector<std::string>{"Bottom", "Spot", "Group", "Copy", "Picture", "Hidden"}));
    EXPECT_EQ(document.layers()[4].bounds(), (Rect{70, 2, 12, 8})) << "read from the picture beside the file";

    auto* list = window.findChild<LayerListWidget*>(QStringLiteral("layerList"));
    ASSERT_NE(list, nullptr);
    // Walks the top level only, so layers inside a group are not looked up here.
    for (const Layer& layer : document.layers()) {
        QListWidgetItem* row = list->item_for_layer_id(layer.id());
        ASSERT_NE(row, nullptr) << layer.name();
        // The name is shown by a label in the widget set on the row, so it is found there by
        // object name and not read from the item's own text.
        auto* label = list->itemWidget(row)->findChild<QLabel*>(QStringLiteral("layerRowName"));
        ASSERT_NE(label, nullptr) << layer.name();
        EXPECT_EQ(label->text().toStdString(), layer.name());
    }
}

}  // namespace
}  // namespace velmor::ui
