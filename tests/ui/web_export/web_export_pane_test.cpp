// The Export for Web preview pane: which pictures it paints in each mode,
// its note, the split line drag and the pictures it keeps.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "ui/web_export/web_export_pane.h"

namespace velmor::ui {
namespace {

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The colour painted at a point of the shown pane.
QColor painted_at(WebExportPane& pane, QPoint point) { return pane.grab().toImage().pixelColor(point); }

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane.resize(320, 280);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }

    WebExportPane pane;
    const QImage red = solid({100, 100}, Qt::red);
    const QImage blue = solid({100, 100}, Qt::blue);
};

TEST_F(PaneTest, EachModePaintsItsPicture) {
    struct Case {
        int mode;
        bool with_result;
        QPoint at;
        QColor expected;
    };
    // The picture is fitted into the middle of the pane; the split line sits at the middle.
    const Case cases[] = {
        {1, true, {160, 140}, Qt::red},   // original only
        {2, true, {160, 140}, Qt::blue},  // result only
        {2, false, {160, 140}, Qt::red},  // result only, without a result: the original
        {0, true, {130, 140}, Qt::red},   // split: the original left of the line
        {0, true, {190, 140}, Qt::blue},  // and the result right of it
    };
    for (const Case& c : cases) {
        pane.view_mode = c.mode;
        pane.set_images(red, c.with_result ? blue : QImage());
        EXPECT_EQ(painted_at(pane, c.at), c.expected) << c.mode << " " << c.with_result << " " << c.at.x();
    }
}

TEST_F(PaneTest, ANoteHidesThePictures) {
    pane.view_mode = 1;
    pane.set_images(red, blue);
    pane.note = QStringLiteral("JPEG at these settings has no quality to reduce.");
    pane.update();
    EXPECT_NE(painted_at(pane, {160, 100}), QColor(Qt::red));
}

TEST_F(PaneTest, TheSameImagesKeepTheirSourcesAndAMissingOriginalTakesTheResultsSize) {
    pane.set_images(red, blue);
    const qint64 original = pane.original_cache().source().cacheKey();
    pane.set_images(red, blue);
    EXPECT_EQ(pane.original_cache().source().cacheKey(), original);
    EXPECT_EQ(pane.property("webExportResultKey").toLongLong(), blue.cacheKey());
    pane.set_images(QImage(), solid({40, 30}, Qt::green));
    EXPECT_EQ(pane.logical_size(), QSize(40, 30));
}

TEST_F(PaneTest, TheSplitLineFollowsADragWithinThePane) {
    pane.set_images(red, blue);
    struct Case {
        int to_x;
        double expected;
    };
    for (const Case c : {Case{80, 0.25}, Case{-50, 0.0}, Case{900, 1.0}}) {
        pane.split_position = 0.5;
        QTest::mousePress(&pane, Qt::LeftButton, {}, QPoint(163, 140));
        QTest::mouseMove(&pane, QPoint(c.to_x, 140));
        QTest::mouseRelease(&pane, Qt::LeftButton, {}, QPoint(c.to_x, 140));
        EXPECT_DOUBLE_EQ(pane.split_position, c.expected) << c.to_x;
        EXPECT_DOUBLE_EQ(pane.property("webExportSplit").toDouble(), c.expected);
    }
}

TEST_F(PaneTest, APressFarFromTheSplitLinePansInstead) {
    pane.set_images(solid({2000, 2000}, Qt::red), solid({2000, 2000}, Qt::blue));
    pane.zoom_to(1.0);
    const QPointF before = pane.view_state().pan_offset;
    QTest::mousePress(&pane, Qt::LeftButton, {}, QPoint(169, 140));
    QTest::mouseMove(&pane, QPoint(120, 100));
    QTest::mouseRelease(&pane, Qt::LeftButton, {}, QPoint(120, 100));
    EXPECT_DOUBLE_EQ(pane.split_position, 0.5);
    EXPECT_NE(pane.view_state().pan_offset, before);
}

}  // namespace
}  // namespace velmor::ui
