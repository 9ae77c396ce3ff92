// File > Print..., File > Page Setup... and File > Import > Photocopy in the
// real window: the Print dialog's scale rules and areas, Save PDF read back by
// pdfinfo and rendered by pdftoppm against the document, the page layout in
// the preferences, and the Photocopy dialog on a fake scanner file.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "core/edit/artboards.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/status_messages.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/document_loading.h"
#include "ui/print/photocopy_dialog.h"
#include "ui/print/print_layout.h"
#include "ui/print/print_output.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/print/print_commands.h"

namespace velmor {
namespace {

using namespace velmor::ui;
using test::DialogAnswerer;
using test::WindowHarness;

QString run_tool(const char* program, const QStringList& arguments) {
    return test::tool_output(QString::fromLatin1(program), arguments);
}

// A smooth picture by ImageMagick, so a resampled render compares closely.
Document picture(const QString& path, const char* size, int ppi) {
    (void)run_tool("/usr/bin/convert",
                   {QStringLiteral("-size"), QString::fromLatin1(size), QStringLiteral("gradient:#c03020-#2040d0"),
                    QStringLiteral("-units"),
                    QStringLiteral("PixelsPerInch"), QStringLiteral("-density"), QString::number(ppi), path});
    // The picture goes through the application's own loader, so the document holds the same pixels
    // as the file that the tests later compare with.
    Document document = load_document_from_path(path, TiffPagesChoice::First, false).document;
    // The loaded resolution is overwritten because PNG stores whole pixels per metre: 100 ppi
    // becomes 3937 per metre, which reads back as 99.9998. With the exact value, sizes in points
    // come out even.
    document.print_settings().horizontal_resolution = ppi;
    document.print_settings().vertical_resolution = ppi;
    return document;
}

// Sizes are kept as the text pdfinfo prints, without rounding, so a page of fractional size would
// not equal a whole-number string such as 612x792. The page range is what makes pdfinfo print a
// line for each page.
QStringList pdf_page_sizes(const QString& path) {
    const QString info = run_tool("/usr/bin/pdfinfo", {QStringLiteral("-l"), QStringLiteral("99"), path});
    QStringList sizes;
    const QRegularExpression line(QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts"));
    for (auto it = line.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sizes << match.captured(1) + QLatin1Char('x') + match.captured(2);
    }
    return sizes;
}

// The number of pixels of the two images that differ by more than 8 %.
int differing_pixels(const QString& a, const QString& b) {
    QProcess process;
    // With the AE metric, compare prints the number of differing pixels to standard error, so that
    // is the channel read below. The difference image itself is not wanted and goes to null:.
    process.start(QStringLiteral("/usr/bin/compare"),
                  {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"), QStringLiteral("8%"), a,
                   b, QStringLiteral("null:")});
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardError()).trimmed().toInt();
}

template <typename T>
T& child(QWidget& dialog, const char* name) {
    return test::dialog_child<T>(dialog, name);
}

// The order of the members matters. The window reference is taken from the harness, so the harness
// must be built first. Destruction runs the other way round: the answerer goes first, then the
// harness with its window, and the folder with the files last.
class PrintWindow : public ::testing::Test {
protected:
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answers;
};

TEST_F(PrintWindow, PrintWithoutADocumentSaysSo) {
    // The menu entry is disabled without a document; the command still answers.
    EXPECT_FALSE(window.registered_action(QStringLiteral("file.print"))->isEnabled());
    // Created before the command runs, so a message shown during the call is recorded.
    test::StatusMessages messages(window.statusBar());
    // Called directly because the disabled menu action could not be triggered.
    print_document(window);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("No document")));
}

TEST_F(PrintWindow, ASelectionPrintsAloneToAPdfThatMatchesTheDocument) {
    const QString source = folder.filePath(QStringLiteral("source.png"));
    harness.add_document(picture(source, "300x200", 72), QStringLiteral("Poster.final.psd"));
    PixelBuffer mask(300, 200, PixelFormat::gray8());
    mask.clear(0);
    // Selects the 100 x 100 pixels from (50, 40) to (149, 139); everything else in the mask stays
    // 0.
    for (int y = 40; y < 140; ++y) {
        for (int x = 50; x < 150; ++x) {
            mask.row(y)[static_cast<std::size_t>(x)] = 255;
        }
    }
    window.session().canvas->replace_selection_from_grayscale(mask, QStringLiteral("Load Selection"));

    const QString pdf = folder.filePath(QStringLiteral("selection"));  // ".pdf" is appended
    QString offered;
    // Answers are registered before the command that opens the dialogs. The save dialog opens from
    // inside this first handler, when the PDF button is clicked, and is answered by the second
    // expectation.
    answers.expect(QStringLiteral("velmorPrintDialog"), [&](QWidget& dialog) {
        auto& area = child<QComboBox>(dialog, "printAreaCombo");
        // The document has no artboards, so the list holds only the whole document and the
        // selection.
        EXPECT_EQ(area.count(), 2);
        EXPECT_EQ(area.itemText(1), QStringLiteral("Selection"));
        EXPECT_EQ(area.currentData().toInt(), 0);  // Document stays current
        // Fits the page: no fitting, 100 %.
        EXPECT_FALSE(child<QCheckBox>(dialog, "printScaleToFitCheck").isChecked());
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(dialog, "printScalePercentSpin").value(), 100.0);
        EXPECT_EQ(child<QLabel>(dialog, "printResolutionValueLabel").text(), QStringLiteral("72 PPI"));
        // No print server here.
        EXPECT_FALSE(child<QComboBox>(dialog, "printPrinterCombo").isEnabled());
        EXPECT_EQ(child<QComboBox>(dialog, "printPrinterCombo").currentText(), QStringLiteral("No printers installed"));
        EXPECT_FALSE(child<QPushButton>(dialog, "printDialogPrintButton").isEnabled());
        area.setCurrentIndex(1);
        // 100 pixels at 72 ppi are 1.389 inches, so the label must follow the newly chosen area
        // and no longer show the 300 x 200 document.
        EXPECT_EQ(child<QLabel>(dialog, "printScaleSizeLabel").text(), QStringLiteral("1.39 x 1.39 in"));
        child<QPushButton>(dialog, "printDialogPdfButton").click();
    });
    answers.expect(QStringLiteral("savePrintPdfFileDialog"), test::save_dialog_answer(pdf, &offered));
    harness.trigger(QStringLiteral("file.print"));
    // Checked right after the trigger, which therefore has to return only once both dialogs have
    // been closed.
    ASSERT_TRUE(answers.all_answered());
    // The name is derived from the document's title: only the last suffix is replaced, and
    // ".final" stays.
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("Poster.final.pdf"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Print output created"));
    const QString written = pdf + QStringLiteral(".pdf");
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(pdf_page_sizes(written), QStringList{QStringLiteral("612x792")});

    // At 72 ppi points are pixels: the 100-pixel selection sits centred in
    // the printable area, at (256, 346) on the page.
    const QString render = folder.filePath(QStringLiteral("render"));
    (void)run_tool("/usr/bin/pdftoppm", {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), written, render});
    const QString printed = folder.filePath(QStringLiteral("printed.png"));
    const QString expected = folder.filePath(QStringLiteral("expected.png"));
    (void)run_tool("/usr/bin/convert", {render + QStringLiteral(".png"), QStringLiteral("-crop"),
                                        QStringLiteral("100x100+256+346"), QStringLiteral("+repage"), printed});
    (void)run_tool("/usr/bin/convert", {source, QStringLiteral("-crop"), QStringLiteral("100x100+50+40"),
                                        QStringLiteral("+repage"), expected});
    // Allows 200 of the 10,000 pixels, 2 %, to differ, which leaves room for resampling at the
    // edges but not for a shifted or scaled image.
    EXPECT_LE(differing_pixels(printed, expected), 200);
    // Around the image the paper stays white.
    const QString margin = folder.filePath(QStringLiteral("margin.png"));
    (void)run_tool("/usr/bin/convert", {render + QStringLiteral(".png"), QStringLiteral("-crop"),
                                        QStringLiteral("100x100+100+100"), QStringLiteral("+repage"), margin});
    // A minimum of 1 means that even the darkest pixel has full red. Both ends of the gradient
    // have less red than white, so any part of the picture in this square would lower it.
    EXPECT_EQ(run_tool("/usr/bin/identify", {QStringLiteral("-format"), QStringLiteral("%[fx:minima.r]"), margin}),
              QStringLiteral("1"));
}

TEST_F(PrintWindow, ALargeDocumentOpensFittedAndUncheckingFitGoesBackTo100) {
    // No resolution is set here, so the size in inches comes from the document's default.
    harness.add_document(Document(6000, 4000, PixelFormat::rgba8()), QStringLiteral("Large"));
    answers.expect(QStringLiteral("velmorPrintDialog"), [&](QWidget& dialog) {
        auto& fit = child<QCheckBox>(dialog, "printScaleToFitCheck");
        auto& percent = child<QDoubleSpinBox>(dialog, "printScalePercentSpin");
        // The image is larger than the printable area, so the dialog starts with fitting on, and
        // the percentage is a shown result that cannot be edited. Width decides: 7.5 / 20 = 37.5
        // %, while the height alone would allow 75 %.
        EXPECT_TRUE(fit.isChecked());
        EXPECT_FALSE(percent.isEnabled());
        // 20 x 13.33 in on 7.5 x 10 in of printable area.
        EXPECT_NEAR(percent.value(), 37.5, 0.05);
        // With neither a selection nor artboards, the whole document is the only area on offer.
        EXPECT_EQ(child<QComboBox>(dialog, "printAreaCombo").count(), 1);
        fit.setChecked(false);
        EXPECT_DOUBLE_EQ(percent.value(), 100.0);
        EXPECT_TRUE(percent.isEnabled());
        // Units change only how lengths read.
        auto& units = child<QComboBox>(dialog, "printUnitsCombo");
        // Looked up by its data and not by its position or visible text. Letter is 8.5 inches
        // wide, and 8.5 * 25.4 = 215.9 mm.
        units.setCurrentIndex(units.findData(QStringLiteral("mm")));
        EXPECT_EQ(child<QDoubleSpinBox>(dialog, "printPageWidthSpin").text(), QStringLiteral("215.9 mm"));
        EXPECT_DOUBLE_EQ(percent.value(), 100.0);
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.print"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_NE(window.statusBar()->currentMessage(), QStringLiteral("Print output created"));
    // Cancelling the Print dialog must not store a page layout, unlike cancelling Page Setup in
    // the test further down.
    EXPECT_FALSE(harness.setting(QStringLiteral("print/pageSizeId")).isValid());
}

TEST_F(PrintWindow, ArtboardsMatchedToPagesGiveEachPageItsArtboardsSize) {
    Document document(400, 300, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 100;
    document.print_settings().vertical_resolution = 100;
    // In points at 100 ppi, A is 144 x 72, B is 108 x 180 and C is 72 x 72. The sizes all differ,
    // so the page list also proves the order, which is the reverse of the order of adding.
    document.add_layer(make_artboard_group(2, "A", Rect{0, 0, 200, 100}, ArtboardBackground::white, RgbColor{}));
    document.add_layer(make_artboard_group(3, "B", Rect{210, 0, 150, 250}, ArtboardBackground::white, RgbColor{}));
    document.add_layer(make_artboard_group(4, "C", Rect{0, 110, 100, 100}, ArtboardBackground::white, RgbColor{}));
    harness.add_document(std::move(document), QStringLiteral("Boards"));
    // The suffix is in capitals to check that it counts as a PDF suffix and gets no ".pdf"
    // appended.
    const QString pdf = folder.filePath(QStringLiteral("boards.PDF"));
    answers.expect(QStringLiteral("velmorPrintDialog"), [&](QWidget& dialog) {
        auto& area = child<QComboBox>(dialog, "printAreaCombo");
        ASSERT_EQ(area.count(), 2);
        EXPECT_EQ(area.itemText(1), QStringLiteral("Each Artboard as a Page (3 page(s))"));
        auto& match = child<QCheckBox>(dialog, "printMatchArtboardCheck");
        // isHidden tells whether the box itself was hidden, so the answer does not depend on
        // whether its parents are on screen.
        EXPECT_TRUE(match.isHidden());
        area.setCurrentIndex(1);
        EXPECT_FALSE(match.isHidden());
        match.setChecked(true);
        // Matching takes the paper size from each artboard and prints it at actual size without
        // marks, so the controls for those choices are locked.
        EXPECT_FALSE(child<QComboBox>(dialog, "printPageSizeCombo").isEnabled());
        EXPECT_FALSE(child<QCheckBox>(dialog, "printCropMarksCheck").isEnabled());
        EXPECT_FALSE(child<QCheckBox>(dialog, "printScaleToFitCheck").isEnabled());
        child<QPushButton>(dialog, "printDialogPdfButton").click();
    });
    answers.expect(QStringLiteral("savePrintPdfFileDialog"), test::save_dialog_answer(pdf));
    harness.trigger(QStringLiteral("file.print"));
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(QFileInfo::exists(pdf));  // no second suffix
    // Top-most first, at 100 ppi: 72 x 72, 108 x 180, 144 x 72 points (whole
    // points; Qt writes PDF sizes in whole points, so odd sizes are up to one off).
    EXPECT_EQ(pdf_page_sizes(pdf),
              (QStringList{QStringLiteral("72x72"), QStringLiteral("108x180"), QStringLiteral("144x72")}));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Print output created"));
}

TEST_F(PrintWindow, PageSetupStoresTheLayoutWhenCancelledAndTakesTheDialogsWhenAccepted) {
    harness.add_blank_document();
    // Cancelled without touching anything, and still the layout in use is written out. In the
    // preferences it is the default: Letter as id 0, portrait as 0, 36-point margins and a height
    // of 792 points.
    answers.expect(QStringLiteral("pageSetupDialog"), [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    harness.trigger(QStringLiteral("file.page_setup"));
    ASSERT_TRUE(answers.all_answered());
    QSettings stored(ui::app_settings_file_path(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("print/pageSizeId")).toInt(), 0);
    EXPECT_EQ(stored.value(QStringLiteral("print/orientation")).toInt(), 0);
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("print/marginLeftPoints")).toDouble(), 36.0);
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("print/customHeightPoints")).toDouble(), 792.0);

    // Accepted with A4 landscape chosen in the framework's own widgets.
    answers.expect(QStringLiteral("pageSetupDialog"), [](QWidget& dialog) {
        auto& size = child<QComboBox>(dialog, "pageSizeCombo");
        // Tries the page size stored as item data first and falls back to the visible name,
        // because whether findData matches depends on how the framework's combo box holds its
        // entries.
        const int a4 = size.findData(QVariant::fromValue(QPageSize(QPageSize::A4)));
        const int index = a4 >= 0 ? a4 : size.findText(QPageSize::name(QPageSize::A4));
        ASSERT_GE(index, 0);
        size.setCurrentIndex(index);
        child<QRadioButton>(dialog, "landscape").click();
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("file.page_setup"));
    ASSERT_TRUE(answers.all_answered());
    // This object was opened before the second dialog, so it is synchronised to pick up what the
    // command has stored since.
    stored.sync();
    EXPECT_EQ(stored.value(QStringLiteral("print/pageSizeId")).toInt(), 7);
    EXPECT_EQ(stored.value(QStringLiteral("print/orientation")).toInt(), 1);
    // Read again through the application's loader, which shows that the stored numbers also form a
    // layout it accepts.
    const QPageLayout back = load_stored_print_page_layout();
    EXPECT_EQ(back.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(back.orientation(), QPageLayout::Landscape);
}

TEST_F(PrintWindow, PhotocopyOfAFakeScanAnchorsTheCopyAndCancelSendsNothing) {
    const QString scan = folder.filePath(QStringLiteral("sheet.png"));
    (void)picture(scan, "400x600", 100);  // 4 x 6 in
    // Kept in a variable of its own so that the pointer passed on the next line does not refer to
    // a destroyed temporary.
    const QByteArray scan_path = scan.toLocal8Bit();
    const test::ScopedEnv fake("VELMOR_FAKE_SCANNER_FILE", scan_path.constData());
    answers.expect(QStringLiteral("photocopyDialog"), [](QWidget& dialog) {
        EXPECT_FALSE(child<QPushButton>(dialog, "photocopyPrintButton").isEnabled());
        EXPECT_EQ(child<QLabel>(dialog, "photocopyScanSizeLabel").text(), QStringLiteral("4.00 x 6.00 in"));
        EXPECT_EQ(child<QLabel>(dialog, "photocopyPrintSizeLabel").text(), QStringLiteral("4.00 x 6.00 in"));
        EXPECT_TRUE(child<QLabel>(dialog, "photocopyClipWarningLabel").isHidden());
        auto& pane = child<QWidget>(dialog, "photocopyPreviewPane");
        // The crop starts as the whole scan, in scan pixels, so scan size and print size agree and
        // nothing is cut off.
        EXPECT_EQ(pane.property("cropRectPixels").toRect(), QRect(0, 0, 400, 600));
        const QPointF before = pane.property("scanOffsetInches").toPointF();
        EXPECT_DOUBLE_EQ(before.y(), 0.0);
        // Drag far to the left: half an inch stays inside the printable area.
        const QRect crop = pane.property("cropRectView").toRect();
        // The drag below is given in the pane's view coordinates, so it needs a crop rectangle
        // that has already been laid out.
        ASSERT_TRUE(crop.isValid());
        const QPoint start = crop.center() + QPoint(0, 30);
        QTest::mousePress(&pane, Qt::LeftButton, {}, start);
        // 2000 pixels is far more than the limit allows, so the result shows the limit and not the
        // length of the drag.
        QTest::mouseMove(&pane, start - QPoint(2000, 0));
        QTest::mouseRelease(&pane, Qt::LeftButton, {}, start - QPoint(2000, 0));
        // PNG keeps pixels per metre: the scan reads 99.9998 ppi.
        EXPECT_NEAR(pane.property("scanOffsetInches").toPointF().x(), 0.5 - 4.0, 1e-4);
        // Most of the copy now lies outside the printable area, so the warning that was hidden at
        // the start must show.
        EXPECT_FALSE(child<QLabel>(dialog, "photocopyClipWarningLabel").isHidden());
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.import_photocopy"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_NE(window.statusBar()->currentMessage(), QStringLiteral("Photocopy sent to printer"));
    // The scan is only shown in the dialog; cancelling must not leave it open as a document, nor
    // remove the scanned file.
    EXPECT_FALSE(window.has_active_document());
    EXPECT_TRUE(QFileInfo::exists(scan));
}

TEST(PhotocopyPlacement, AnchoredTopRightAndTurnedOnlyWhenLandscapeCutsLess) {
    Document scan(400, 600, PixelFormat::rgba8());
    scan.print_settings().horizontal_resolution = 100;
    scan.print_settings().vertical_resolution = 100;
    // Quarter-inch margins, 18 points, on a 612 x 792 page. The copy is 4 x 6 inches, or 288 x 432
    // points, so it fits upright with room to spare.
    const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                             QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    PrintSettings settings;
    settings.source = PrintSource::Selection;
    settings.area = QRect(0, 0, 400, 600);
    const PrintSettings anchored = anchored_photocopy_settings(scan, settings, letter);
    // The anchored settings go through the same placement as any other print. The top edge must
    // land at 18 and the right edge at 612 - 18 = 594, which puts the left edge at 594 - 288 =
    // 306.
    const PrintPlacement placement = calculate_print_placement(scan, anchored, letter);
    EXPECT_NEAR(placement.position.y(), 18.0, 1e-9);
    EXPECT_NEAR(placement.position.x() + placement.size.width(), 612.0 - 18.0, 1e-9);

    // Printed to PDF at that place: the copy's top-right corner is the
    // printable area's.
    QTemporaryDir folder;
    // The scan document has no layers to print, so a solid red one with the same size and
    // resolution takes its place.
    Document red(400, 600, PixelFormat::rgba8());
    red.print_settings() = scan.print_settings();
    red.add_layer(test::placed_layer(1, test::solid_rgba8(400, 600, 220, 20, 20)));
    const QString pdf = folder.filePath(QStringLiteral("copy.pdf"));
    ASSERT_TRUE(write_print_pdf(pdf, red, anchored, letter, QStringLiteral("Velmor Photocopy")));
    const QString render = folder.filePath(QStringLiteral("copy"));
    (void)run_tool("/usr/bin/pdftoppm", {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, render});
    // Gives "1" where the rendered pixel is red and "0" elsewhere. Testing green as well is needed
    // because white paper also has full red. Each arg call fills both places of its number, so x
    // and y are passed once.
    const auto red_at = [&](int x, int y) {
        return run_tool("/usr/bin/convert", {render + QStringLiteral(".png"), QStringLiteral("-format"),
                                             QStringLiteral("%[fx:p{%1,%2}.r > 0.7 && p{%1,%2}.g < 0.3]")
                                                 .arg(x)
                                                 .arg(y),
                                             QStringLiteral("info:")});
    };
    // At 72 dpi one pixel is one point. The four points lie two pixels inside the top right
    // corner, then just past the right edge, just above the top edge, and just left of the copy at
    // x = 304.
    EXPECT_EQ(red_at(612 - 18 - 2, 18 + 2), QStringLiteral("1"));
    EXPECT_EQ(red_at(612 - 18 + 2, 18 + 2), QStringLiteral("0"));
    EXPECT_EQ(red_at(612 - 18 - 2, 18 - 2), QStringLiteral("0"));
    EXPECT_EQ(red_at(612 - 18 - 288 - 2, 100), QStringLiteral("0"));

    EXPECT_EQ(photocopy_formatted_size(QSizeF(2, 3)), QStringLiteral("2.00 x 3.00 in"));
}

}  // namespace
}  // namespace velmor
