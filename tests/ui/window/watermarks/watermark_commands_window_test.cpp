// The watermark commands of the real window: the check of opened files with
// its notice, Add Invisible Watermark's refusals in turn, and the watermark
// a save asks for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <algorithm>

#include "ai/inference.h"
#include "ai/watermark_detection.h"
#include "core/model/layer_locks.h"
#include "support/dwt_dct_marks.h"
#include "support/layer_fixtures.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/export/image_save_options.h"
#include "ui/file_info/watermark_preferences.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"
#include "ui/window/watermarks/watermark_commands.h"

namespace velmor::ui {
namespace {

// An id missing from the table is reported through ADD_FAILURE, which marks the test failed but
// lets it run on, so the caller goes on with an empty span. The span returned for a found id
// refers to the table's bits and does not own them.
std::span<const std::uint8_t> known_bits(std::string_view id) {
    for (const KnownInvisibleWatermark& known : known_invisible_watermarks()) {
        if (known.id == id) {
            return known.bits;
        }
    }
    ADD_FAILURE() << "no known watermark " << id;
    return {};
}

// The pattern written by the test's writer, made a PNG by ImageMagick under the given name.
std::filesystem::path marked_png(const test::ScratchFolder& folder, const std::string& name) {
    // 320 by 288 pixels carry the bits of the pattern that the open check later names "Stable
    // Diffusion 2.x".
    const PixelBuffer pixels = test::dwt_dct_marked(320, 288, known_bits("stableDiffusion2"), {false, false, 3, 17});
    const std::filesystem::path ppm = folder / "marked.ppm";
    {
        // The block closes the stream before convert starts. Without it, part of the pixel data
        // could still sit in the stream's buffer and convert would read a short file.
        std::ofstream file(ppm, std::ios::binary);
        // A binary PPM is this text header followed directly by the samples, three bytes a pixel
        // with no row padding. For 320 by 288 pixels that makes 276480 bytes after the newline
        // that follows 255.
        file << "P6\n" << pixels.width() << ' ' << pixels.height() << "\n255\n";
        file.write(reinterpret_cast<const char*>(pixels.data().data()),
                   static_cast<std::streamsize>(pixels.byte_size()));
    }
    // PNG compresses without loss, so the pattern in the pixels survives the conversion.
    const std::filesystem::path png = folder / name;
    QProcess convert;
    // The arguments go to the program as a list with no shell between, so a name with angle
    // brackets such as "<b>x<br>y.png" arrives unchanged.
    convert.start(QStringLiteral("/usr/bin/convert"),
                  {QString::fromStdString(ppm.string()), QString::fromStdString(png.string())});
    // Both checks record a failure without leaving the function, and the path is returned either
    // way. A missing program makes the wait return false, and the caller's ASSERT on the active
    // document then stops the test.
    EXPECT_TRUE(convert.waitForFinished(60000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    return png;
}

void open_path(MainWindow& window, const std::filesystem::path& path) {
    window.open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
}

// A document of that format holding one layer over the given rectangle.
Document one_layer_document(PixelFormat format, Rect layer_rect) {
    // The canvas is 64 by 48 whatever the layer's size, so Rect{0, 0, 64, 48} fills it while
    // Rect{4, 4, 32, 32} leaves a border uncovered. The buffer knows only its size; set_bounds
    // gives the layer its position. Callers rely on the layer's id being 1.
    Document document(64, 48, format);
    PixelBuffer pixels(layer_rect.width, layer_rect.height, format);
    Layer layer(1, "Layer 1", std::move(pixels));
    layer.set_bounds(layer_rect);
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    return document;
}

// Given to the harness constructor by the tests that need the check to start. A harness built
// without it leaves the check off.
const test::WindowHarness::SettingsSeed kCheckOnOpen = [](QSettings& settings) {
    settings.setValue(QStringLiteral("watermarks/checkOnOpen"), true);
};

// Gives null when the status bar has no such child, which is the case in a window whose check is
// off. After a check has ended the widget is still there but hidden, so the tests then ask
// isVisible instead of comparing with null.
QWidget* indicator_of(MainWindow& window) {
    return window.statusBar()->findChild<QWidget*>(QStringLiteral("watermarkCheckIndicator"));
}

// The file's name holds markup, so a label that guessed its text format would draw bold text and a
// line break instead of the name.
TEST(WatermarkOpenCheck, AFileWithAKnownPatternShowsItsNameLiterallyAndLeadsToFileInfo) {
    test::WindowHarness harness(kCheckOnOpen);
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-wm-open");
    open_path(window, marked_png(folder, "<b>x<br>y.png"));
    ASSERT_TRUE(window.has_active_document());
    const std::int64_t id = window.session().id;
    // Read before the test waits on the event loop, while the background result is still to come.
    ASSERT_TRUE(open_watermark_check_running(window, id));
    ASSERT_NE(indicator_of(window), nullptr);
    EXPECT_TRUE(indicator_of(window)->isVisible());
    EXPECT_EQ(indicator_of(window)->findChild<QLabel*>(QStringLiteral("watermarkCheckLabel"))->text(),
              QStringLiteral("Checking for watermarks..."));

    // The wait turns the event loop, which is what lets the finished check report back and the
    // notice appear. It gives up after 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return test::DialogAnswerer::find_visible("watermarkFoundNotice"); }, 30000));
    auto* notice = qobject_cast<QMessageBox*>(test::DialogAnswerer::find_visible("watermarkFoundNotice"));
    ASSERT_NE(notice, nullptr);
    // The notice comes unasked while the user may be working, so it must not block the window.
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("Watermark Found"));
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    EXPECT_EQ(notice->text(), QStringLiteral("“<b>x<br>y.png” carries an invisible watermark."));
    EXPECT_EQ(notice->informativeText(), QStringLiteral("Stable Diffusion 2.x"));
    // Both labels draw the text as it is, tags and all.
    for (QLabel* label : notice->findChildren<QLabel*>()) {
        // Setting the format on the message box does not by itself prove what its inner labels do,
        // so they are looked at one by one. Labels without "<", such as the pattern's name, are
        // passed over.
        if (label->text().contains(QLatin1Char('<'))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    EXPECT_FALSE(open_watermark_check_running(window, id));
    EXPECT_FALSE(indicator_of(window)->isVisible());

    test::DialogAnswerer answerer;
    // Registered before the click, so that the answer is ready when the dialog opens. Rejecting it
    // closes File Info again.
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    // The QPointer turns null once the box is destroyed. After the click the raw pointer may
    // dangle, so the last wait asks only the QPointer.
    QPointer<QMessageBox> gone(notice);
    notice->findChild<QPushButton*>(QStringLiteral("watermarkFoundShowButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.all_answered(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
}

TEST(WatermarkOpenCheck, NothingRunsWhileTheCheckIsOffOrTheWindowIsUnattended) {
    const test::ScratchFolder folder("velmor-wm-off");
    const std::filesystem::path png = marked_png(folder, "marked.png");
    {
        // A harness without the seed: no check starts, and the indicator is not even created. The
        // block ends this window before the next one is built.
        test::WindowHarness harness;
        open_path(harness.window(), png);
        ASSERT_TRUE(harness.window().has_active_document());
        EXPECT_FALSE(open_watermark_check_running(harness.window(), harness.window().session().id));
        EXPECT_EQ(indicator_of(harness.window()), nullptr);
    }
    {
        // The same seed starts a check in the other tests, so here the unattended flag alone makes
        // the difference. It has to be set before the file is opened, because opening is what
        // starts the check.
        test::WindowHarness harness(kCheckOnOpen);
        harness.window().set_unattended_automation(true);
        open_path(harness.window(), png);
        ASSERT_TRUE(harness.window().has_active_document());
        EXPECT_FALSE(open_watermark_check_running(harness.window(), harness.window().session().id));
    }
}

TEST(WatermarkOpenCheck, ClosingTheDocumentEndsItsCheckAndNoNoticeFollows) {
    test::WindowHarness harness(kCheckOnOpen);
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-wm-close");
    open_path(window, marked_png(folder, "marked.png"));
    ASSERT_TRUE(window.has_active_document());
    // Kept in a local because the session is gone once the document is closed, and the check is
    // asked about by id afterwards.
    const std::int64_t id = window.session().id;
    ASSERT_TRUE(open_watermark_check_running(window, id));
    ASSERT_TRUE(window.close_active_document());
    EXPECT_FALSE(open_watermark_check_running(window, id));
    EXPECT_FALSE(indicator_of(window)->isVisible());
    // The worker may outlive the closed document, so its end is awaited first. The event passes
    // then deliver what it posted, the second one also picking up events posted during the first.
    // Only after that does a missing notice prove that the late result was dropped.
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(30000)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::DialogAnswerer::find_visible("watermarkFoundNotice"), nullptr);
}

TEST(WatermarkOpenCheck, ANewCheckOfTheSameDocumentReplacesTheFirst) {
    test::WindowHarness harness(kCheckOnOpen);
    MainWindow& window = harness.window();
    // This document is added directly and not opened from a file, and no pattern was written into
    // it. The checks are therefore started by hand, and they end without a notice.
    harness.add_document(one_layer_document(PixelFormat::rgba8(), Rect{0, 0, 64, 48}));
    const std::int64_t id = window.session().id;
    start_open_watermark_check(window, id);
    start_open_watermark_check(window, id);
    EXPECT_TRUE(open_watermark_check_running(window, id));
    // The first result comes back to a newer check and is dropped; the second ends it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open_watermark_check_running(window, id); }, 30000));
    EXPECT_FALSE(indicator_of(window)->isVisible());
    EXPECT_EQ(test::DialogAnswerer::find_visible("watermarkFoundNotice"), nullptr);
}

// The cases follow the order of the refusals: each target passes the conditions that the cases
// before it fail. The partial layer, for instance, is an 8-bit, unlocked pixel layer, and only its
// 32 by 32 bounds on the 64 by 48 canvas stand in the way.
TEST(AddInvisibleWatermark, RefusesEachTargetInTurnAndChangesNothing) {
    struct Case {
        const char* what;
        // A function and not a finished document, so that each one is built just before its turn
        // in the loop. The lambdas hold the rectangle by reference, so it must outlive the table.
        std::function<Document()> make;
        const char* message;
    };
    const Rect whole{0, 0, 64, 48};
    const std::vector<Case> cases{
        {"16-bit", [&] { return one_layer_document({ColorMode::rgb, BitDepth::u16, 4}, whole); },
         "Invisible watermarks need an 8-bit image. Convert it with Image > Mode > 8 Bits/Channel first."},
        {"text layer",
         [] {
             Document document(64, 48, PixelFormat::rgba8());
             document.add_layer(Layer(1, "Text", LayerKind::text));
             document.set_active_layer(1);
             return document;
         },
         "Select a pixel layer for the invisible watermark"},
        {"locked pixels",
         [&] {
             Document document = one_layer_document(PixelFormat::rgba8(), whole);
             set_layer_locks_image_pixels(*document.find_layer(1), true);
             return document;
         },
         "Layer pixels are locked."},
        {"partial layer", [] { return one_layer_document(PixelFormat::rgba8(), Rect{4, 4, 32, 32}); },
         "The active layer must fill the whole image for its watermark to be readable. Flatten the image or merge "
         "the layers first."},
        // A layer that can carry one meets the build's missing models.
        {"no runtime", [&] { return one_layer_document(PixelFormat::rgba8(), whole); },
         "this build of Velmor cannot run the watermark models"},
    };
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness.add_document(c.make());
        // The current history id and the number of undo steps are both kept, since a replaced or
        // dropped step could leave one of them unchanged.
        const auto before = window.session().history.current_id;
        const std::size_t steps = window.session().history.undo_states.size();
        // A copy, because the comparison below reads the live buffer and a reference would compare
        // it with itself. std::as_const picks the read-only accessors.
        const PixelBuffer pixels = std::as_const(window).document().layers().front().pixels();
        harness.trigger(QStringLiteral("image.add_invisible_watermark"));
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(test::DialogAnswerer::find_visible("invisibleWatermarkDialog"), nullptr);
        EXPECT_EQ(window.session().history.current_id, before);
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
        const PixelBuffer& after = std::as_const(window).document().layers().front().pixels();
        EXPECT_TRUE(std::ranges::equal(after.data(), pixels.data()));
        // Closing the document keeps the cases apart in the one window they share.
        ASSERT_TRUE(window.close_active_document());
    }
    // The function behind the command is also called directly, after the loop has closed the
    // documents it added, and must refuse by its return value.
    EXPECT_FALSE(apply_invisible_watermark(window, trustmark::Schema::BCH_5, std::vector<std::uint8_t>(61), 1.0F,
                                           nullptr));
}

// An agent's unattended run in the window gets each command's answer and no dialog.
TEST(AiCommandsUnattended, EachAnswersWithoutADialogAndChangesNothing) {
    test::WindowHarness harness(true, true);
    MainWindow& window = harness.window();
    ASSERT_NE(harness.run_control(), nullptr);
    // The window takes its unattended state from this shared run control: with both flags set,
    // unattended_automation() turns true without a call to set_unattended_automation.
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    ASSERT_TRUE(window.unattended_automation());
    harness.add_document(one_layer_document(PixelFormat::rgba8(), Rect{0, 0, 64, 48}));
    const std::size_t steps = window.session().history.undo_states.size();
    const std::pair<const char*, const char*> cases[] = {
        {"select.subject", "Select Subject is not available in this build"},
        {"select.background", "Select Background is not available in this build"},
        {"layer.remove_background", "Remove Background is not available in this build"},
        {"image.add_invisible_watermark", "this build of Velmor cannot run the watermark models"},
    };
    for (const auto& [id, message] : cases) {
        SCOPED_TRACE(id);
        harness.trigger(QString::fromUtf8(id));
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(message));
        // Every top-level widget is examined instead of a few known names, so an unexpected dialog
        // is caught too. A QMessageBox is a QDialog and counts as one.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(widget->isVisible() && widget != &window && qobject_cast<QDialog*>(widget) != nullptr)
                << widget->objectName().toStdString();
        }
    }
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
    // The mask is checked besides the undo count, so a change made without an undo step would
    // still show.
    EXPECT_FALSE(std::as_const(window).document().layers().front().mask().has_value());
}

TEST(WatermarkModels, WithoutARuntimeTheDownloadSaysWhyAndDeletingNothingSucceeds) {
    test::WindowHarness harness;
    const test::ScratchFolder folder("velmor-wm-models");
    // Points the models folder at an empty scratch folder, so the delete below cannot touch models
    // kept on the machine. Only EXPECT checks follow, so a failed one does not return before the
    // variable is unset.
    qputenv("VELMOR_DOWNLOADED_MODELS_DIR", QByteArray::fromStdString(folder.path().string()));
    QString error;
    EXPECT_FALSE(download_watermark_models(harness.window(), false, {}, &error, nullptr));
    EXPECT_EQ(error, QStringLiteral("this version of Velmor cannot run the watermark models"));
    EXPECT_EQ(test::DialogAnswerer::find_visible("watermarkModelDownloadDialog"), nullptr);
    // Cleared so that a message printed by the next check comes from the delete and not from the
    // download.
    error.clear();
    EXPECT_TRUE(delete_watermark_models(harness.window(), &error)) << error.toStdString();
    qunsetenv("VELMOR_DOWNLOADED_MODELS_DIR");
}

TEST(WatermarkForSave, FollowsTheStoredModeTheTextAndTheFormat) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer_document(PixelFormat::rgba8(), Rect{0, 0, 64, 48}));
    const ImageSaveOptions options;
    struct Case {
        WatermarkSaveMode mode;
        const char* text;
        const char* extension;
        bool asking_forbidden;
        bool added;
    };
    // With no models, "ask" gives the watermark without asking, quiet or not.
    const Case cases[] = {
        {WatermarkSaveMode::Never, "me", "png", false, false},
        {WatermarkSaveMode::Always, "", "png", false, false},
        {WatermarkSaveMode::Always, "me", "psd", false, false},
        {WatermarkSaveMode::Always, "me", "png", true, true},
        {WatermarkSaveMode::AskOnSave, "me", "jpg", false, true},
        {WatermarkSaveMode::AskOnSave, "me", "jpg", true, true},
    };
    // The rows expect that no prompt appears, which holds only while the models are missing, so
    // the test stops here otherwise.
    ASSERT_FALSE(ai::trustmark_models_available());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.extension);
        // Both settings are written for each row, so nothing carries over from the row before.
        // "Always" with "me" gives nothing for psd but a watermark for png, and "Always" with an
        // empty text gives nothing even for png.
        set_stored_watermark_save_mode(c.mode);
        set_stored_watermark_text(QString::fromUtf8(c.text));
        const std::optional<SaveWatermark> watermark =
            watermark_for_save(window, QString::fromUtf8(c.extension), options, c.asking_forbidden);
        EXPECT_EQ(watermark.has_value(), c.added);
        EXPECT_EQ(test::DialogAnswerer::find_visible("saveWatermarkPrompt"), nullptr);
        // A row that wrongly yields nothing has already failed above; the guard keeps the empty
        // optional from being read.
        if (watermark) {
            EXPECT_EQ(watermark->text, c.text);
            EXPECT_EQ(watermark->strength, 1.0F);
            // The expected packet is encoded here from the row's text, which ties the result to
            // both that text and the BCH_5 schema.
            EXPECT_EQ(watermark->packet,
                      trustmark::encode_packet(trustmark::text_to_bits(c.text), trustmark::Schema::BCH_5));
        }
    }
}

}  // namespace
}  // namespace velmor::ui
