// The pieces the Export for Web panes paint with: smooth downscaled copies
// made on a worker and kept per picture and size, the palette swatch grid,
// the button that keeps room for its other label and the first-Show hook.

#include "ui/export/web_export_pane_parts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

// An upper bound for a slow machine, not a delay: each wait ends as soon as its condition holds.
constexpr int kWaitMs = 20000;

QImage picture(int width, int height, int shade) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(shade, 255 - shade, 40));
    return image;
}

// Draws the cache's picture into a 100 × 50 display of `target` device pixels.
void draw(ScaledImageCache& cache, QSize target) {
    // The canvas is never cleared or read; the tests look only at the state of the cache. The
    // target is passed separately, so this small canvas can stand for a display of any pixel size.
    QImage canvas(100, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    cache.draw(painter, QRectF(0, 0, 100, 50), QRectF(0, 0, 100, 50), target, true);
}

bool wait_scaled(const ScaledImageCache& cache) {
    // qWaitFor keeps processing events while it waits, which lets the worker's result reach this
    // thread. A plain sleep would never see scaling end.
    return QTest::qWaitFor([&] { return !cache.scaling(); }, kWaitMs);
}

class ScaledCopies : public ::testing::Test {
protected:
    ~ScaledCopies() override {
        (void)wait_for_tracked_background_workers(std::chrono::milliseconds(kWaitMs));
        // Results already posted are delivered here, while owner_ still exists: members are
        // destroyed only after the destructor body.
        QCoreApplication::processEvents();
    }
    QWidget owner_;
};

TEST_F(ScaledCopies, ALargePictureGetsOneSmoothCopyPerSize) {
    ScaledImageCache cache(&owner_);
    cache.set_source(picture(400, 200, 10));
    const qint64 key = cache.source().cacheKey();
    draw(cache, QSize(100, 50));
    EXPECT_TRUE(cache.scaling());
    ASSERT_TRUE(wait_scaled(cache));
    EXPECT_TRUE(cache.has_copy(key));
    EXPECT_EQ(cache.scaled_size(), QSize(100, 50));
    draw(cache, QSize(100, 50));
    EXPECT_FALSE(cache.scaling());  // the copy is used, nothing asked again

    // A zoom: a new size drops every copy and asks for one at that size.
    draw(cache, QSize(200, 100));
    // The old copy is gone as soon as the draw returns, before the new one has arrived.
    EXPECT_EQ(cache.copies(), 0U);
    ASSERT_TRUE(wait_scaled(cache));
    EXPECT_TRUE(cache.has_copy(key));
    EXPECT_EQ(cache.scaled_size(), QSize(200, 100));
}

TEST_F(ScaledCopies, PicturesNoWiderThanTheirDisplayAreDrawnAsTheyAre) {
    ScaledImageCache cache(&owner_);
    // A target as wide as the picture or wider needs no downscaling, and one with a zero or
    // negative side must not start a job at all.
    for (const QSize target : {QSize(400, 200), QSize(800, 400), QSize(0, 50), QSize(100, -1)}) {
        cache.set_source(picture(400, 200, 30));
        draw(cache, target);
        EXPECT_FALSE(cache.scaling()) << target.width() << "x" << target.height();
        EXPECT_EQ(cache.copies(), 0U);
    }
}

TEST_F(ScaledCopies, ACopyOfAnOldSizeIsDroppedAndTheNewestRequestServedNext) {
    ScaledImageCache cache(&owner_);
    cache.set_source(picture(400, 200, 50));
    const qint64 key = cache.source().cacheKey();
    draw(cache, QSize(100, 50));
    ASSERT_TRUE(cache.scaling());
    // One job runs and one request waits. 120 × 60 is overwritten before it starts, and the 100 ×
    // 50 result is thrown away on arrival because its size is no longer wanted, so a single copy
    // remains.
    draw(cache, QSize(120, 60));  // pending while the first job is out
    draw(cache, QSize(140, 70));  // replaces it
    ASSERT_TRUE(wait_scaled(cache));
    EXPECT_EQ(cache.scaled_size(), QSize(140, 70));
    EXPECT_EQ(cache.copies(), 1U);
    EXPECT_TRUE(cache.has_copy(key));
}

TEST_F(ScaledCopies, SixtyFiveSourcesKeepTheSixtyFourLatest) {
    ScaledImageCache cache(&owner_);
    std::vector<qint64> keys;
    // All sources share one target size, since a new size would drop every copy. The 65th copy
    // pushes out the first.
    for (int index = 0; index < 65; ++index) {
        cache.set_source(picture(40, 20, index));
        keys.push_back(cache.source().cacheKey());
        draw(cache, QSize(20, 10));
        ASSERT_TRUE(wait_scaled(cache)) << index;
    }
    EXPECT_EQ(cache.copies(), 64U);
    EXPECT_FALSE(cache.has_copy(keys.front()));
    EXPECT_TRUE(cache.has_copy(keys[1]));
    EXPECT_TRUE(cache.has_copy(keys.back()));
}

TEST_F(ScaledCopies, ACopyArrivingAfterItsOwnerIsGoneDoesNothing) {
    auto owner = std::make_unique<QWidget>();
    auto cache = std::make_unique<ScaledImageCache>(owner.get());
    // A large picture makes it likely that the job is still running when the cache and its owner
    // go away. There is no value to compare: the test passes if delivering the late result does
    // not crash.
    cache->set_source(picture(3000, 3000, 90));
    draw(*cache, QSize(100, 50));
    cache.reset();
    owner.reset();
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(kWaitMs)));
    QCoreApplication::processEvents();
}

TEST(PaletteSwatchGrid, RowsOfThirtyTwoColours) {
    PaletteSwatches swatches;
    struct Case {
        std::size_t count;
        int height;
    };
    // The height is 9 per row plus 3, with at least one row: 257 colours need 9 rows, so 9 × 9 + 3
    // = 84. The width follows the same rule, 32 × 9 + 3 = 291.
    for (const Case c : {Case{0, 12}, Case{1, 12}, Case{32, 12}, Case{33, 21}, Case{257, 84}}) {
        swatches.set_colors(std::vector<std::uint32_t>(c.count, 0x00336699U));
        EXPECT_EQ(swatches.height(), c.height) << c.count;
        EXPECT_EQ(swatches.property("webExportPaletteCount").toInt(), static_cast<int>(c.count));
        EXPECT_EQ(swatches.sizeHint(), QSize(291, c.height));
    }
    // Colours are drawn opaque whatever their alpha says.
    swatches.set_colors({0x00FF0000U, 0x8000FF00U});
    swatches.resize(291, swatches.height());
    const QImage shot = swatches.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 0));
    // The second swatch starts 9 pixels after the first, so 5 + 9 = 14 falls inside it.
    EXPECT_EQ(shot.pixel(14, 5), qRgb(0, 255, 0));
}

TEST(WideButton, KeepsRoomForTheWiderLabel) {
    QPushButton plain(QStringLiteral("Go"));
    WidePushButton wide(QStringLiteral("Go"), QStringLiteral("Go somewhere far away"));
    const QFontMetrics metrics(wide.font());
    const int extra = metrics.horizontalAdvance(QStringLiteral("Go somewhere far away")) -
                      metrics.horizontalAdvance(QStringLiteral("Go"));
    // Only the difference between the two texts is added, which keeps the style's own padding and
    // the height unchanged.
    EXPECT_EQ(wide.sizeHint(), QSize(plain.sizeHint().width() + extra, plain.sizeHint().height()));
    EXPECT_EQ(wide.minimumSizeHint().width(), plain.minimumSizeHint().width() + extra);
    EXPECT_LE(wide.minimumSizeHint().width(), wide.sizeHint().width());
    // A narrower alternate leaves the hints alone.
    WidePushButton pause(QStringLiteral("Pause"), QStringLiteral("P"));
    QPushButton pause_plain(QStringLiteral("Pause"));
    EXPECT_EQ(pause.sizeHint(), pause_plain.sizeHint());
}

TEST(FirstShow, RunsOnceOnTheFirstShowOnly) {
    QWidget widget;
    int runs = 0;
    // The hook is a child of widget but lives on the stack, so it must be declared after it: it is
    // then destroyed first and leaves the parent's child list before the parent would delete it.
    OnFirstShow hook([&runs] { ++runs; }, &widget);
    widget.installEventFilter(&hook);
    EXPECT_EQ(runs, 0);
    widget.show();
    EXPECT_EQ(runs, 1);
    widget.hide();
    widget.show();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(widget.isVisible());  // the Show itself was not swallowed
}

}  // namespace
}  // namespace velmor::ui
