// File > Open of an Affinity document on the real window: its placed images
// ask the Affinity image-layer question, and each answer acts on the opened
// document; the remembered answer is stored.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "formats/af/af_file_builder.h"
#include "formats/own_codec_test_support.h"
#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/shell/preferences.h"
#include "ui/window/open/af_image_layers.h"

namespace velmor::ui {
namespace {

namespace af_files = test::af_files;
using af_files::Body;
using af_files::Bytes;

// A document of one painted layer under two placed PNG images.
Bytes placed_images_document(const Bytes& png, int width, int height) {
    af_files::Container container;
    // The cast comes first so that the whole product is computed as size_t. For 12 by 9 pixels it
    // gives 432 bytes, four to a pixel, all 255.
    Bytes paint(static_cast<std::size_t>(width) * height * 4, 255);
    const Body painted = af_files::bitmap_body(af_files::rgba_raster(width, height, paint), container, "paint");
    // The order of the nodes becomes the order of the layers: Paint is layer 0, First is 1 and
    // Second is 2, which is how the test below indexes them.
    std::vector<std::pair<std::string, Body>> nodes{{"PxlN", af_files::pixel_node("Paint", painted)}};
    for (const char* name : {"First", "Second"}) {
        // Each image gets a stream of its own, named after it. The PNG bytes are the same in both,
        // but their file names differ, and the opened document is expected to hold two sources,
        // not one.
        const std::string stream = std::string("placed-") + name;
        Body block;
        block.blob("Data", png);
        block.child("DSrc", "DSrc", Body{}.str("Filn", std::string("/photos/") + name + ".png"));
        container.add(stream, af_files::tree("Plcd", 1, block));
        // This bitmap holds no pixels, just its size and the name of the stream that carries the
        // PNG. That name must match the one passed to container.add() above, or the two are not
        // connected.
        Body bitmap;
        bitmap.enumeration("Frmt", 0, 0);
        bitmap.i32("BmpW", width).i32("BmpH", height);
        bitmap.stream("Bckg", stream);
        nodes.emplace_back("PxlN", af_files::pixel_node(name, bitmap));
    }
    // The document tree is written last because it needs the finished list of nodes.
    container.add("doc.dat", af_files::document_tree(width, height, nodes));
    return container.build();
}

TEST(AffinityOpenWindow, PlacedImagesAskTheQuestionAndEachAnswerActs) {
    // smart_objects serves as the expected count of placed layers and of embedded sources alike: 2
    // and 2 when they are kept, 0 and 0 once they are converted.
    const struct {
        const char* button;
        bool remember;
        std::uint64_t smart_objects;
        const char* stored;
    } cases[] = {
        {"afImageLayersKeepButton", false, 2, "ask"},
        {"afImageLayersConvertButton", true, 0, "pixel"},
    };
    test::own_codec::ScratchFolder folder("af-open-window");
    // The picture files live apart from the folder that the dialog opens, so that folder holds
    // nothing but the document.
    test::own_codec::ScratchFolder images("af-open-window-images");
    // An opaque picture saved as PNG, which is lossless, can be compared with the opened layer
    // pixel for pixel at the end.
    const test::Rgba source = test::opaque(test::test_picture(12, 9, false, 5));
    test::write_pam(images / "in.pam", source);
    const std::filesystem::path png_path =
        test::made_by_command(images, "placed.png", "convert " + test::shell_quoted(images / "in.pam") + " %o");
    const Bytes png = test::read_bytes(png_path);
    const QString folder_path = QString::fromStdString(folder.path.string());
    const QString path = folder_path + QStringLiteral("/placed.afphoto");
    // The size passed here has to be that of the picture made above, since the bitmap nodes state
    // it. The document is written once and opened afresh by both cases.
    test::write_bytes(path.toStdString(), placed_images_document(png, 12, 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        QString question;
        test::DialogAnswerer answers;
        // One command leads to two dialogs: the file dialog picks the document, and the question
        // follows once its placed images are known. Both answers must be waiting before the
        // command is triggered.
        answers.expect(QStringLiteral("openFileDialog"),
                       test::open_files_answer(folder_path, {QStringLiteral("placed.afphoto")}));
        answers.expect(QStringLiteral("afImageLayersMessageBox"), [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            question = box.text();
            box.findChild<QCheckBox*>(QStringLiteral("afImageLayersRememberCheck"))->setChecked(c.remember);
            box.findChild<QAbstractButton*>(QString::fromLatin1(c.button))->click();
        });
        harness.trigger(QStringLiteral("file.open"));
        EXPECT_TRUE(answers.all_answered());
        // A failed open would leave no document to inspect, so the test stops here and prints the
        // status bar message, which may say why.
        ASSERT_EQ(window.session().file_path, path) << window.statusBar()->currentMessage().toStdString();
        EXPECT_EQ(question, QStringLiteral("This document places 2 image file(s) as Affinity \"Image\" layers."));
        const Document& document = window.document();
        ASSERT_EQ(document.layers().size(), 3u);
        EXPECT_EQ(document.layers()[1].name(), "First");
        EXPECT_EQ(count_smart_object_layers(document.layers()), c.smart_objects);
        std::uint64_t sources = 0;
        // The sources are added up over all blocks, so the check does not depend on how they are
        // divided between them, nor on whether an emptied block stays.
        for (const SmartObjectLinkBlock& block : document.metadata().smart_object_store.blocks) {
            sources += block.sources.size();
        }
        EXPECT_EQ(sources, c.smart_objects);
        // The placed pixels stay either way.
        EXPECT_EQ(test::rgba_of(document.layers()[2].pixels()), source);
        EXPECT_EQ(app_settings().value(QStringLiteral("imports/afImageLayers"), QStringLiteral("ask")).toString(),
                  QString::fromLatin1(c.stored));
    }
}

}  // namespace
}  // namespace velmor::ui
