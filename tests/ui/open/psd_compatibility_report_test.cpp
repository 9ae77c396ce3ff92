// Where an opened Photoshop document may differ from what other editors
// show: the warnings built from documents made to each case, and the report
// in the real window after File > Open of a Bitmap-mode PSD, with its
// "Don't show this again" box and the preference that keeps it away.

#include "ui/open/psd_compatibility_report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Builds small documents in memory, each with one cause for a warning, and compares the complete
// list of warnings, so that a surplus or misplaced one fails as well as a missing one. The helpers
// nest: a layer is made, given unread blocks and added to a document. The last test takes a real
// file through the window's File > Open and follows one preference from the first report to its
// absence on the next open.
Document rgb_document(BitDepth depth = BitDepth::u8) {
    Document document(4, 4, PixelFormat{ColorMode::rgb, depth, 4});
    return document;
}

// The 2 x 2 buffer is there for its pixel format, which the warnings judge; the default format
// raises none.
Layer pixel_layer(std::uint64_t id, const std::string& name, PixelFormat format = PixelFormat::rgba8()) {
    return Layer(id, name, PixelBuffer(2, 2, format));
}

// Adds to the blocks the layer already has, so nested calls can mix keys and sizes. It takes and
// returns the layer by value, which lets it wrap pixel_layer inside add_layer.
Layer with_blocks(Layer layer, int count, const std::string& key = "zzzz", std::size_t size = 4) {
    for (int i = 0; i < count; ++i) {
        layer.unknown_psd_blocks().push_back({key, std::vector<std::uint8_t>(size, 0), false});
    }
    return layer;
}

TEST(CompatibilityWarnings, ColourModesAndDepths) {
    const QString cmyk = QStringLiteral("The source color mode is CMYK; Velmor converted the pixels to RGB/RGBA for "
                                        "editing and will export RGB PSD data from this document.");
    const QString native = QStringLiteral(
        "Velmor edits this file in RGB. Unchanged supported layers can be saved in the original color mode. Content "
        "edits or unsupported layers require RGB saving, which can change gradients and adjustments.");
    const QString depth = QStringLiteral("The source is 16 bits per channel; Velmor converted it to 8-bit for editing "
                                         "and saves an 8-bit file. Keep the original if you need the deeper data.");
    // A null mode or depth leaves the metadata key out, which must read as nothing to report. A
    // native colour space silences the conversion warning for CMYK but brings the native-saving
    // one for Grayscale or an unnamed mode. A 16-bit source is reported only when the document
    // itself is 8-bit.
    const struct {
        const char* mode;  // null: no key
        bool native;
        const char* source_depth;
        BitDepth depth;
        QStringList expected;
    } cases[] = {
        {"RGB", false, "8", BitDepth::u8, {}},
        {nullptr, false, nullptr, BitDepth::u8, {}},
        {"CMYK", false, nullptr, BitDepth::u8, {cmyk}},
        {"CMYK", true, nullptr, BitDepth::u8, {}},
        {"Grayscale", true, nullptr, BitDepth::u8, {native}},
        {nullptr, true, nullptr, BitDepth::u8, {native}},
        {"Lab", false, nullptr, BitDepth::u8,
         {QStringLiteral("The source color mode is Lab; Velmor currently edits through RGB/RGBA workflows.")}},
        {"Grayscale", false, nullptr, BitDepth::u8,
         {QStringLiteral("The source color mode is Grayscale; Velmor converted the gray values to RGB/RGBA for "
                         "editing and will export RGB PSD data from this document.")}},
        {"RGB", false, "16", BitDepth::u8, {depth}},
        {"RGB", false, "16", BitDepth::u16, {}},
    };
    for (const auto& c : cases) {
        // Document and layer share one depth, so the only difference the 16-bit rows can show is
        // the one between source and document.
        Document document = rgb_document(c.depth);
        if (c.mode != nullptr) {
            document.metadata().text_entries["psd.color_mode"] = c.mode;
        }
        if (c.source_depth != nullptr) {
            document.metadata().text_entries["psd.depth"] = c.source_depth;
        }
        if (c.native) {
            // An empty colour space is enough, since these cases turn on whether one is present.
            document.metadata().native_color_space = std::make_shared<PsdNativeColorSpace>();
        }
        document.add_layer(pixel_layer(1, "Background", PixelFormat{ColorMode::rgb, c.depth, 4}));
        // The stream names the mode and the native flag because the table's rows have no names of
        // their own.
        EXPECT_EQ(compatibility_warnings_for_document(document), c.expected)
            << (c.mode != nullptr ? c.mode : "(none)") << " native " << c.native;
    }
}

TEST(CompatibilityWarnings, UnknownBlocksAreGroupedByCountWhereFirstMet) {
    Document document = rgb_document();
    // Blocks per layer come to 2, 5, 2, 2 and 0. The count of 2 is met first, at 'A', so its group
    // leads and gathers 'B' and 'C' even though 'Solo' stands between them. A count with a single
    // layer gets the singular wording.
    document.add_layer(with_blocks(pixel_layer(1, "A"), 2));
    document.add_layer(with_blocks(pixel_layer(2, "Solo"), 5));
    document.add_layer(with_blocks(pixel_layer(3, "B"), 2));
    // A 4-byte iOpa block is read; one of another size is not.
    document.add_layer(with_blocks(with_blocks(pixel_layer(4, "C"), 1), 1, "iOpa", 8));
    document.add_layer(with_blocks(pixel_layer(5, "Plain"), 1, "iOpa", 4));
    EXPECT_EQ(compatibility_warnings_for_document(document),
              (QStringList{QStringLiteral("3 layers each preserve 2 unknown PSD layer block(s): 'A', 'B', 'C'."),
                           QStringLiteral("Layer 'Solo' preserves 5 unknown PSD layer block(s).")}));

    // Ten layers with equal counts reach past the eight names the message lists, leaving "and 2
    // more".
    Document many = rgb_document();
    for (int i = 1; i <= 10; ++i) {
        many.add_layer(with_blocks(pixel_layer(static_cast<std::uint64_t>(i), "L" + std::to_string(i)), 1));
    }
    EXPECT_EQ(compatibility_warnings_for_document(many),
              (QStringList{QStringLiteral("10 layers each preserve 1 unknown PSD layer block(s): 'L1', 'L2', 'L3', "
                                          "'L4', 'L5', 'L6', 'L7', 'L8' and 2 more.")}));
}

TEST(CompatibilityWarnings, PixelFormatsComeFirstAndDuplicatesGo) {
    Document document = rgb_document();
    // Counted together with the gray layer inside the group, which gives the 2 in the message and
    // shows that children are visited too.
    document.add_layer(pixel_layer(1, "Deep", PixelFormat::rgb16()));
    // The children must be added before the group is moved into the document, as the local object
    // is not to be used after that.
    Layer group(2, "Group", LayerKind::group);
    group.add_child(pixel_layer(3, "Gray", PixelFormat::gray8()));
    // Two layers with different ids but the same name produce the same sentence, which must appear
    // once in the list.
    group.add_child(Layer(4, "Shape", LayerKind::vector));
    group.add_child(Layer(5, "Shape", LayerKind::vector));
    document.add_layer(std::move(group));
    document.add_layer(pixel_layer(6, "Fine"));
    // The layer-kind warning comes second although both kinds of cause occur inside the same
    // group.
    EXPECT_EQ(compatibility_warnings_for_document(document),
              (QStringList{QStringLiteral("2 layer(s) use a pixel format that can render but is not fully editable "
                                          "in this build."),
                           QStringLiteral("Layer 'Shape' uses an unsupported layer kind and may not export as "
                                          "editable PSD data.")}));
}

TEST(CompatibilityWarnings, PlaceholderTextNamesItsSource) {
    Document document = rgb_document();
    // Text layers are pixel layers that carry their text.
    Layer text = pixel_layer(1, "Title");
    text.metadata()["velmor.text"] = "Title";
    text.metadata()["velmor.text.raster_status"] = "placeholder";
    text.metadata()["velmor.text.source_block"] = "TySh";
    document.add_layer(std::move(text));
    // Has no source block entry, so the message must fall back on the general words "text data".
    Layer sourceless = pixel_layer(2, "Caption");
    sourceless.metadata()["velmor.text"] = "Caption";
    sourceless.metadata()["velmor.text.raster_status"] = "placeholder";
    document.add_layer(std::move(sourceless));
    const QStringList warnings = compatibility_warnings_for_document(document);
    // An ASSERT, because the lines below index the list; on failure it prints the warnings joined
    // by bars.
    ASSERT_EQ(warnings.size(), 2) << warnings.join('|').toStdString();
    EXPECT_EQ(warnings[0], QStringLiteral("Layer 'Title': extracted editable PSD text from TySh, but Velmor generated "
                                          "a placeholder raster preview because the PSD text pixels were not "
                                          "visible."));
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("from text data, but")));
}

// Keeps a window open on a scratch folder for the length of a test. The order of the members
// matters: `window` refers into `harness`, which must be built before it, and members are
// destroyed in reverse.
struct ReportWindow : ::testing::Test {
    QTemporaryDir folder;
    // The preference is set to true outright, so the test does not depend on its default.
    test::WindowHarness harness{[](QSettings& settings) {
        settings.setValue(QStringLiteral("imports/showPsdWarningsAndInfo"), true);
    }};
    MainWindow& window = harness.window();

    ReportWindow() {
        // Works on a copy in the scratch folder, so opening the picture does not touch the shared
        // test data.
        QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/bitmap-1bit.psd"), folder.filePath("bitmap.psd"));
    }
};

TEST_F(ReportWindow, ABitmapPsdShowsTheReportUntilItIsTurnedOff) {
    QString shown;
    test::DialogAnswerer answers;
    // The answers must be in place before the action is triggered, since the dialogs come up while
    // the open is still running.
    answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {"bitmap.psd"}));
    // The same preference shows the import notes first.
    answers.expect(QStringLiteral("importNoticesMessageBox"),
                   [](QWidget& box) { static_cast<QDialog&>(box).accept(); });
    answers.expect(QStringLiteral("velmorCompatibilityReportDialog"), [&](QWidget& dialog) {
        // Read while the dialog exists and kept in `shown`, because the checks on the text come
        // after it has closed.
        shown = dialog.findChild<QPlainTextEdit*>(QStringLiteral("compatibilityReportText"))->toPlainText();
        // Ticked before the dialog is rejected: the choice must be stored even when the report is
        // dismissed without OK.
        dialog.findChild<QCheckBox*>(QStringLiteral("compatibilityReportDontShowCheck"))->setChecked(true);
        // The window's close control, not OK.
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.open"));
    QApplication::processEvents();
    EXPECT_TRUE(shown.contains(
        QStringLiteral("- The source color mode is Bitmap; Velmor currently edits through RGB/RGBA workflows.")))
        << shown.toStdString();
    // Read back from the application's settings, where the next open will look, and not from the
    // dialog.
    EXPECT_FALSE(app_settings().value(QStringLiteral("imports/showPsdWarningsAndInfo")).toBool());
    // Scripts find the warnings among the document's import notes.
    EXPECT_TRUE(window.session().import_notes.contains(
        QStringLiteral("The source color mode is Bitmap; Velmor currently edits through RGB/RGBA workflows.")));

    // Turned off, the next open shows nothing.
    ASSERT_TRUE(window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed));
    // A new answerer keeps its own list, so answered() below holds the second open's dialogs
    // alone.
    test::DialogAnswerer again;
    again.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {"bitmap.psd"}));
    // The conversion still raises the notes' own warning flag; the report stays away.
    again.expect(QStringLiteral("importNoticesMessageBox"), [](QWidget& box) { static_cast<QDialog&>(box).accept(); });
    harness.trigger(QStringLiteral("file.open"));
    QApplication::processEvents();
    // The list is compared whole and in order, so a further answered dialog would fail here.
    EXPECT_EQ(again.answered(),
              (std::vector<QString>{QStringLiteral("openFileDialog"), QStringLiteral("importNoticesMessageBox")}));
    // The report has no answer prepared this time, so it would still be on screen if it had come
    // up; this looks for it directly.
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("velmorCompatibilityReportDialog")), nullptr);
    EXPECT_TRUE(window.has_active_document());
}

}  // namespace
}  // namespace velmor::ui
