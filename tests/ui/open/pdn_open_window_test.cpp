// File > Open of Paint.NET documents in the main window: a file built from
// the format's published layout comes up as its layers, named in the Layers
// panel, with the layer pixels of ImageMagick's PNG; one whose layers cannot
// be read comes up as its embedded preview with the notice in the session.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include "formats/pdn/pdn_file_builder.h"
#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

namespace pt = velmor::pdn::test;

// Builds two documents in memory, writes them to one folder and opens them in turn in the same
// window. The helper queues one dialog answer, triggers the command and checks that the answer was
// used. Its ASSERT ends only the helper, so the test checks the session's file path after each
// call before it looks at any layers. The pictures come from /usr/bin/convert, which must be
// installed.
void open_through_the_dialog(test::WindowHarness& harness, const QString& folder, const char* name) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder, {name}));
    harness.trigger(QStringLiteral("file.open"));
    ASSERT_TRUE(answers.all_answered());
}

TEST(PaintNetOpen, FileOpenShowsTheLayersAndThePreviewFallback) {
    QTemporaryDir folder;
    const velmor::test::ScratchFolder scratch("velmor-pdn-open-window");
    // The gradient runs from opaque blue to white with alpha 80 in hex, 128 of 255, so the later
    // comparison covers alpha as well as color. PNG32 makes convert write all four channels.
    const velmor::test::Rgba picture = velmor::test::magick_rgba(velmor::test::made_by_command(
        scratch, "sky.png", "/usr/bin/convert -size 5x3 gradient:'#3060ff'-'#ffffff80' PNG32:%o"));
    pt::DocSpec doc;
    doc.width = 5;
    doc.height = 3;
    // 5 × 3 pixels at four bytes each make the 60 bytes, and 255 throughout gives opaque white.
    pt::LayerSpec background{.name = "Background", .background = true, .width = 5, .height = 3,
                             .bgra = pt::Bytes(60, 255)};
    // The file stores its pixels as BGRA, so the picture is reordered here. The later comparison
    // uses the original RGBA, which would show red and blue swapped. The blend value 12 is
    // expected to open as screen.
    pt::LayerSpec sky{.name = "Sky", .blend_value = 12, .width = 5, .height = 3, .bgra = pt::bgra_of(picture)};
    sky.deferred = pt::Deferred{0, 16, false};
    doc.layers = {background, sky};
    velmor::test::write_bytes(folder.filePath("layers.pdn").toStdString(), pt::pdn_of(doc));
    // The preview travels inside the header text, so the PNG bytes are encoded as base64 first.
    const std::string thumbnail = pt::base64(velmor::test::read_bytes(
        velmor::test::made_by_command(scratch, "thumb.png", "/usr/bin/convert -size 4x2 xc:'#102030' PNG32:%o")));
    // The header declares 800 × 600 but the file gets an empty body, which leaves the preview as
    // the only picture to open.
    velmor::test::write_bytes(folder.filePath("preview.pdn").toStdString(),
                              pt::pdn_file(pt::header_text(800, 600, 3, thumbnail), {}));

    test::WindowHarness harness;
    MainWindow& window = harness.window();
    open_through_the_dialog(harness, folder.path(), "layers.pdn");
    ASSERT_EQ(window.session().file_path, folder.filePath(QStringLiteral("layers.pdn")));
    // Refers to the first file's document. After the second open the checks ask the window again
    // instead of using this reference.
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), 2u);
    EXPECT_EQ(document.width(), 5);
    EXPECT_EQ(document.layers()[0].pixels().format().channel_count, 3) << "an opaque background opens as RGB";
    EXPECT_EQ(document.layers()[1].blend_mode(), BlendMode::screen);
    EXPECT_EQ(velmor::test::rgba_of(document.layers()[1].pixels()), picture);
    // A full read must leave no notice, in contrast to the fallback below.
    EXPECT_TRUE(window.session().import_notes.isEmpty()) << window.session().import_notes.join('|').toStdString();
    auto* list = window.findChild<LayerListWidget*>(QStringLiteral("layerList"));
    ASSERT_NE(list, nullptr);
    for (const Layer& layer : document.layers()) {
        QListWidgetItem* row = list->item_for_layer_id(layer.id());
        ASSERT_NE(row, nullptr) << layer.name();
        auto* label = list->itemWidget(row)->findChild<QLabel*>(QStringLiteral("layerRowName"));
        ASSERT_NE(label, nullptr) << layer.name();
        EXPECT_EQ(label->text().toStdString(), layer.name());
    }

    open_through_the_dialog(harness, folder.path(), "preview.pdn");
    ASSERT_EQ(window.session().file_path, folder.filePath(QStringLiteral("preview.pdn")));
    ASSERT_EQ(window.document().layers().size(), 1u);
    EXPECT_EQ(window.document().layers()[0].name(), "Paint.NET preview");
    // The width is that of the 4 × 2 preview, not the 800 from the header.
    EXPECT_EQ(window.document().width(), 4);
    // Comparing the whole list also makes sure that this is the only note.
    EXPECT_EQ(window.session().import_notes,
              QStringList{QStringLiteral("The layers in this Paint.NET file could not be read, so it opened as its "
                                         "small embedded preview image.")});
}

}  // namespace
}  // namespace velmor::ui
