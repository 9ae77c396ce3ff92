// The page layout kept in the preferences, the placement of a document on a
// page, the artboard pages, and the print output to PDF read back by pdfinfo.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "core/edit/artboards.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/tool_output.h"
#include "ui/print/print_layout.h"
#include "ui/print/print_output.h"
#include "ui/shell/preferences.h"

namespace velmor {
namespace {

using namespace velmor::ui;

// A preferences folder of the test's own.
class StoredLayout : public ::testing::Test {
protected:
    // folder_ is a member, so it already exists when SetUp runs, and gtest builds a new fixture
    // for each test, so no stored value carries over from one test to the next.
    void SetUp() override { set_app_settings_root(folder_.path()); }
    // Resets the root while folder_ still exists, since the temporary folder is removed only when
    // the fixture is destroyed after TearDown.
    void TearDown() override { set_app_settings_root(QString()); }

    // Clears everything first, so a case holds exactly the keys it lists and nothing from the case
    // before it. The local QSettings writes its values out when it is destroyed at the end of the
    // function, before the layout is loaded.
    static void write(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings settings = app_settings();
        settings.clear();
        for (const auto& [key, value] : values) {
            settings.setValue(QString::fromLatin1(key), value);
        }
    }

    QTemporaryDir folder_;
};

// The default is Letter upright with half-inch margins, 36 points on each side. That leaves a
// printable area of 540 x 720 points out of 612 x 792, which the placement numbers further down
// build on.
void expect_default_layout(const QPageLayout& layout) {
    EXPECT_EQ(layout.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    EXPECT_DOUBLE_EQ(margins.left(), 36.0);
    EXPECT_DOUBLE_EQ(margins.top(), 36.0);
    EXPECT_DOUBLE_EQ(margins.right(), 36.0);
    EXPECT_DOUBLE_EQ(margins.bottom(), 36.0);
}

TEST_F(StoredLayout, MissingBrokenOrUnknownValuesGiveTheDefaultLayout) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<const char*, QVariant>> values;
    };
    // Each row breaks one rule, and the whole stored layout is then dropped, not just the bad
    // value. In the first row the orientation and the left margin are usable but are ignored
    // without a size id. In the last one Letter is 612 points wide, so margins of 400 + 400 leave
    // less than nothing.
    const Case cases[] = {
        {"no size id, other keys present", {{"print/orientation", 1}, {"print/marginLeftPoints", 10.0}}},
        {"custom with width 0", {{"print/pageSizeId", 31}, {"print/customWidthPoints", 0.0},
                                 {"print/customHeightPoints", 700.0}}},
        {"id past the stored range", {{"print/pageSizeId", 118}}},
        {"negative id", {{"print/pageSizeId", -1}}},
        {"margins leave no width", {{"print/pageSizeId", 0}, {"print/marginLeftPoints", 400.0},
                                    {"print/marginRightPoints", 400.0}}},
    };
    for (const Case& c : cases) {
        write(c.values);
        // Names the failing row, since the checks themselves sit in a shared function.
        SCOPED_TRACE(c.what);
        expect_default_layout(load_stored_print_page_layout());
    }
}

TEST_F(StoredLayout, CustomAndLastStandardSizesAreKept) {
    // Id 31 is QPageSize::Custom, the one case here where the two stored lengths decide the size.
    // With a usable width and height it is kept, unlike the zero-width row above.
    write({{"print/pageSizeId", 31}, {"print/customWidthPoints", 500.0}, {"print/customHeightPoints", 700.0}});
    const QPageLayout custom = load_stored_print_page_layout();
    EXPECT_EQ(custom.pageSize().id(), QPageSize::Custom);
    EXPECT_NEAR(custom.pageSize().size(QPageSize::Point).width(), 500.0, 1e-9);
    EXPECT_NEAR(custom.pageSize().size(QPageSize::Point).height(), 700.0, 1e-9);

    // The highest id that is accepted; 118, one more, gives the default layout in the test above.
    write({{"print/pageSizeId", 117}});
    EXPECT_EQ(static_cast<int>(load_stored_print_page_layout().pageSize().id()), 117);
}

TEST_F(StoredLayout, StoredLayoutsReadBackWithTheirSizeOrientationAndMargins) {
    // The last argument sets the minimum margins to zero, so the four different margins are taken
    // as they are. Being all different, they would also show two sides swapped on the way through
    // the preferences.
    QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40), QPageLayout::Point,
                   QMarginsF(0, 0, 0, 0));
    store_print_page_layout(a4);
    QSettings settings = app_settings();
    // The stored number is the QPageSize id itself, 7 for A4, and 1 is QPageLayout::Landscape.
    // Changing either mapping would misread layouts that are already stored.
    EXPECT_EQ(settings.value(QStringLiteral("print/pageSizeId")).toInt(), 7);
    EXPECT_EQ(settings.value(QStringLiteral("print/orientation")).toInt(), 1);
    // The stored width is the portrait one, the smaller side.
    EXPECT_LT(settings.value(QStringLiteral("print/customWidthPoints")).toDouble(),
              settings.value(QStringLiteral("print/customHeightPoints")).toDouble());
    const QPageLayout back = load_stored_print_page_layout();
    EXPECT_EQ(back.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(back.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(back.margins(QPageLayout::Point), QMarginsF(10, 20, 30, 40));
    // Stored text never goes through the locale: the INI holds plain numbers.
    QFile file(app_settings_file_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("marginLeftPoints=10"));
}

// A document without layers, enough for placement, which depends on the canvas size and the
// resolution. The two axes are set apart so that a test can make them differ.
Document document_at(int width, int height, double x_ppi, double y_ppi) {
    Document document(width, height, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = x_ppi;
    document.print_settings().vertical_resolution = y_ppi;
    return document;
}

TEST(PrintPlacement, ScaleModesResolutionsAndSourcesPlaceTheImage) {
    const Document poster = document_at(3000, 2400, 300, 300);
    // The source is in document pixels; position and size are in points, measured from the corner
    // of the page and not from the printable area, which is why the expected positions start with
    // 36.
    struct Case {
        const char* what;
        PrintSettings settings;
        const Document* document;
        QRect source;
        QPointF position;
        QSizeF size;
        double scale;
    };
    PrintSettings actual;
    PrintSettings fit;
    fit.scale_mode = PrintScaleMode::FitToPage;
    PrintSettings tiny;
    tiny.scale_mode = PrintScaleMode::Percent;
    tiny.scale_percent = 0.5;
    PrintSettings huge = tiny;
    huge.scale_percent = 5000;
    PrintSettings not_a_number = tiny;
    not_a_number.scale_percent = std::numeric_limits<double>::quiet_NaN();
    // This area lies wholly beyond the 3000 x 2400 canvas, so nothing of it is left after clipping
    // and the whole document is printed instead.
    PrintSettings outside;
    outside.source = PrintSource::Selection;
    outside.area = QRect(QPoint(5000, 5000), QPoint(5100, 5100));
    // Corners are inclusive in this QRect constructor. Clipped to the canvas, x runs 2900 to 2999
    // and y 0 to 199, so 100 x 200 pixels remain, which at 300 ppi are 24 x 48 points.
    PrintSettings edge;
    edge.source = PrintSource::Selection;
    edge.area = QRect(QPoint(2900, -100), QPoint(3200, 199));
    // Without centring the offsets count from the corner of the printable area: -1 inch gives 36 -
    // 72 = -36 and half an inch gives 36 + 36 = 72. A negative position is allowed.
    PrintSettings moved;
    moved.center = false;
    moved.offset_x_inches = -1.0;
    moved.offset_y_inches = 0.5;
    // Only the horizontal resolution is unusable. It is replaced by 300, so 300 pixels become 72
    // points across, while the valid 150 ppi is kept and gives 144 points down.
    const Document odd = document_at(300, 300, 0, 150);
    const QRect whole(QPoint(0, 0), QPoint(2999, 2399));
    // At 300 ppi the poster is 3000 / 300 * 72 = 720 points wide and 576 high. Centred in 540 x
    // 720 it starts at x = 36 - 90 = -54, so an image that is too wide overhangs both sides
    // equally. Fitting takes the smaller of 540 / 720 and 720 / 576, hence 75 % and a size of 540
    // x 432, with y = 36 + (720 - 432) / 2 = 180.
    const Case cases[] = {
        {"actual size", actual, &poster, whole, {36 + (540 - 720) / 2.0, 36 + (720 - 576) / 2.0}, {720, 576}, 100},
        {"fit to page", fit, &poster, whole, {36, 180}, {540, 432}, 75},
        {"1 % at least", tiny, &poster, whole, {36 + (540 - 7.2) / 2, 36 + (720 - 5.76) / 2}, {7.2, 5.76}, 1},
        {"1000 % at most", huge, &poster, whole, {36 + (540 - 7200) / 2, 36 + (720 - 5760) / 2}, {7200, 5760}, 1000},
        {"not a number is 100 %", not_a_number, &poster, whole, {36 - 90, 36 + 72}, {720, 576}, 100},
        {"selection outside the canvas", outside, &poster, whole, {36 - 90, 36 + 72}, {720, 576}, 100},
        {"selection over the edge", edge, &poster, QRect(QPoint(2900, 0), QPoint(2999, 199)),
         {36 + (540 - 24) / 2.0, 36 + (720 - 48) / 2.0}, {24, 48}, 100},
        {"offsets without centring", moved, &poster, whole, {36 - 72, 36 + 36}, {720, 576}, 100},
        {"unusable resolution is 300", actual, &odd, QRect(0, 0, 300, 300),
         {36 + (540 - 72) / 2.0, 36 + (720 - 144) / 2.0}, {72, 144}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default-constructed QPageLayout is not valid. The expected numbers are those of Letter
        // with 36-point margins, so an invalid layout has to be treated as the default one.
        const PrintPlacement placement = calculate_print_placement(*c.document, c.settings, QPageLayout());
        EXPECT_EQ(placement.source_rect, c.source);
        EXPECT_NEAR(placement.position.x(), c.position.x(), 1e-9);
        EXPECT_NEAR(placement.position.y(), c.position.y(), 1e-9);
        EXPECT_NEAR(placement.size.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(placement.size.height(), c.size.height(), 1e-9);
        EXPECT_NEAR(placement.scale_percent, c.scale, 1e-9);
        EXPECT_NEAR(placement.size_inches.width(), c.size.width() / 72.0, 1e-9);
    }
}

TEST(PrintPlacement, DefaultSettingsClipTheAreaAndArtboardSettingsFollowTheMatchFlag) {
    const Document document = document_at(100, 80, 300, 300);
    // The selection reaches past the 100 x 80 canvas and is cut to end at pixel (99, 79). It is
    // only remembered as the area; the source stays Document until someone chooses the selection.
    const PrintSettings settings = default_print_settings(document, QRect(QPoint(90, 70), QPoint(120, 120)));
    EXPECT_EQ(settings.source, PrintSource::Document);
    EXPECT_EQ(settings.area, QRect(QPoint(90, 70), QPoint(99, 79)));

    PrintSettings chosen;
    chosen.source = PrintSource::Artboards;
    chosen.scale_mode = PrintScaleMode::Percent;
    chosen.scale_percent = 40;
    chosen.center = false;
    chosen.offset_x_inches = 2;
    chosen.crop_marks = true;
    // Without the match flag the settings for a single artboard page keep the chosen scaling,
    // position and marks. Only what selects the content is reset: the source becomes Document and
    // the area null.
    const PrintSettings kept = artboard_page_print_settings(chosen);
    EXPECT_EQ(kept.source, PrintSource::Document);
    EXPECT_TRUE(kept.area.isNull());
    EXPECT_EQ(kept.scale_mode, PrintScaleMode::Percent);
    EXPECT_FALSE(kept.center);
    EXPECT_TRUE(kept.crop_marks);
    // With the flag on, the scaling goes back to 100 % actual size, centring is switched on and
    // crop marks are off, because the page is then exactly as large as the artboard. The offset
    // value is left in place.
    chosen.match_artboard_pages = true;
    const PrintSettings matched = artboard_page_print_settings(chosen);
    EXPECT_EQ(matched.scale_mode, PrintScaleMode::ActualSize);
    EXPECT_DOUBLE_EQ(matched.scale_percent, 100.0);
    EXPECT_TRUE(matched.center);
    EXPECT_FALSE(matched.crop_marks);
    EXPECT_DOUBLE_EQ(matched.offset_x_inches, 2.0);
}

TEST(PrintPlacement, PaperChangesKeepMarginsThatFitAndDropThoseThatDoNot) {
    const QPageLayout letter = default_print_page_layout();
    const QPageLayout a4 = page_layout_with_size(letter, QPageSize(QPageSize::A4), QPageLayout::Landscape);
    EXPECT_EQ(a4.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(a4.orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(a4.margins(QPageLayout::Point).left(), 36.0, 0.01);
    // An invalid size changes nothing, orientation included.
    const QPageLayout same = page_layout_with_size(letter, QPageSize(), QPageLayout::Landscape);
    EXPECT_EQ(same.orientation(), QPageLayout::Portrait);
    // Half-inch margins leave nothing of a one-inch page.
    const QPageLayout small = page_layout_with_size(letter, custom_page_size_points({72, 72}), QPageLayout::Portrait);
    EXPECT_EQ(small.margins(QPageLayout::Point), QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(custom_page_size_points({500, 700}).id(), QPageSize::Custom);
    // One zero side is enough to make the size invalid, and page_layout_with_size answers an
    // invalid size by leaving the layout alone.
    EXPECT_FALSE(custom_page_size_points({0, 792}).isValid());
}

TEST(PrintPlacement, SuggestedPdfNamesDropTheFolderAndLastSuffix) {
    // Only the part after the last dot is replaced, so dots inside the name survive. An empty path
    // still has to give a usable name.
    EXPECT_EQ(default_print_pdf_filename(QStringLiteral("/Volumes/Work/Poster.final.psd")),
              QStringLiteral("Poster.final.pdf"));
    EXPECT_EQ(default_print_pdf_filename(QString()), QStringLiteral("Untitled.pdf"));
}

TEST(PrintPage, CropMarksSitFivePointsOutsideTheImage) {
    // At 72 ppi the 72-pixel document is 72 points wide. The page has no margins and is 200 points
    // wide, so the image starts at (200 - 72) / 2 = 64. The target image is 200 pixels wide too,
    // which makes one pixel one point.
    Document document(72, 72, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 72;
    document.print_settings().vertical_resolution = 72;
    document.add_layer(test::placed_layer(1, test::solid_rgba8(72, 72, 200, 30, 30)));
    PrintSettings settings;
    settings.crop_marks = true;
    const QPageLayout page(custom_page_size_points({200, 200}), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    QImage image(200, 200, QImage::Format_ARGB32);
    // Starting transparent proves that the white read back further down was painted by
    // render_print_page and was not there before.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before any pixel is read.
        QPainter painter(&image);
        render_print_page(painter, document, settings, page, false);
    }
    // The image fills 64..136; marks run 18 points from 5 points outside it.
    EXPECT_EQ(image.pixelColor(100, 100), QColor(200, 30, 30));
    EXPECT_EQ(image.pixelColor(5, 0), QColor(Qt::white));
    // The left mark covers x from 64 - 5 - 18 = 41 to 59 at the height of the image's top edge. So
    // 50 and 42 hit it, while 60 falls in the gap between mark and image.
    EXPECT_EQ(image.pixelColor(50, 64).red(), 20);
    EXPECT_EQ(image.pixelColor(42, 64).red(), 20);
    EXPECT_EQ(image.pixelColor(60, 64), QColor(Qt::white));
    // The same reach upwards from the top left corner, then to the right of the bottom edge, where
    // the mark runs from 136 + 5 = 141 to 159. The last point, (30, 30), lies beyond the outer
    // ends of the marks.
    EXPECT_EQ(image.pixelColor(64, 50).red(), 20);
    EXPECT_EQ(image.pixelColor(150, 136).red(), 20);
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));
}

// Two artboards of different sizes on one canvas, at 72 ppi so that points
// and pixels agree.
Document two_artboards() {
    Document document(400, 200, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 72;
    document.print_settings().vertical_resolution = 72;
    document.add_layer(make_artboard_group(2, "Wide", Rect{0, 0, 300, 100}, ArtboardBackground::white, RgbColor{}));
    // Added last, so this artboard is on top and its page comes first in the output.
    document.add_layer(make_artboard_group(3, "Tall", Rect{310, 0, 80, 190}, ArtboardBackground::white, RgbColor{}));
    return document;
}

// Giving pdfinfo a page range makes it print one "Page N size" line per page, which is what the
// pattern matches. The list is in page order, so it checks the number of pages and their order
// along with the sizes. Output without such lines gives an empty list.
QStringList pdf_page_sizes(const QString& path) {
    const QString info = test::tool_output(QStringLiteral("/usr/bin/pdfinfo"),
                                           {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                            QStringLiteral("99"), path});
    QStringList sizes;
    const QRegularExpression line(QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts"));
    for (auto it = line.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sizes << QStringLiteral("%1x%2")
                     .arg(std::lround(match.captured(1).toDouble()))
                     .arg(std::lround(match.captured(2).toDouble()));
    }
    return sizes;
}

TEST(PrintOutput, CopiesRepeatTheWholeJobWhenThePrinterCannotAndNeverFallBelowOne) {
    QTemporaryDir folder;
    const Document document = two_artboards();
    PrintSettings settings;
    settings.source = PrintSource::Artboards;
    settings.match_artboard_pages = true;
    struct Case {
        int copies;
        QStringList sizes;
    };
    // Top-most artboard first. pdfinfo rounds to whole points; the artboards
    // are whole points here.
    const QStringList pair{QStringLiteral("80x190"), QStringLiteral("300x100")};
    // Copies of 0 and -3 both print the job once. Three copies repeat the pair as a whole, giving
    // 80x190, 300x100, 80x190 and so on, not three of one artboard followed by three of the other.
    for (const Case& c : {Case{0, pair}, Case{-3, pair}, Case{3, pair + pair + pair}}) {
        const QString path = folder.filePath(QStringLiteral("copies%1.pdf").arg(c.copies));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        configure_printer(printer, default_print_page_layout(), QStringLiteral("Copies"));
        // The precondition of this test: the PDF printer cannot make copies itself, so repeated
        // pages can only come from paint_printer_page.
        ASSERT_FALSE(printer.supportsMultipleCopies());
        ASSERT_TRUE(paint_printer_page(printer, document, settings, c.copies));
        // The printer object still exists here, so paint_printer_page must have ended its painting
        // for the PDF to be complete.
        EXPECT_EQ(pdf_page_sizes(path), c.sizes) << c.copies;
    }
}

TEST(PrintOutput, ArtboardsKeepThePaperUnlessMatchedAndADocumentWithoutThemPrintsOnce) {
    QTemporaryDir folder;
    PrintSettings settings;
    settings.source = PrintSource::Artboards;
    const QString paper = folder.filePath(QStringLiteral("paper.pdf"));
    // The match flag is off, so both artboards are placed on Letter sheets of 612 x 792 points,
    // whatever their own sizes.
    ASSERT_TRUE(write_print_pdf(paper, two_artboards(), settings, default_print_page_layout(), QString()));
    EXPECT_EQ(pdf_page_sizes(paper), (QStringList{QStringLiteral("612x792"), QStringLiteral("612x792")}));

    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    settings.match_artboard_pages = true;
    // Artboards are asked for and matched, but this document has none. The result is one page on
    // the given paper, not an empty job.
    ASSERT_TRUE(write_print_pdf(plain, document_at(50, 50, 300, 300), settings, default_print_page_layout(),
                                QString()));
    EXPECT_EQ(pdf_page_sizes(plain), QStringList{QStringLiteral("612x792")});
}

TEST(PrintOutput, APdfReplacesItsTargetOnlyWhenWritten) {
    QTemporaryDir folder;
    const Document document = document_at(30, 30, 300, 300);
    // An empty path is refused before anything is written, so the folder must still be empty.
    EXPECT_FALSE(write_print_pdf(QString(), document, PrintSettings(), QPageLayout(), QString()));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    // A folder in the way of the target: refused, the folder and its file untouched.
    const QString blocked = folder.filePath(QStringLiteral("taken.pdf"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(write_print_pdf(blocked, document, PrintSettings(), QPageLayout(), QString()));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // No file may be left beside the blocked target either, such as a partly written output.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());

    const QString target = folder.filePath(QStringLiteral("print.pdf"));
    {
        // The inner scope closes the old file before it is replaced.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(write_print_pdf(target, document, PrintSettings(), QPageLayout(), QStringLiteral("Doc")));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("%PDF"));
    // The target is the only file left, so whatever was used while writing has been removed or
    // renamed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("print.pdf")});
}

}  // namespace
}  // namespace velmor
