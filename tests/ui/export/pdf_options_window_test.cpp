// The PDF options dialog on the real window: Save As .pdf and File > Export's
// multi-page PDF ask every choice in it, the files hold what was chosen
// (poppler and qpdf read them, the layered one reopens through File > Open),
// no password is ever remembered, and the notes window after an editable
// save can be turned off.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "core/model/layer.h"
#include "support/file_dialog_answers.h"
#include "support/text_layer_fixture.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::save_dialog_answer;
using test::tool_output;
using test::WindowHarness;

template <typename T>
T* child(QWidget& widget, const char* name) {
    // The search needs both the object name and the type to match. A miss is recorded with EXPECT
    // because ASSERT cannot be used in a function that returns a value, so null still reaches the
    // caller.
    T* found = widget.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

[[nodiscard]] PixelBuffer solid(int width, int height, std::uint8_t value) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // Red and green always add up to 255 and alpha is full: a value of 200 gives the pixel
            // (200, 55, 40, 255).
            p[0] = value;
            p[1] = static_cast<std::uint8_t>(255 - value);
            p[2] = 40;
            p[3] = 255;
        }
    }
    return pixels;
}

// A background and two top-level groups, the second hidden.
[[nodiscard]] Document grouped(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Back", solid(width, height, 200));
    for (const char* name : {"First", "Second"}) {
        // Ids for the group and its child both come from the document, which keeps them distinct
        // within it.
        Layer group(document.allocate_layer_id(), name, LayerKind::group);
        Layer inner(document.allocate_layer_id(), std::string(name) + " art", solid(width / 2, height / 2, 90));
        // The child goes in and the visibility is set while the group is still a local object,
        // since add_layer below takes it by move.
        group.children().push_back(std::move(inner));
        // The name is wrapped in a string because comparing two char pointers would compare
        // addresses, not text.
        group.set_visible(std::string(name) == "First");
        document.add_layer(std::move(group));
    }
    return document;
}

// The label shows either the page count or the reason why the dialog cannot be accepted yet, so
// the tests read both states through it.
[[nodiscard]] QString summary_of(QWidget& dialog) {
    return child<QLabel>(dialog, "multiPagePdfSummaryLabel")->text();
}

[[nodiscard]] QString pdfinfo(const QString& path, const QStringList& extra = {}) {
    // Options go before the path on the command line.
    return tool_output(QStringLiteral("/usr/bin/pdfinfo"), extra + QStringList{path});
}

// Top to bottom, groups in brackets.
[[nodiscard]] std::string tree_of(const std::vector<Layer>& layers) {
    std::string text;
    // Layers are stored from the bottom up, so the walk runs backwards. A visible or hidden group
    // gives the same text, for example "First[First art;];", which makes the result a comparison
    // of names, nesting and order alone.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        text += it->name();
        if (it->kind() == LayerKind::group) {
            text += "[" + tree_of(it->children()) + "]";
        }
        text += ";";
    }
    return text;
}

TEST(PdfOptionsWindow, SaveAsAsksEveryChoiceAndWritesWhatWasChosen) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(grouped(40, 30), QStringLiteral("poster.psd"));
    // Taken before the first save, so that the reopened file is compared with the document as it
    // was built.
    const std::string expected_tree = tree_of(window.document().layers());
    const QString protected_path = folder.filePath(QStringLiteral("protected.pdf"));
    // An unusual text, so that finding it in the settings later could not be a coincidence.
    const QString secret = QStringLiteral("pw-never-stored");

    DialogAnswerer answerer;
    // The answers are registered before save_document_as is called, because the dialogs appear and
    // are answered inside that call. The handlers capture locals by reference, which is fine as
    // long as those outlive the save.
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(protected_path));
    answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("PDF Options"));
        auto* accept = child<QPushButton>(dialog, "multiPagePdfExportButton");
        // The same dialog serves saving and exporting, and the title and this button's text depend
        // on which one opened it.
        EXPECT_EQ(accept->text(), QStringLiteral("Save"));
        // The single-document form offers no list of documents.
        EXPECT_FALSE(child<QRadioButton>(dialog, "multiPagePdfDocumentsRadio")->isVisibleTo(&dialog));
        // grouped() makes plain groups without artboards, so this source has nothing to offer.
        EXPECT_FALSE(child<QRadioButton>(dialog, "multiPagePdfArtboardsRadio")->isEnabled());
        auto* groups = child<QRadioButton>(dialog, "multiPagePdfGroupsRadio");
        ASSERT_TRUE(groups->isEnabled());
        groups->click();
        auto* hidden = child<QCheckBox>(dialog, "multiPagePdfHiddenGroupsCheck");
        // Of the two groups only "First" is visible: leaving hidden ones out gives one page,
        // taking them in gives two.
        hidden->setChecked(false);
        EXPECT_EQ(summary_of(dialog), QStringLiteral("1 page(s) will be written."));
        hidden->setChecked(true);
        EXPECT_EQ(summary_of(dialog), QStringLiteral("2 page(s) will be written."));
        // Layers for reopening need one page of the whole canvas.
        auto* reopen = child<QCheckBox>(dialog, "multiPagePdfReopenLayersCheck");
        EXPECT_FALSE(reopen->isEnabled());
        EXPECT_EQ(child<QLabel>(dialog, "multiPagePdfReopenLayersNote")->text(),
                  QStringLiteral("Available for one page of the whole canvas."));
        child<QRadioButton>(dialog, "multiPagePdfCanvasRadio")->click();
        // setChecked would change even a disabled box, so this check has to come first to show
        // that a user could tick it.
        ASSERT_TRUE(reopen->isEnabled());
        reopen->setChecked(true);

        // A named preset locks the three image combos to its values.
        auto* preset = child<QComboBox>(dialog, "multiPagePdfPresetCombo");
        auto* compression = child<QComboBox>(dialog, "multiPagePdfCompressionCombo");
        auto* quality = child<QComboBox>(dialog, "multiPagePdfImageQualityCombo");
        auto* downsample = child<QComboBox>(dialog, "multiPagePdfDownsampleCombo");
        // Entries are chosen by their data and not by their text or position, so wording and order
        // in the list can change without touching the test.
        preset->setCurrentIndex(preset->findData(QStringLiteral("smallest")));
        EXPECT_FALSE(compression->isEnabled());
        EXPECT_FALSE(quality->isEnabled());
        EXPECT_FALSE(downsample->isEnabled());
        EXPECT_EQ(compression->currentData().toString(), QStringLiteral("jpeg"));
        EXPECT_EQ(quality->currentData().toString(), QStringLiteral("medium"));
        EXPECT_EQ(downsample->currentData().toInt(), 150);
        // Going back to custom unlocks the combos but keeps the preset's values as a starting
        // point, which is why the 150 is still there.
        preset->setCurrentIndex(preset->findData(QStringLiteral("custom")));
        EXPECT_TRUE(compression->isEnabled());
        EXPECT_EQ(downsample->currentData().toInt(), 150);
        // Zip compression is lossless, so a JPEG quality has no effect and its combo is locked.
        // Downsampling changes the number of pixels and stays available.
        compression->setCurrentIndex(compression->findData(QStringLiteral("zip")));
        EXPECT_FALSE(quality->isEnabled());
        EXPECT_TRUE(downsample->isEnabled());
        downsample->setCurrentIndex(downsample->findData(0));

        // The password pair.
        auto* password_check = child<QCheckBox>(dialog, "multiPagePdfPasswordCheck");
        EXPECT_FALSE(password_check->isChecked());
        // isVisibleTo asks whether the widget would show once the dialog does, so the answer does
        // not depend on the dialog being on screen.
        EXPECT_FALSE(child<QWidget>(dialog, "multiPagePdfPasswordFields")->isVisibleTo(&dialog));
        // Ticking the box alone is not enough: the dialog cannot be accepted until both fields are
        // filled in and agree.
        password_check->setChecked(true);
        EXPECT_TRUE(child<QWidget>(dialog, "multiPagePdfPasswordFields")->isVisibleTo(&dialog));
        EXPECT_EQ(summary_of(dialog), QStringLiteral("Enter the password to open the PDF with."));
        EXPECT_FALSE(accept->isEnabled());
        auto* password = child<QLineEdit>(dialog, "multiPagePdfPasswordEdit");
        auto* confirm = child<QLineEdit>(dialog, "multiPagePdfPasswordConfirmEdit");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // Typed as key events, the way a user would enter it, with the summary expected to follow.
        // With the second field still empty the pair already counts as different.
        QTest::keyClicks(password, secret);
        EXPECT_EQ(summary_of(dialog), QStringLiteral("The two passwords are not the same."));
        EXPECT_FALSE(accept->isEnabled());
        QTest::keyClicks(confirm, secret);
        // Once the passwords match, the label returns to the page count, one page for the whole
        // canvas.
        EXPECT_EQ(summary_of(dialog), QStringLiteral("1 page(s) will be written."));
        ASSERT_TRUE(accept->isEnabled());
        // Comes last, since accepting ends the dialog and lets the save go on with the choices
        // made above.
        accept->click();
    });
    // Both handlers run inside this call. all_answered afterwards shows that neither dialog was
    // skipped.
    ASSERT_TRUE(window.save_document_as());
    EXPECT_TRUE(answerer.all_answered());

    // Protected: poppler needs the password, qpdf finds the file sound with it.
    QProcess locked;
    locked.start(QStringLiteral("/usr/bin/pdfinfo"), {protected_path});
    ASSERT_TRUE(locked.waitForFinished());
    // Opening without the password has to fail, and the exit code of pdfinfo is how it says so.
    EXPECT_NE(locked.exitCode(), 0);
    // The option -upw hands over the user password, the one needed to open the file.
    const QString info = pdfinfo(protected_path, {QStringLiteral("-upw"), secret});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Encrypted:       yes"))) << info.toStdString();
    const QString check = tool_output(QStringLiteral("/usr/bin/qpdf"),
                                      {QStringLiteral("--password=") + secret, QStringLiteral("--check"), protected_path});
    EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();

    // Every choice but the password is remembered.
    EXPECT_EQ(harness.setting(QStringLiteral("exportOptions/multiPagePdfSource")).toString(), QStringLiteral("canvas"));
    EXPECT_TRUE(harness.setting(QStringLiteral("saveOptions/pdfKeepLayersForReopening")).toBool());
    QSettings settings = app_settings();
    // Goes through every key and not just those of the PDF dialog, so a password stored under an
    // unexpected name would be found as well.
    for (const QString& key : settings.allKeys()) {
        EXPECT_FALSE(settings.value(key).toString().contains(secret)) << key.toStdString();
    }
    // The raw file is searched too, because toString gives an empty text for some kinds of value,
    // such as a list of several strings. If there is no file to open, the loop above is the only
    // check.
    QFile stored(settings.fileName());
    if (stored.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(stored.readAll().contains(secret.toUtf8()));
    }

    // Without a password the layers come back through File > Open.
    const QString layered = folder.filePath(QStringLiteral("layered.pdf"));
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(layered));
    answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [&](QWidget& dialog) {
        // Remembered, apart from the password.
        EXPECT_TRUE(child<QRadioButton>(dialog, "multiPagePdfCanvasRadio")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(dialog, "multiPagePdfReopenLayersCheck")->isChecked());
        // Since the password does not come back, this second file is written without protection,
        // and the calls below can read it with no password.
        EXPECT_FALSE(child<QCheckBox>(dialog, "multiPagePdfPasswordCheck")->isChecked());
        EXPECT_EQ(child<QComboBox>(dialog, "multiPagePdfPresetCombo")->currentData().toString(),
                  QStringLiteral("custom"));
        // Zip was picked by hand after the preset, so finding it here shows that the custom values
        // were remembered and not those of "smallest".
        EXPECT_EQ(child<QComboBox>(dialog, "multiPagePdfCompressionCombo")->currentData().toString(),
                  QStringLiteral("zip"));
        child<QPushButton>(dialog, "multiPagePdfExportButton")->click();
    });
    ASSERT_TRUE(window.save_document_as());
    EXPECT_TRUE(pdfinfo(layered).contains(QStringLiteral("Pages:           1")));
    window.open_document_path(layered, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    // The document may arrive after the open call has returned, so the test waits up to ten
    // seconds for a second session beside the original one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.session_store().ids().size() == 2; }, 10000));
    // The groups and their children are back with their names and order, so the file was not
    // opened as one flat picture.
    EXPECT_EQ(tree_of(window.session().document.layers()), expected_tree);
    // The canvas is measured in pixels again, 40 wide as in the original, and not in the points of
    // the PDF page.
    EXPECT_EQ(window.session().document.width(), 40);
}

TEST(PdfOptionsWindow, MultiPagePdfWritesOpenDocumentsInTheChosenOrder) {
    QTemporaryDir folder;
    // Seeds the remembered source, so the dialog opens on the list of documents without a click.
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("exportOptions/multiPagePdfSource"), QStringLiteral("documents"));
    });
    MainWindow& window = harness.window();
    // Widths tell the pages apart: 300 pixels per inch make 10 px 2.4 pt.
    harness.add_document(grouped(10, 10), QStringLiteral("Page 10"));
    harness.add_document(grouped(20, 10), QStringLiteral("page 2"));
    harness.add_document(grouped(30, 10), QStringLiteral("Page 1"));
    // Given without an extension on purpose: the export has to add .pdf, as the name expected
    // further down shows.
    const QString target = folder.filePath(QStringLiteral("pages"));

    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportMultiPagePdfFileDialog"), save_dialog_answer(target));
    answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Multi-Page PDF"));
        ASSERT_TRUE(child<QRadioButton>(dialog, "multiPagePdfDocumentsRadio")->isChecked());
        auto* list = child<QListWidget>(dialog, "multiPagePdfDocumentsList");
        // Must hold before the rows are read, because item() returns null for a row that does not
        // exist.
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(summary_of(dialog), QStringLiteral("3 page(s) will be written."));
        // All documents are selected at the start, so there is nothing left for this button to do.
        EXPECT_FALSE(child<QPushButton>(dialog, "multiPagePdfSelectAllButton")->isEnabled());
        // The sort reads numbers by value and ignores case. Plain text order would put "Page 10"
        // before "page 2".
        child<QPushButton>(dialog, "multiPagePdfAutoSortButton")->click();
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Page 1"));
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("page 2"));
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("Page 10"));
        // An empty selection would mean a PDF without pages, so the button is disabled and the
        // summary says what is missing.
        list->clearSelection();
        EXPECT_EQ(summary_of(dialog), QStringLiteral("Select at least one document."));
        EXPECT_FALSE(child<QPushButton>(dialog, "multiPagePdfExportButton")->isEnabled());
        // Moves just the last row: "Page 10" rises above "page 2", which leaves the order 1, 10,
        // 2. That order matches neither the sorted list nor the order in which the documents were
        // added, so the pages can prove it was used.
        list->item(2)->setSelected(true);
        child<QPushButton>(dialog, "multiPagePdfMoveUpButton")->click();
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Page 10"));
        // Needed because only the moved row is selected now, and without it the export would hold
        // a single page.
        child<QPushButton>(dialog, "multiPagePdfSelectAllButton")->click();
        EXPECT_EQ(summary_of(dialog), QStringLiteral("3 page(s) will be written."));
        // Several pages keep no layers for reopening.
        EXPECT_FALSE(child<QCheckBox>(dialog, "multiPagePdfReopenLayersCheck")->isEnabled());
        child<QCheckBox>(dialog, "multiPagePdfEditableCheck")->setChecked(false);
        child<QPushButton>(dialog, "multiPagePdfExportButton")->click();
    });
    window.export_multipage_pdf();
    EXPECT_TRUE(answerer.all_answered());
    const QString written = target + QStringLiteral(".pdf");
    // Without a page range pdfinfo prints one page size only. With -f and -l it prints a line for
    // each page.
    const QString info = pdfinfo(written, {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("3")});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           3"))) << info.toStdString();
    // The sizes follow the list order 1, 10, 2, with widths of 30, 10 and 20 pixels. At 300 pixels
    // per inch, 30 pixels are 30 x 72 / 300 = 7.2 points.
    EXPECT_TRUE(info.contains(QStringLiteral("Page    1 size:  7.2 x 2.4 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Page    2 size:  2.4 x 2.4 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Page    3 size:  4.8 x 2.4 pts"))) << info.toStdString();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Exported 3 page(s) to %1").arg(written));
    EXPECT_EQ(harness.setting(QStringLiteral("exportOptions/multiPagePdfSource")).toString(),
              QStringLiteral("documents"));

    // Cancel in the progress dialog leaves nothing behind.
    const QString cancelled = folder.filePath(QStringLiteral("cancelled.pdf"));
    answerer.expect(QStringLiteral("exportMultiPagePdfFileDialog"), save_dialog_answer(cancelled));
    answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [&](QWidget& dialog) {
        // Accepted as it opens, with the choices remembered from the export above.
        child<QPushButton>(dialog, "multiPagePdfExportButton")->click();
    });
    answerer.expect(QStringLiteral("multiPagePdfProgressDialog"), [](QWidget& widget) {
        // Calls the slot by its name, which works through the QWidget reference without a cast to
        // the dialog's own type.
        QMetaObject::invokeMethod(&widget, "cancel");
    });
    window.export_multipage_pdf();
    // The target must not exist, not even as a partly written file, and the status bar reports the
    // cancellation instead of a page count.
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Export cancelled"));
}

TEST(PdfOptionsWindow, MultiPagePdfPagesFromArtboardsAndGroups) {
    QTemporaryDir folder;
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("exportOptions/multiPagePdfSource"), QStringLiteral("documents"));
    });
    MainWindow& window = harness.window();
    Document boards(100, 50, PixelFormat::rgba8());
    // Two boards, each 40 wide, start at 0 and 60 on a canvas of 100, so the strip from 40 to 60
    // belongs to neither.
    for (const int x : {0, 60}) {
        Layer board(boards.allocate_layer_id(), x == 0 ? "Left" : "Right", LayerKind::group);
        LayerArtboard artboard;
        artboard.bounds = Rect{x, 0, 40, 50};
        // An artboard is an ordinary group with bounds attached. Without this call the dialog
        // would see two plain groups.
        board.set_artboard(artboard);
        // The fill covers the whole canvas and so reaches beyond the bounds of its board.
        board.add_child(Layer(boards.allocate_layer_id(), "fill", solid(100, 50, 120)));
        boards.add_layer(std::move(board));
    }
    harness.add_document(std::move(boards), QStringLiteral("boards"));
    const QString from_boards = folder.filePath(QStringLiteral("boards.pdf"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("exportMultiPagePdfFileDialog"), save_dialog_answer(from_boards));
    answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [&](QWidget& dialog) {
        // A remembered "documents" with artboards in the document opens on the artboards.
        EXPECT_TRUE(child<QRadioButton>(dialog, "multiPagePdfArtboardsRadio")->isChecked());
        // The list of documents is only usable while documents are the chosen source.
        EXPECT_FALSE(child<QListWidget>(dialog, "multiPagePdfDocumentsList")->isEnabled());
        // One page for each artboard, although just one document is open.
        EXPECT_EQ(summary_of(dialog), QStringLiteral("2 page(s) will be written."));
        child<QPushButton>(dialog, "multiPagePdfExportButton")->click();
    });
    window.export_multipage_pdf();
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_TRUE(pdfinfo(from_boards).contains(QStringLiteral("Pages:           2")));
    // The source in use replaces the seeded "documents", even though nobody clicked on it in the
    // dialog.
    EXPECT_EQ(harness.setting(QStringLiteral("exportOptions/multiPagePdfSource")).toString(),
              QStringLiteral("artboards"));

    harness.add_document(grouped(40, 30), QStringLiteral("groups"));
    const QString from_groups = folder.filePath(QStringLiteral("groups.pdf"));
    answerer.expect(QStringLiteral("exportMultiPagePdfFileDialog"), save_dialog_answer(from_groups));
    answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [&](QWidget& dialog) {
        // Chosen explicitly, because the remembered source is now "artboards" and this document
        // has none.
        child<QRadioButton>(dialog, "multiPagePdfGroupsRadio")->click();
        // Leaves out the hidden group "Second", so one page remains.
        child<QCheckBox>(dialog, "multiPagePdfHiddenGroupsCheck")->setChecked(false);
        EXPECT_EQ(summary_of(dialog), QStringLiteral("1 page(s) will be written."));
        child<QPushButton>(dialog, "multiPagePdfExportButton")->click();
    });
    window.export_multipage_pdf();
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_TRUE(pdfinfo(from_groups).contains(QStringLiteral("Pages:           1")));
    // The chosen path already ends in .pdf, and the message shows it unchanged.
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Exported 1 page(s) to %1").arg(from_groups));
}

TEST(PdfOptionsWindow, TheNotesWindowAfterAnEditableSaveCanBeTurnedOff) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(120, 40, PixelFormat::rgba8());
    document.add_pixel_layer("Back", solid(120, 40, 220));
    Layer* text = test::add_text_layer(document, "Title", 4, 4);
    // The pointer is used on the next line, so a missing layer has to end the test here.
    ASSERT_NE(text, nullptr);
    // A family that is not expected to be installed, so the save has something to note. It must be
    // set before the document is moved into the window, while the pointer still refers to the
    // layer being changed.
    text->metadata()["velmor.text.font"] = "Missing Family X";
    harness.add_document(std::move(document), QStringLiteral("card.psd"));

    const auto save = [&](const QString& name, bool expect_notes) {
        // Each save gets its own answerer, so the final check covers the dialogs of that save
        // alone.
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(folder.filePath(name)));
        answerer.expect(QStringLiteral("multiPagePdfExportDialog"), [](QWidget& dialog) {
            // The source, the editable text and the font choice are set again on each save, so the
            // second one differs from the first only in the remembered notes setting.
            child<QRadioButton>(dialog, "multiPagePdfCanvasRadio")->click();
            child<QCheckBox>(dialog, "multiPagePdfEditableCheck")->setChecked(true);
            // With editable text on and this box off, the missing family leads to the note about a
            // substitute font that is looked for below.
            child<QCheckBox>(dialog, "multiPagePdfMissingFontsCheck")->setChecked(false);
            child<QPushButton>(dialog, "multiPagePdfExportButton")->click();
        });
        bool shown = false;
        // An answer for the notes window is registered only when it should appear, since
        // all_answered would otherwise report it as still open on the second save.
        if (expect_notes) {
            answerer.expect(QStringLiteral("pdfExportNotesDialog"), [&](QWidget& notes) {
                shown = true;
                EXPECT_EQ(notes.windowTitle(), QStringLiteral("PDF Export Notes"));
                const QString listed = child<QPlainTextEdit>(notes, "pdfExportNotesText")->toPlainText();
                EXPECT_TRUE(listed.contains(QStringLiteral("text uses a substitute font: "))) << listed.toStdString();
                // Ticked before the window is accepted, so the choice is in place when it closes.
                child<QCheckBox>(notes, "pdfExportNotesDontShowCheck")->setChecked(true);
                // The handler receives a plain QWidget, and accept belongs to QDialog, hence the
                // cast.
                static_cast<QDialog&>(notes).accept();
            });
        }
        EXPECT_TRUE(window.save_document_as());
        EXPECT_EQ(shown, expect_notes);
        EXPECT_TRUE(answerer.all_answered());
    };
    save(QStringLiteral("first.pdf"), true);
    // The box says "don't show" while the setting says "show", so ticking the one stores false in
    // the other.
    EXPECT_FALSE(harness.setting(QStringLiteral("saveOptions/pdfShowExportNotes")).toBool());
    // Turned off: the second save shows no window.
    save(QStringLiteral("second.pdf"), false);
    // Turning the notes off hides the window and nothing else: the file is still written.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("second.pdf"))));
}

}  // namespace
}  // namespace velmor::ui
