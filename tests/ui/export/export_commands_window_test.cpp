// The export and import commands on the real window: each dialog answered
// by object name, the written files decoded by ImageMagick, the opened
// documents checked, and the active document never changed by an export.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "formats/aseprite/aseprite_peer.h"
#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/export/scanner_acquire.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;
using test::save_dialog_answer;

using test::identified_size;
using test::tool_output;

// The pixel as ImageMagick decodes it, "r,g,b,a" in 0..255.
[[nodiscard]] QString decoded_pixel(const QString& path, int x, int y) {
    // Each arg() call replaces its marker in all four channel expressions, x first and then y. The
    // info: target prints the formatted text instead of writing an image, so the result can be
    // compared as a plain string.
    return tool_output(QStringLiteral("/usr/bin/convert"),
                      {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("-format"),
                       QStringLiteral("%[fx:int(255*u.p{%1,%2}.r)],%[fx:int(255*u.p{%1,%2}.g)],%[fx:int(255*u.p{%1,%2}.b)],%[fx:int(255*u.p{%1,%2}.a)]")
                           .arg(x)
                           .arg(y),
                       QStringLiteral("info:")});
}

// The path goes last because convert takes its final argument as the output file, and the
// extension picks the format.
void write_fixture(const QString& path, const QStringList& drawing) {
    (void)tool_output(QStringLiteral("/usr/bin/convert"), drawing + QStringList{path});
}

// Four bytes per pixel in the order red, green, blue, alpha. Alpha is 255 throughout, so a layer
// made from this hides what lies below it.
[[nodiscard]] PixelBuffer solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    }
    return pixels;
}

// Bottom red, then green and blue; the middle one hidden when asked.
[[nodiscard]] Document three_layers(int size, bool hide_middle) {
    Document document(size, size, PixelFormat::rgba8());
    document.add_pixel_layer("Red", solid(size, size, 255, 0, 0));
    document.add_pixel_layer("Green", solid(size, size, 0, 255, 0));
    document.add_pixel_layer("Blue", solid(size, size, 0, 0, 255));
    // Layers are stored bottom first, so index 1 is Green.
    document.layers()[1].set_visible(!hide_middle);
    return document;
}

// Picks files of one folder in an open dialog.
DialogAnswerer::Answer pick_files(const QString& folder, const QStringList& names) {
    // The answer runs later, while the dialog is open, so the folder and names are captured by
    // value.
    return [folder, names](QWidget& widget) {
        auto& dialog = static_cast<QFileDialog&>(widget);
        dialog.setDirectory(folder);
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QStringList quoted;
        for (const QString& file : names) {
            quoted.push_back(QLatin1Char('"') + file + QLatin1Char('"'));
        }
        // One file is typed as a full path. Several are typed as quoted names separated by spaces,
        // the form Qt's file dialog reads as a multiple selection, and are found in the directory
        // set above.
        name->setText(names.size() == 1 ? QDir(folder).filePath(names.front()) : quoted.join(QLatin1Char(' ')));
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// Accepts with whatever values the dialog holds at that moment. It goes to accept() directly and
// not through the OK button, so it says nothing about whether that button was enabled.
DialogAnswerer::Answer accept_dialog() {
    return [](QWidget& widget) { static_cast<QDialog&>(widget).accept(); };
}

// The string behind text must live until the box has been answered; null means the wording is not
// wanted. The box must offer the given button, since button() returns null for one it does not
// have.
DialogAnswerer::Answer click(QMessageBox::StandardButton button, QString* text = nullptr) {
    return [button, text](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        // Read before the click, because the click closes the box.
        if (text != nullptr) {
            *text = box.text();
        }
        box.button(button)->click();
    };
}

// Uses EXPECT because the ASSERT macros need a function that returns void. A missing child is
// therefore reported by name and the caller receives null.
template <typename T>
T* child(QWidget& widget, const char* name) {
    T* found = widget.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Folders are left out and the order is by name, so the result can be compared with a literal
// list.
[[nodiscard]] QStringList files_in(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The suggested name is the document's title with the extension changed, in the last used save
// folder: poster.psd becomes poster.png. The answer then types another name, so the suggestion and
// the written file are checked separately.
TEST(ExportFlatImage, WritesAFlatCopyAndLeavesTheDocumentAlone) {
    QTemporaryDir folder;
    WindowHarness harness(
        [&folder](QSettings& settings) { settings.setValue(QStringLiteral("lastSaveDirectory"), folder.path()); });
    MainWindow& window = harness.window();
    harness.add_document(three_layers(8, false), QStringLiteral("poster.psd"));
    // Compared with its own earlier value instead of a fixed one: the export must leave the flag
    // as it found it, whichever way the harness set it.
    const bool modified_before = window.session_is_modified(window.session());
    const QString target = folder.filePath(QStringLiteral("flat.png"));

    QString offered;
    DialogAnswerer answerer;
    // Answers are registered before the command is called, since its dialogs open during the call
    // and the checks below expect the export to be finished when it returns.
    answerer.expect(QStringLiteral("exportFlatImageFileDialog"), save_dialog_answer(target, &offered));
    answerer.expect(QStringLiteral("exportScaleOptionsDialog"), accept_dialog());
    window.export_flat_image();

    EXPECT_EQ(offered, folder.filePath(QStringLiteral("poster.png")));
    EXPECT_EQ(identified_size(target), QStringLiteral("8x8"));
    EXPECT_EQ(decoded_pixel(target, 3, 3), QStringLiteral("0,0,255,255"));  // the top layer covers the rest
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Exported %1").arg(target));
    // An export must not become the document's save target, so the session still has no path.
    EXPECT_TRUE(window.session().file_path.isEmpty());
    EXPECT_EQ(window.session_is_modified(window.session()), modified_before);
    EXPECT_EQ(window.document().layers().size(), 3U);
}

TEST(ExportFlatImage, ADocumentClosedUnderTheDialogIsNotWritten) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(4, false));
    const QString target = folder.filePath(QStringLiteral("gone.png"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportFlatImageFileDialog"), [&](QWidget& widget) {
        // A queued agent request closes the document while the person picks a name.
        window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed);
        // The name is still accepted normally after the close. The dialog therefore reports
        // success, and it is the export that has to notice its document has gone.
        save_dialog_answer(target)(widget);
    });
    window.export_flat_image();
    EXPECT_FALSE(QFileInfo::exists(target));
    // The file dialog is the sole expected one; no answer is given for the scale options, because
    // the export should end before reaching them.
    EXPECT_TRUE(answerer.all_answered());
}

TEST(ExportFlatImage, AWriterFailureShowsExportFailed) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(4, false));
    const QString target = folder.filePath(QStringLiteral("missing/deeper/out.png"));
    DialogAnswerer answerer;
    // The folder has to exist while the dialog checks the typed path and be gone when the writer
    // starts. So it is created first, the name is entered with Return, and the folder is removed
    // before this answer returns.
    answerer.expect(QStringLiteral("exportFlatImageFileDialog"), [&](QWidget& widget) {
        QDir(folder.path()).mkpath(QStringLiteral("missing/deeper"));
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(target);
        QTest::keyClick(name, Qt::Key_Return);
        QDir(folder.filePath(QStringLiteral("missing"))).removeRecursively();
    });
    answerer.expect(QStringLiteral("exportScaleOptionsDialog"), accept_dialog());
    QString failure;
    answerer.expect(QStringLiteral("exportFailedMessageBox"), click(QMessageBox::Ok, &failure));
    // Cleared so that the empty status bar checked at the end shows that the failed export
    // announced nothing.
    window.statusBar()->clearMessage();
    window.export_flat_image();
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
}

TEST(ExportImageSequence, VisibleLayersNumberedFromTheChosenFile) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(6, true), QStringLiteral("walk"));
    const QString chosen = folder.filePath(QStringLiteral("shot_010.png"));
    // An empty file under the chosen name makes the save dialog ask its replace question. It also
    // means the pixel check on shot_010.png can pass only if the file was really rewritten.
    QFile old(chosen);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("imageSequenceExportFileDialog"), [&](QWidget& widget) {
        save_dialog_answer(chosen)(widget);
    });
    // The save dialog's own replace question for the chosen file.
    answerer.expect_matching(
        "replace question",
        [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; },
        [](QWidget& widget) {
            // This box is recognised by its type and not by an object name. Yes is pressed where
            // the box offers it, otherwise its first button.
            auto& box = static_cast<QMessageBox&>(widget);
            (box.button(QMessageBox::Yes) != nullptr ? box.button(QMessageBox::Yes) : box.buttons().front())->click();
        });
    QString info;
    QString preview;
    answerer.expect(QStringLiteral("imageSequenceExportDialog"), [&](QWidget& widget) {
        info = child<QLabel>(widget, "imageSequenceInfoLabel")->text();
        preview = child<QLabel>(widget, "imageSequencePreviewLabel")->text();
        // The chosen name supplies the numbering: 010 gives a start of 10 and three digits, so the
        // next file is shot_011.
        EXPECT_EQ(child<QSpinBox>(widget, "imageSequenceStartSpin")->value(), 10);
        static_cast<QDialog&>(widget).accept();
    });
    answerer.expect(QStringLiteral("exportScaleOptionsDialog"), accept_dialog());
    window.export_image_sequence();

    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(info, QStringLiteral("2 images, one per visible top-level layer"));
    EXPECT_EQ(preview, QStringLiteral("shot_010.png ... shot_011.png"));
    EXPECT_EQ(files_in(folder.path()), (QStringList{"shot_010.png", "shot_011.png"}));
    // Numbering runs from the bottom layer up and the hidden Green takes no number: Red is 010 and
    // Blue is 011, not 012.
    EXPECT_EQ(decoded_pixel(folder.filePath("shot_010.png"), 1, 1), QStringLiteral("255,0,0,255"));
    EXPECT_EQ(decoded_pixel(folder.filePath("shot_011.png"), 1, 1), QStringLiteral("0,0,255,255"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Exported 2 images to %1").arg(QDir(folder.path()).absolutePath()));
}

TEST(ExportImageSequence, LayerNamesAndTheOverwriteQuestion) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(4, true), QStringLiteral("walk"));
    // One of the three names to be written is already taken, which is what leads to the overwrite
    // question.
    QFile existing(folder.filePath(QStringLiteral("Green.png")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // Both runs go through the same dialogs and choices and differ only in the answer to the
    // overwrite question. Each has its own answerer, so a dialog missing from one run cannot be
    // made up for by the other.
    const auto run = [&](QMessageBox::StandardButton answer, QString* question) {
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("imageSequenceExportFileDialog"),
                        save_dialog_answer(folder.filePath(QStringLiteral("walk_001.png"))));
        answerer.expect(QStringLiteral("imageSequenceExportDialog"), [](QWidget& widget) {
            // All layers brings the hidden Green back in, and layer names replace the numbers, so
            // the start number is disabled. The preview shows the first and last names, bottom
            // layer to top.
            child<QRadioButton>(widget, "imageSequenceAllLayersRadio")->setChecked(true);
            child<QRadioButton>(widget, "imageSequenceLayerNamesRadio")->setChecked(true);
            EXPECT_FALSE(child<QSpinBox>(widget, "imageSequenceStartSpin")->isEnabled());
            EXPECT_EQ(child<QLabel>(widget, "imageSequencePreviewLabel")->text(),
                      QStringLiteral("Red.png ... Blue.png"));
            static_cast<QDialog&>(widget).accept();
        });
        answerer.expect(QStringLiteral("exportScaleOptionsDialog"), accept_dialog());
        answerer.expect(QStringLiteral("imageSequenceOverwriteMessageBox"), click(answer, question));
        window.export_image_sequence();
        EXPECT_TRUE(answerer.all_answered());
    };
    QString question;
    // No stops the whole export: Red.png and Blue.png were free, yet they are not written either.
    run(QMessageBox::No, &question);
    EXPECT_EQ(question, QStringLiteral("1 of 3 files already exist in this folder. Overwrite them?"));
    EXPECT_EQ(files_in(folder.path()), QStringList{"Green.png"});
    // The first run left Green.png in place, so the question comes up again and Yes lets the three
    // files through.
    run(QMessageBox::Yes, nullptr);
    // The chosen walk_001.png is not among the files: with layer names it supplies just the
    // folder.
    EXPECT_EQ(files_in(folder.path()), (QStringList{"Blue.png", "Green.png", "Red.png"}));
    // The document hides Green, but its file is opaque green, so a hidden layer is exported with
    // its own pixels and not as an empty image.
    EXPECT_EQ(decoded_pixel(folder.filePath("Green.png"), 0, 0), QStringLiteral("0,255,0,255"));
}

TEST(ImportImageSequence, OnePickedFileBringsItsNumberedSiblings) {
    QTemporaryDir folder;
    // No single image is 8 x 10. The expected canvas takes its width from the 8x4 files and its
    // height from the 6x10 one, so it has to come from the largest width and the largest height
    // separately.
    const QStringList sizes{"8x4", "6x10", "8x4", "3x3", "8x4"};
    // The names differ in zero padding and in case, and walk_final has no number, so it must be
    // left out.
    const QStringList names{"walk_1.png", "walk_0007.png", "walk_0008.png", "WALK_10.PNG", "walk_final.png"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        write_fixture(folder.filePath(names[i]), {"-size", sizes[i], "xc:#0000ff"});
    }
    WindowHarness harness;
    MainWindow& window = harness.window();
    // With a document already open, the count of two sessions further down shows that the import
    // opens a new one instead of adding layers to this one.
    harness.add_blank_document();

    DialogAnswerer answerer;
    // The picked file is in the middle of the run, so siblings have to be found on both sides of
    // its number.
    answerer.expect(QStringLiteral("imageSequenceImportFileDialog"), pick_files(folder.path(), {"walk_0007.png"}));
    QStringList listed;
    QString count;
    answerer.expect(QStringLiteral("imageSequenceImportDialog"), [&](QWidget& widget) {
        count = child<QLabel>(widget, "imageSequenceCountLabel")->text();
        auto* list = child<QListWidget>(widget, "imageSequenceFileList");
        for (int row = 0; row < list->count(); ++row) {
            listed.push_back(list->item(row)->text());
        }
        static_cast<QDialog&>(widget).accept();
    });
    window.import_image_sequence();

    ASSERT_TRUE(answerer.all_answered());
    // The order follows the numeric value 1, 7, 8, 10. Sorted as text, walk_0007 would come before
    // walk_1.
    EXPECT_EQ(listed, (QStringList{"walk_1.png", "walk_0007.png", "walk_0008.png", "WALK_10.PNG"}));
    EXPECT_EQ(count, QStringLiteral("4 images will import as layers on a 8 x 10 px canvas, in this order:"));
    ASSERT_EQ(window.session_store().sessions().size(), 2U);
    const DocumentSession& imported = window.session();
    EXPECT_EQ(imported.title, QStringLiteral("Image Sequence"));
    EXPECT_TRUE(window.session_is_modified(imported));
    EXPECT_EQ(imported.document.width(), 8);
    EXPECT_EQ(imported.document.height(), 10);
    std::vector<std::string> layer_names;
    std::vector<bool> visible;
    for (const Layer& layer : imported.document.layers()) {
        layer_names.push_back(layer.name());
        visible.push_back(layer.visible());
    }
    EXPECT_EQ(layer_names, (std::vector<std::string>{"walk_1", "walk_0007", "walk_0008", "WALK_10"}));
    // The first frame alone is visible, so the new document shows one image and not a pile of
    // overlapping frames.
    EXPECT_EQ(visible, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported 4 images as layers"));
}

TEST(ImportImageSequence, ACorruptFrameOrFramesPastTheLimitsOpenNothing) {
    QTemporaryDir folder;
    write_fixture(folder.filePath("run_1.png"), {"-size", "4x4", "xc:red"});
    // The broken file is the middle frame: a good one is decoded before it, and even so no
    // document may be left open.
    QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/ui/export/truncated_frame.png"), folder.filePath("run_2.png"));
    write_fixture(folder.filePath("run_3.png"), {"-size", "4x4", "xc:red"});
    // ImageMagick's policy refuses sides over 16K, so these come from the framework's writer.
    QImage wide(20000, 1, QImage::Format_Grayscale8);
    // A new QImage starts with uninitialised pixels, so it is filled before saving.
    wide.fill(0);
    ASSERT_TRUE(wide.save(folder.filePath("big_1.png")));
    QImage tall(1, 30001, QImage::Format_Grayscale8);
    tall.fill(0);
    ASSERT_TRUE(tall.save(folder.filePath("big_2.png")));
    WindowHarness harness;
    MainWindow& window = harness.window();

    struct Case {
        QStringList picked;
        QString starts;
    };
    // The first case picks its three files outright. The second picks big_1 and relies on the
    // sibling search to bring in big_2; the refused canvas combines the width of one with the
    // height of the other, and the message names the file that took it past the limit.
    for (const Case& c : {Case{{"run_1.png", "run_2.png", "run_3.png"}, QStringLiteral("run_2.png: ")},
                          Case{{"big_1.png"}, QStringLiteral("big_2.png: The frames need a canvas of 20000 x 30001")}}) {
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("imageSequenceImportFileDialog"), pick_files(folder.path(), c.picked));
        answerer.expect(QStringLiteral("imageSequenceImportDialog"), accept_dialog());
        QString failure;
        // Written out instead of using click() because the window title is checked too.
        answerer.expect(QStringLiteral("openFailedMessageBox"), [&failure](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            failure = box.text();
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Import failed"));
            box.button(QMessageBox::Ok)->click();
        });
        window.import_image_sequence();
        EXPECT_TRUE(answerer.all_answered());
        // Only the beginning is compared, so the test does not depend on the full wording of the
        // reason after the file name.
        EXPECT_TRUE(failure.startsWith(c.starts)) << failure.toStdString();
        // No document was added beforehand, so any session here would have come from the failed
        // import.
        EXPECT_TRUE(window.session_store().sessions().empty());
    }
}

TEST(SpriteSheets, ASheetWithAnEmptyCellOpensItsOtherCellsAsFrames) {
    QTemporaryDir folder;
    const QString sheet = folder.filePath(QStringLiteral("sheet.png"));
    // The sheet holds three cells of 32 x 32 side by side: red, fully transparent and blue. The
    // two rows left over at the bottom are too few for another row of cells.
    write_fixture(sheet, {"-size", "96x34", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 31,31", "-fill",
                          "blue", "-draw", "rectangle 64,0 95,31"});
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("spriteSheetImportFileDialog"), pick_files(folder.path(), {"sheet.png"}));
    answerer.expect(QStringLiteral("spriteSheetImportDialog"), [](QWidget& widget) {
        auto* margin = child<QSpinBox>(widget, "spriteSheetMarginSpin");
        // The OK button is used so that its enabled state matters: click() does nothing on a
        // disabled button, whereas accept() would close the dialog regardless.
        auto* ok = widget.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        margin->setValue(2);  // 96 - 4 leaves two whole cells across, none down
        EXPECT_EQ(child<QLabel>(widget, "spriteSheetCountLabel")->text(), QStringLiteral("2 x 0 = 0 cells"));
        EXPECT_FALSE(ok->isEnabled());
        // Without the margin, 96 / 32 gives three cells across and 34 / 32 gives one down, with
        // two pixel rows ignored.
        margin->setValue(0);
        EXPECT_EQ(child<QLabel>(widget, "spriteSheetCountLabel")->text(), QStringLiteral("3 x 1 = 3 cells"));
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    window.import_sprite_sheet();
    ASSERT_TRUE(answerer.all_answered());
    ASSERT_TRUE(window.has_active_document());
    const Document& frames = window.document();
    EXPECT_EQ(window.session().title, QStringLiteral("Sprite Frames"));
    EXPECT_EQ(frames.width(), 32);
    // Three cells give two layers: the empty middle one is dropped, and the names count the frames
    // kept, so Frame 2 is the third cell.
    ASSERT_EQ(frames.layers().size(), 2U);
    EXPECT_EQ(frames.layers()[0].name(), "Frame 1");
    EXPECT_EQ(frames.layers()[1].name(), "Frame 2");
    EXPECT_TRUE(frames.layers()[0].visible());
    EXPECT_FALSE(frames.layers()[1].visible());
    EXPECT_EQ(frames.layers()[1].pixels().pixel(5, 5)[2], 255);  // the blue third cell
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported 2 frames from %1").arg(sheet));
}

TEST(SpriteSheets, OnePixelCellsOfALargeSheetAreRefusedWithTheReason) {
    QTemporaryDir folder;
    write_fixture(folder.filePath("dots.png"), {"-size", "300x300", "xc:red"});
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("spriteSheetImportFileDialog"), pick_files(folder.path(), {"dots.png"}));
    answerer.expect(QStringLiteral("spriteSheetImportDialog"), [](QWidget& widget) {
        // Cells of one pixel turn the 300 x 300 sheet into 90,000 cells. The dialog is accepted
        // with these values, and the refusal arrives afterwards in a message that quotes the limit
        // of 20,000.
        child<QSpinBox>(widget, "spriteSheetCellWidthSpin")->setValue(1);
        child<QSpinBox>(widget, "spriteSheetCellHeightSpin")->setValue(1);
        static_cast<QDialog&>(widget).accept();
    });
    QString failure;
    answerer.expect(QStringLiteral("openFailedMessageBox"), click(QMessageBox::Ok, &failure));
    window.import_sprite_sheet();
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_TRUE(failure.contains(QStringLiteral("20,000"))) << failure.toStdString();
    EXPECT_FALSE(window.has_active_document());
}

TEST(SpriteSheets, ExportPlacesTheVisibleLayersOnTheGrid) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(10, 10, PixelFormat::rgba8());
    // Five different colours let a single pixel tell which frame landed in a cell.
    const std::vector<std::array<std::uint8_t, 3>> colours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                                                          {0, 255, 255}};
    for (const auto& c : colours) {
        document.add_pixel_layer("frame", solid(10, 10, c[0], c[1], c[2]));
    }
    harness.add_document(std::move(document), QStringLiteral("hero"));
    const QString target = folder.filePath(QStringLiteral("hero-sheet.png"));
    QString offered;
    DialogAnswerer answerer;
    // Here the layout dialog comes first and the file dialog after it; in the image sequence
    // export the file is chosen first.
    answerer.expect(QStringLiteral("spriteSheetExportDialog"), [](QWidget& widget) {
        auto* columns = child<QSpinBox>(widget, "spriteSheetColumnsSpin");
        EXPECT_EQ(columns->value(), 3);
        child<QSpinBox>(widget, "spriteSheetPaddingSpin")->setValue(1);
        // With transparency off, the gaps and unused cells are filled with white.
        child<QCheckBox>(widget, "spriteSheetTransparentCheck")->setChecked(false);
        static_cast<QDialog&>(widget).accept();
    });
    answerer.expect(QStringLiteral("spriteSheetExportFileDialog"), save_dialog_answer(target, &offered));
    answerer.expect(QStringLiteral("exportScaleOptionsDialog"), accept_dialog());
    window.export_sprite_sheet();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("hero-sheet.png"));
    // The padding also surrounds the grid, so there is one more gap than there are cells: 3 * 10 +
    // 4 * 1 = 34 across and 2 * 10 + 3 * 1 = 23 down.
    EXPECT_EQ(identified_size(target), QStringLiteral("34x23"));
    // The second row starts at y = 1 + 10 + 1 = 12 and its first cell at x = 1, so this is the
    // corner pixel of the fourth frame, yellow.
    EXPECT_EQ(decoded_pixel(target, 1, 12), QStringLiteral("255,255,0,255"));
    EXPECT_EQ(decoded_pixel(target, 30, 15), QStringLiteral("255,255,255,255"));  // empty cell, white background
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Exported sprite sheet %1").arg(target));
    EXPECT_EQ(window.document().layers().size(), 5U);
}

// Fills the folder dialog and accepts it.
DialogAnswerer::Answer fill_folder_dialog(const QString& folder, const QString& prefix, int digits,
                                          const QString& extension, bool overwrite) {
    // Captured by value because the arguments are gone by the time the dialog opens.
    return [=](QWidget& widget) {
        child<QLineEdit>(widget, "exportDocumentsFolderEdit")->setText(folder);
        child<QLineEdit>(widget, "exportDocumentsPrefixEdit")->setText(prefix);
        child<QSpinBox>(widget, "exportDocumentsStartSpin")->setValue(1);
        child<QSpinBox>(widget, "exportDocumentsPaddingSpin")->setValue(digits);
        auto* format = child<QComboBox>(widget, "exportDocumentsFormatCombo");
        // The format is found by the extension stored as the entry's data, so the test does not
        // depend on the visible text or the order of the entries.
        format->setCurrentIndex(format->findData(extension));
        // Entry 0 adds files under free numbers, entry 1 overwrites the ones that exist.
        child<QComboBox>(widget, "exportDocumentsExistingCombo")->setCurrentIndex(overwrite ? 1 : 0);
        static_cast<QDialog&>(widget).accept();
    };
}

TEST(ExportDocumentsToFolder, AddTakesTheNextFreeNumbers) {
    QTemporaryDir folder;
    // An empty file holds number 01, so the two documents should get 02 and 03. Its size of zero
    // later shows whether it was touched.
    QFile taken(folder.filePath(QStringLiteral("page_01.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(4, false), QStringLiteral("one"));
    Document second(6, 3, PixelFormat::rgba8());
    second.add_pixel_layer("green", solid(6, 3, 0, 255, 0));
    harness.add_document(std::move(second), QStringLiteral("two"));

    DialogAnswerer answerer;
    // The folder is entered with two trailing spaces. The files and the status message must use
    // the path without them.
    answerer.expect(QStringLiteral("exportDocumentsFolderDialog"),
                    fill_folder_dialog(folder.path() + QStringLiteral("  "), QStringLiteral("page_"), 2,
                                       QStringLiteral("png"), false));
    window.export_documents_to_folder();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(files_in(folder.path()), (QStringList{"page_01.png", "page_02.png", "page_03.png"}));
    EXPECT_EQ(QFileInfo(folder.filePath("page_01.png")).size(), 0);  // never replaced
    EXPECT_EQ(identified_size(folder.filePath("page_02.png")), QStringLiteral("4x4"));
    // The last pixel of the 6 x 3 document lies outside the 4 x 4 one, so this also shows that the
    // second document went into the second file.
    EXPECT_EQ(decoded_pixel(folder.filePath("page_03.png"), 5, 2), QStringLiteral("0,255,0,255"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Exported 2 images to %1").arg(QDir::toNativeSeparators(folder.path())));
    // The dialog's prefix is stored in the settings once the export has run.
    EXPECT_EQ(harness.setting(QStringLiteral("exportDocumentsFolder/prefix")).toString(), QStringLiteral("page_"));
}

// The Aseprite choice writes each document as a one-frame sprite, which ase-parser reads.
TEST(ExportDocumentsToFolder, AsepriteWritesOneSpritePerDocument) {
    // The two documents differ in size and in layer count, so a file written from the wrong one
    // would show up in its report.
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(4, false), QStringLiteral("one"));
    Document second(6, 3, PixelFormat::rgba8());
    second.add_pixel_layer("green", solid(6, 3, 0, 255, 0));
    harness.add_document(std::move(second), QStringLiteral("two"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportDocumentsFolderDialog"),
                    fill_folder_dialog(folder.path(), QStringLiteral("sprite_"), 1, QStringLiteral("aseprite"), false));
    window.export_documents_to_folder();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(files_in(folder.path()), (QStringList{"sprite_1.aseprite", "sprite_2.aseprite"}));
    const std::vector<std::string> one =
        aseprite::test::ase_parser_report(folder.filePath(QStringLiteral("sprite_1.aseprite")).toStdString());
    // The layers stay separate in the sprite: three in the document, three in the file, unlike a
    // flattened PNG.
    EXPECT_EQ(aseprite::test::lines_of_kind(one, "layer").size(), 3u);
    const std::vector<std::string> two =
        aseprite::test::ase_parser_report(folder.filePath(QStringLiteral("sprite_2.aseprite")).toStdString());
    // Exactly one header line is required before the next check indexes into the list.
    ASSERT_EQ(aseprite::test::lines_of_kind(two, "header").size(), 1u);
    EXPECT_NE(aseprite::test::lines_of_kind(two, "header")[0].find(" 1 6 3 32 "), std::string::npos);
    EXPECT_EQ(aseprite::test::lines_of_kind(two, "layer"), std::vector<std::string>{"layer 1 1 0 0 0 0 255 green"});
    ASSERT_EQ(aseprite::test::lines_of_kind(two, "cel").size(), 1u);
    // The sprite has one cel, 6 by 3 in size, whose first pixel 00ff00ff is opaque green with two
    // hex digits for each of red, green, blue and alpha. Just the beginning is compared because
    // the other pixels follow.
    EXPECT_TRUE(aseprite::test::lines_of_kind(two, "cel")[0].starts_with("cel 0 0 0 255 2 6 3 00ff00ff"));
}

TEST(ExportDocumentsToFolder, OverwriteAsksOnceNamingTheFirstTakenFile) {
    QTemporaryDir folder;
    // The export would write doc_001 and doc_002, and the second of them is taken. The question
    // must therefore look at the whole list of names and not just the first.
    QFile taken(folder.filePath(QStringLiteral("doc_002.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(three_layers(4, false), QStringLiteral("one"));
    harness.add_document(three_layers(4, false), QStringLiteral("two"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportDocumentsFolderDialog"),
                    fill_folder_dialog(folder.path(), QStringLiteral("doc_"), 3, QStringLiteral("png"), true));
    QString question;
    answerer.expect(QStringLiteral("exportDocumentsOverwriteMessageBox"), click(QMessageBox::No, &question));
    window.export_documents_to_folder();
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(question, QStringLiteral("doc_002.png already exists. Overwrite existing files?"));
    // After No, the free doc_001.png is not written either: the question comes before any writing
    // starts.
    EXPECT_EQ(files_in(folder.path()), QStringList{"doc_002.png"});
    EXPECT_EQ(QFileInfo(folder.filePath("doc_002.png")).size(), 0);
}

TEST(ExportDocumentsToFolder, CancelKeepsTheFilesWrittenAndSaysHowMany) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    for (int i = 0; i < 5; ++i) {
        harness.add_document(three_layers(4, false), QStringLiteral("doc %1").arg(i));
    }
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportDocumentsFolderDialog"),
                    fill_folder_dialog(folder.path(), QStringLiteral("p"), 1, QStringLiteral("png"), false));
    // The progress dialog stays open while the images are written, so it is matched by its label
    // as well as its name. The answer then falls at a known point, when the third image is
    // announced.
    answerer.expect_matching(
        "progress at the third image",
        [](QWidget& widget) {
            auto* progress = qobject_cast<QProgressDialog*>(&widget);
            return progress != nullptr && widget.objectName() == QLatin1String("exportDocumentsProgressDialog") &&
                   progress->labelText() == QLatin1String("Writing image 3 of 5...");
        },
        [](QWidget& widget) { static_cast<QProgressDialog&>(widget).cancel(); });
    window.export_documents_to_folder();
    ASSERT_TRUE(answerer.all_answered());
    const QStringList written = files_in(folder.path());
    const QString message = window.statusBar()->currentMessage();
    // The number in the message is compared with the files really found in the folder, not with a
    // constant.
    EXPECT_EQ(message, QStringLiteral("Export cancelled after %1 of 5 images").arg(written.size()));
    // Cancel pressed while the third image is announced: two were written.
    EXPECT_EQ(written, (QStringList{"p1.png", "p2.png"}));
}

TEST(ExportArtboardsToFiles, EachArtboardUnderItsNameAndATakenNameGetsANumber) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(40, 20, PixelFormat::rgba8());
    // An artboard here is a group layer with bounds of its own. The fill inside it covers the
    // whole 40 x 20 document, so the size of an exported file has to come from the bounds and not
    // from the layer's pixels.
    const auto add_artboard = [&document](const std::string& name, Rect bounds, std::uint8_t red) {
        Layer board(document.allocate_layer_id(), name, LayerKind::group);
        LayerArtboard artboard;
        artboard.bounds = bounds;
        board.set_artboard(artboard);
        board.add_child(Layer(document.allocate_layer_id(), "fill", solid(40, 20, red, 0, 0)));
        // The board is moved into the document last, once its artboard data and its child are in
        // place.
        document.add_layer(std::move(board));
    };
    // Left is added first and so lies at the bottom of the stack, which is why the dialog lists
    // Right before it.
    add_artboard("Left", Rect{0, 0, 20, 20}, 100);
    add_artboard("Right", Rect{20, 5, 20, 10}, 200);
    harness.add_document(std::move(document), QStringLiteral("board.psd"));
    // The name that Right would get is occupied. The new file becomes "board - Right 2.png" and
    // the existing one stays.
    QFile taken(folder.filePath(QStringLiteral("board - Right.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportArtboardsDialog"), [&](QWidget& widget) {
        // The prefix comes from the document's title without its extension: board.psd gives "board
        // - ".
        EXPECT_EQ(child<QLineEdit>(widget, "exportDocumentsPrefixEdit")->text(), QStringLiteral("board - "));
        auto* list = child<QListWidget>(widget, "exportDocumentsDocumentsList");
        // The count is asserted before the first item is read, since item() returns null for a row
        // that does not exist.
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Right"));  // top of the stack first
        child<QLineEdit>(widget, "exportDocumentsFolderEdit")->setText(folder.path());
        auto* format = child<QComboBox>(widget, "exportDocumentsFormatCombo");
        format->setCurrentIndex(format->findData(QStringLiteral("png")));
        static_cast<QDialog&>(widget).accept();
    });
    window.export_artboards_to_files();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(files_in(folder.path()), (QStringList{"board - Left.png", "board - Right 2.png", "board - Right.png"}));
    // Right is cut to its own bounds of 20 x 10, although the fill inside it is 40 x 20.
    EXPECT_EQ(identified_size(folder.filePath("board - Right 2.png")), QStringLiteral("20x10"));
    EXPECT_EQ(decoded_pixel(folder.filePath("board - Left.png"), 10, 10), QStringLiteral("100,0,0,255"));

    // Cleared so that the next message has to come from the second call. The blank document added
    // below becomes the active one, and without artboards the command ends with a message and no
    // dialog.
    window.statusBar()->clearMessage();
    harness.add_blank_document();
    window.export_artboards_to_files();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("This document has no artboards"));
}

TEST(ExportCommands, NoDocumentAndNothingToExport) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // With no document open the command answers in the status bar, so no dialog needs an answer
    // yet.
    window.export_image_sequence();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("No document"));

    Document hidden = three_layers(4, false);
    // Layers exist but none is visible, which both commands below treat as having nothing to
    // export.
    for (Layer& layer : hidden.layers()) {
        layer.set_visible(false);
    }
    harness.add_document(std::move(hidden));
    DialogAnswerer answerer;
    // Each command shows its own message box in place of its options dialog.
    answerer.expect(QStringLiteral("spriteSheetNoLayersMessageBox"), click(QMessageBox::Ok));
    answerer.expect(QStringLiteral("animatedGifNoLayersMessageBox"), click(QMessageBox::Ok));
    window.export_sprite_sheet();
    window.export_animated_gif();
    EXPECT_TRUE(answerer.all_answered());
}

TEST(ExportCommands, AnUnattendedWindowAsksNothingAndWritesNothing) {
    QTemporaryDir folder;
    WindowHarness harness(
        [&folder](QSettings& settings) { settings.setValue(QStringLiteral("lastSaveDirectory"), folder.path()); });
    MainWindow& window = harness.window();
    harness.add_document(three_layers(4, false));
    // No answerer exists in this test: a dialog opened by one of these commands would have nobody
    // to close it.
    window.set_unattended_automation(true);
    window.export_flat_image();
    window.export_image_sequence();
    window.export_sprite_sheet();
    window.export_documents_to_folder();
    window.import_image_sequence();
    EXPECT_TRUE(files_in(folder.path()).isEmpty());
    // One session, the document added above: the unattended import opened nothing.
    EXPECT_EQ(window.session_store().sessions().size(), 1U);
}



TEST(Scanner, TheFakeScannerFileOpensAsAModifiedScannedImageAndStays) {
    QTemporaryDir folder;
    const QString scan = folder.filePath(QStringLiteral("scan.png"));
    write_fixture(scan, {"-size", "12x9", "xc:#336699", "-units", "PixelsPerInch", "-density", "150"});
    // The bytes are held in a variable of their own because constData() points into them and must
    // stay valid for the call below.
    const QByteArray scan_path = scan.toLocal8Bit();
    // Set before the window is created and the scan requested, so the variable is in place for
    // both.
    const test::ScopedEnv fake("VELMOR_FAKE_SCANNER_FILE", scan_path.constData());
    WindowHarness harness;
    MainWindow& window = harness.window();
    window.import_from_scanner();
    ASSERT_TRUE(window.has_active_document());
    const DocumentSession& scanned = window.session();
    EXPECT_EQ(scanned.title, QStringLiteral("Scanned Image"));
    // Without a path, a later save cannot silently go to the scan file, and the modified flag
    // marks the image as not yet saved.
    EXPECT_TRUE(scanned.file_path.isEmpty());
    EXPECT_TRUE(window.session_is_modified(scanned));
    EXPECT_EQ(scanned.document.width(), 12);
    // PNG stores pixels per metre: 150 ppi reads back as 149.987.
    EXPECT_NEAR(scanned.document.print_settings().horizontal_resolution, 150.0, 0.05);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported image from scanner"));
    EXPECT_TRUE(QFileInfo::exists(scan));  // the named file belongs to whoever named it
}

TEST(Scanner, ReportedResolutionsWithinTenTo4800ReplaceTheFilesAndTheScanIsDeleted) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    struct Case {
        double reported_x;
        double reported_y;
        double expected_x;
        double expected_y;
    };
    // Each axis is judged on its own. 5000 is above 4800 and 9 is below 10, so both fall back to
    // the file's 150. In the last case x falls back while y keeps 4800, because the upper limit
    // itself is accepted.
    for (const Case& c : {Case{600, 600, 600, 600}, Case{5000, 9, 150, 150}, Case{0, 4800, 150, 4800}}) {
        const QString scan = folder.filePath(QStringLiteral("sheet.png"));
        // Written anew in each round, because the import before it deleted the file.
        write_fixture(scan, {"-size", "4x4", "xc:white", "-units", "PixelsPerInch", "-density", "150"});
        ScannerAcquireResult result;
        result.status = ScannerAcquireStatus::acquired;
        result.path = scan;
        result.resolution_x = c.reported_x;
        result.resolution_y = c.reported_y;
        // The scan is handed over as a finished result, so no scanner is involved. With true
        // passed here, the file is expected to be gone afterwards.
        window.finish_scanner_import(result, true);
        ASSERT_TRUE(window.has_active_document());
        EXPECT_NEAR(window.document().print_settings().horizontal_resolution, c.expected_x, 0.05);
        EXPECT_NEAR(window.document().print_settings().vertical_resolution, c.expected_y, 0.05);
        EXPECT_FALSE(QFileInfo::exists(scan));
    }
    // A cancelled scan opens nothing and still removes the file it names.
    const QString left = folder.filePath(QStringLiteral("left.png"));
    write_fixture(left, {"-size", "2x2", "xc:white"});
    ScannerAcquireResult cancelled;
    cancelled.status = ScannerAcquireStatus::cancelled;
    cancelled.path = left;
    // The documents from the rounds above are still open, so the count is compared with its value
    // before the call and not with zero.
    const auto open_before = window.session_store().sessions().size();
    window.finish_scanner_import(cancelled, true);
    EXPECT_EQ(window.session_store().sessions().size(), open_before);
    EXPECT_FALSE(QFileInfo::exists(left));
}

}  // namespace
}  // namespace velmor::ui
