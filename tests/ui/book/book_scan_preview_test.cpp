// The book scan preview as a person uses it: a scan made by ImageMagick shown
// fitted, the box, its edges and the gutter dragged with the mouse, wheel
// notches zooming in, and the sharper detail loaded from the scan file in the
// background, read through the widget's "bookScan*" properties.

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"

namespace velmor::ui {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

// Draws the scan with ImageMagick, which takes the file format from the extension in name; size is
// written as "1000x600". The tool's output is dropped, so a failed conversion shows only later, as
// an image that loads empty.
[[nodiscard]] QString make_scan(const ScratchFolder& folder, const char* name, const char* size,
                                const char* fill = "gradient:white-black") {
    const QString path = QString::fromStdString((folder / name).string());
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {QStringLiteral("-size"), QLatin1String(size), QLatin1String(fill), path});
    return path;
}

// A preview 800 x 500 in size, already showing one scan, with helpers that turn scan coordinates
// into mouse positions and read the state back through widget properties. on_edited captures this,
// so the object has to stay where it was built.
struct ShownPreview {
    explicit ShownPreview(const QString& path, int turns = 0) {
        preview.resize(800, 500);
        preview.show();
        (void)QTest::qWaitForWindowExposed(&preview);
        QImage image(path);
        // An odd number of turns swaps the sides: a 1000 x 600 file is then handled as 600 x 1000,
        // and the box below is laid out in those turned coordinates.
        full = turns % 2 == 0 ? image.size() : image.size().transposed();
        // The box takes the middle half of each side. For 1000 x 600 it is centred on (500, 300)
        // and spans 250 to 750 across and 150 to 450 down, which is where the points of the drag
        // tests come from.
        preview.box =
            OrientedBox{full.width() / 2.0, full.height() / 2.0, full.width() * 0.5, full.height() * 0.5, 0.0};
        preview.first_line = 0.5;
        preview.set_image(image, full, path, turns);
        // Connected after the scan is set, so edits counts only what the test does afterwards.
        preview.on_edited = [this] { ++edits; };
        QCoreApplication::processEvents();
    }
    [[nodiscard]] double scale() const { return preview.property("bookScanViewScale").toDouble(); }
    // Maps a scan position to the nearest whole widget pixel. Origin and scale are read anew on
    // each call, so a point taken before a zoom or a new scan no longer fits and must be asked for
    // again.
    [[nodiscard]] QPoint widget_point(double x, double y) const {
        const QPointF origin = preview.property("bookScanViewOrigin").toPointF();
        return (origin + QPointF(x, y) * scale()).toPoint();
    }
    [[nodiscard]] QString detail() const { return preview.property("bookScanDetailState").toString(); }
    // Sends one wheel event at the centre of the 800 x 500 widget and returns once it is handled.
    // The delta is in Qt's eighths of a degree, where 120 is one ordinary notch; the pixel delta
    // is left empty.
    void wheel(int delta) {
        const QPointF at(400, 250);
        QWheelEvent event(at, preview.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
        QCoreApplication::sendEvent(&preview, &event);
    }

    BookScanPreview preview;
    QSize full;
    int edits = 0;
};

TEST(BookScanPreview, DragsTheBoxAndItsEdgesInScanPixels) {
    const ScratchFolder folder("velmor-book-preview");
    ShownPreview shown(make_scan(folder, "scan.png", "1000x600"));
    const double s = shown.scale();
    ASSERT_GT(s, 0.0);
    // The gutter lies at 250 + 0.5 * 500 = 500 and wins over the body around it. x = 400 is clear
    // of both the gutter and the edges, so it hits the body.
    EXPECT_EQ(shown.preview.hit_test(shown.widget_point(500, 300)), PreviewHandle::first) << "the gutter";
    EXPECT_EQ(shown.preview.hit_test(shown.widget_point(400, 300)), PreviewHandle::body);
    EXPECT_EQ(shown.preview.hit_test(shown.widget_point(750, 300)), PreviewHandle::right_edge);
    EXPECT_EQ(shown.preview.hit_test(shown.widget_point(400, 150)), PreviewHandle::top_edge);

    // The body moves by the drag.
    const QPoint from = shown.widget_point(400, 300);
    QTest::mousePress(&shown.preview, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&shown.preview, from + QPoint(40, 0));
    QTest::mouseRelease(&shown.preview, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
    // A drag of 40 widget pixels is 40 / s scan pixels; the tolerance is one widget pixel.
    EXPECT_NEAR(shown.preview.box.cx, 500.0 + 40.0 / s, 1.0 / s + 1e-6);
    // Press, move and release together report a single edit.
    EXPECT_EQ(shown.edits, 1);

    // The right edge dragged past the left one stops at 8 scan pixels.
    const QPoint edge = shown.widget_point(shown.preview.box.cx + shown.preview.box.w / 2.0, 300);
    // The edge is worked out from the moved box. Fitted, the 1000 pixel scan has at most 800
    // widget pixels, so the box is at most 400 wide and a pull of 700 goes well past its left
    // edge.
    QTest::mousePress(&shown.preview, Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseMove(&shown.preview, edge - QPoint(700, 0));
    QTest::mouseRelease(&shown.preview, Qt::LeftButton, Qt::NoModifier, edge - QPoint(700, 0));
    EXPECT_DOUBLE_EQ(shown.preview.box.w, 8.0);

    // The gutter follows along the box width, within 0..1.
    shown.preview.box = OrientedBox{500, 300, 500, 300, 0};
    // The box was written straight into the field, so the view is updated by hand before new
    // points are taken from it.
    shown.preview.update_view();
    const QPoint gutter = shown.widget_point(500, 300);
    QTest::mousePress(&shown.preview, Qt::LeftButton, Qt::NoModifier, gutter);
    // 50 scan pixels of a box 500 wide move the gutter by 0.1, from 0.5 to 0.6. The allowed 0.01
    // is 5 scan pixels, room for rounding to whole widget pixels.
    QTest::mouseMove(&shown.preview, gutter + QPoint(static_cast<int>(std::lround(50 * s)), 0));
    QTest::mouseRelease(&shown.preview, Qt::LeftButton, Qt::NoModifier,
                        gutter + QPoint(static_cast<int>(std::lround(50 * s)), 0));
    EXPECT_NEAR(shown.preview.first_line, 0.6, 0.01);
}

TEST(BookScanPreview, TwoLinesAtOnePlaceSplitByTheDirectionOfTheDrag) {
    const ScratchFolder folder("velmor-book-lines");
    ShownPreview shown(make_scan(folder, "scan.png", "1000x600"));
    shown.preview.line_mode = PreviewLineMode::spine_lines;
    shown.preview.first_line = 0.5;
    shown.preview.second_line = 0.5;
    const QPoint at = shown.widget_point(500, 300);
    // With both lines at 0.5 the press cannot tell which one is meant, so the hit is reported as
    // both. The move to the right then takes the second line and leaves the first exactly where it
    // was.
    ASSERT_EQ(shown.preview.hit_test(at), PreviewHandle::both);
    QTest::mousePress(&shown.preview, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(&shown.preview, at + QPoint(30, 0));
    QTest::mouseRelease(&shown.preview, Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 0));
    EXPECT_DOUBLE_EQ(shown.preview.first_line, 0.5);
    EXPECT_GT(shown.preview.second_line, 0.5);
}

TEST(BookScanPreview, FitShowsNoDetailAndZoomingInLoadsItOnce) {
    const ScratchFolder folder("velmor-book-detail");
    ShownPreview shown(make_scan(folder, "scan.png", "3200x2000"));
    EXPECT_EQ(shown.detail(), QStringLiteral("none"));
    shown.preview.repaint();
    EXPECT_EQ(shown.detail(), QStringLiteral("none")) << "no load while fitted";
    // 1600 of 3200 pixels gives 0.5, although the preview was handed the full image.
    EXPECT_NEAR(shown.preview.property("bookScanDrawnScale").toDouble(), 0.5, 1e-9) << "the 1600 px display copy";
    // Two notches of 60 make one zoom step.
    const double fitted = shown.scale();
    shown.wheel(60);
    EXPECT_DOUBLE_EQ(shown.scale(), fitted);
    shown.wheel(60);
    EXPECT_GT(shown.scale(), fitted);
    // Twelve more notches zoom in far enough that the display copy at half size is too coarse and
    // the detail is wanted.
    for (int i = 0; i < 12; ++i) {
        shown.wheel(120);
    }
    ASSERT_TRUE(test::wait_until([&] { return shown.detail() == QLatin1String("ready"); }))
        << shown.detail().toStdString();
    // At 4 bytes a pixel the whole scan takes 25,600,000 bytes, well under the default budget, so
    // it is loaded at full size.
    EXPECT_DOUBLE_EQ(shown.preview.property("bookScanDetailScale").toDouble(), 1.0);
    EXPECT_GT(shown.preview.property("bookScanDetailBytes").toLongLong(), 3200LL * 2000);
    shown.preview.repaint();
    EXPECT_GT(shown.preview.property("bookScanDrawnScale").toDouble(), 0.5) << "a sharper level is drawn";
}

TEST(BookScanPreview, TheDetailKeepsToItsByteBudgetAndDecodesAtThatSize) {
    const ScratchFolder folder("velmor-book-budget");
    const ScopedEnv budget("VELMOR_BOOK_SCAN_DETAIL_BYTES", "6400000");  // a quarter of 3200 x 2000 x 4
    // A coloured gradient: at one byte a pixel, as gray can be held, the whole scan would be just
    // 6,400,000 bytes and would not press against the budget.
    ShownPreview shown(make_scan(folder, "scan.png", "3200x2000", "gradient:white-navy"));
    for (int i = 0; i < 8; ++i) {
        shown.wheel(120);
    }
    // Any state but "loading" ends the wait, a failure too, so the next line insists on "ready".
    ASSERT_TRUE(test::wait_until([&] { return shown.detail() != QLatin1String("loading"); }));
    ASSERT_EQ(shown.detail(), QStringLiteral("ready"));
    // A quarter of the bytes means half of each side: 1600 x 1000 x 4 = 6,400,000.
    EXPECT_NEAR(shown.preview.property("bookScanDetailScale").toDouble(), 0.5, 0.001);
    // The budget bounds the largest level. Levels halved again and again add up to at most a third
    // more, so the limit is 8,533,333 bytes plus a little slack.
    EXPECT_LE(shown.preview.property("bookScanDetailBytes").toLongLong(), 6400000LL * 4 / 3 + 4096);
}

TEST(BookScanPreview, UnusableBudgetsFallBackTo200MiB) {
    // Zero, a negative number and text that is no number at all; 200 * 1024 * 1024 is 209715200.
    for (const char* value : {"0", "-5", "lots"}) {
        const ScopedEnv budget("VELMOR_BOOK_SCAN_DETAIL_BYTES", value);
        EXPECT_EQ(book_scan_detail_budget(), 209715200) << value;
    }
}

TEST(BookScanPreview, AMissingScanFailsOnceAndANewScanMakesTheOldLoadStale) {
    const ScratchFolder folder("velmor-book-missing");
    const QString path = make_scan(folder, "scan.png", "3200x2000");
    ShownPreview shown(path);
    // The preview already holds the image in memory, so only the detail load, which goes back to
    // the file, notices that it is gone.
    std::filesystem::remove(std::filesystem::path(path.toStdString()));
    for (int i = 0; i < 8; ++i) {
        shown.wheel(120);
    }
    ASSERT_TRUE(test::wait_until([&] { return shown.detail() == QLatin1String("failed"); }));

    // A load under way when the scan changes is dropped when it arrives.
    const QString other = make_scan(folder, "other.png", "3200x2000");
    QImage image(other);
    shown.preview.set_image(image, image.size(), other, 0);
    for (int i = 0; i < 8; ++i) {
        shown.wheel(120);
    }
    // The wheel events are handled directly and the event loop has not run since, so the load is
    // still under way when the scan is replaced below.
    ASSERT_EQ(shown.detail(), QStringLiteral("loading"));
    QImage third = image.copy();
    // Path and size are the same as before, so the load cannot be told to be old by either of
    // them; setting the image again is enough.
    shown.preview.set_image(third, third.size(), other, 0);
    ASSERT_TRUE(test::wait_until(
        [&] { return shown.preview.property("bookScanDetailStaleLoads").toInt() == 1; }));
    // The late result was counted and dropped: the newly set scan is fitted and still has no
    // detail.
    EXPECT_EQ(shown.detail(), QStringLiteral("none"));
}

TEST(BookScanPreview, ItsColumnZoomsItFromButtonsNamedByThePrefix) {
    const ScratchFolder folder("velmor-book-column");
    QWidget page;
    auto* preview = new BookScanPreview(&page);
    // The preview and the column's widgets belong to the page, which deletes them; the prefix is
    // the start of the object names looked up below.
    page.setLayout(BookScanDialog::scan_view_column(preview, &page, QStringLiteral("bookScanSpread")));
    page.resize(800, 560);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QImage image(make_scan(folder, "scan.png", "1000x600"));
    preview->set_image(image, image.size(), QString(), 0);
    auto* zoom_in = page.findChild<QPushButton*>(QStringLiteral("bookScanSpreadZoomIn"));
    ASSERT_NE(zoom_in, nullptr);
    EXPECT_EQ(zoom_in->toolTip(),
              QStringLiteral("Zooms in on the scan to see it better. The mouse wheel zooms too, at the pointer."));
    const double fitted = preview->property("bookScanViewScale").toDouble();
    QTest::mouseClick(zoom_in, Qt::LeftButton);
    EXPECT_GT(preview->property("bookScanViewScale").toDouble(), fitted);
    // Fit has to return to the very scale the scan was first shown at, not just near it.
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("bookScanSpreadZoomFit")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(preview->property("bookScanViewScale").toDouble(), fitted);
}

}  // namespace
}  // namespace velmor::ui
