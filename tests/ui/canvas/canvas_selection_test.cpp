#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_fixtures.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/selection_snapshot.h"

namespace velmor::ui {
namespace {

struct CanvasSelection : testing::Test {
    CanvasSelection() : document(40, 30, PixelFormat::rgba8()) {
        document.add_layer(test::pixel_layer(1, Rect{0, 0, 40, 30}));
        document.set_active_layer(1);
        canvas.set_document(&document);
        canvas.set_status_callback([this](const QString& text) { statuses.push_back(text); });
        canvas.set_selection_history_callback([this](const QString& label, SelectionSnapshot before, bool) {
            history.emplace_back(label, std::move(before));
        });
    }
    ~CanvasSelection() override { canvas.set_document(nullptr); }

    [[nodiscard]] std::vector<std::uint8_t> coverage_row(int y) const {
        const PixelBuffer buffer = canvas.selection_coverage_buffer(QRect(0, y, 40, 1));
        return std::vector<std::uint8_t>(buffer.row(0).begin(), buffer.row(0).end());
    }

    Document document;
    CanvasWidget canvas;
    std::vector<QString> statuses;
    std::vector<std::pair<QString, SelectionSnapshot>> history;
};

TEST_F(CanvasSelection, NoSelectionContainsEverythingAndCoversNothing) {
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_TRUE(canvas.selection_contains(QPoint(3, 3)));
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(3, 3)), 0);
    EXPECT_FALSE(canvas.selected_document_rect().has_value());
}

TEST_F(CanvasSelection, RegionsAreClippedToTheDocument) {
    struct Case {
        QRect requested;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(-5, -5, 10, 10), QRect(0, 0, 5, 5)},
        {QRect(35, 25, 20, 20), QRect(35, 25, 5, 5)},
        {QRect(100, 100, 5, 5), QRect()},
        {QRect(2, 3, 4, 5), QRect(2, 3, 4, 5)},
    };
    for (const Case& c : cases) {
        canvas.select_region(QRegion(c.requested));
        EXPECT_EQ(canvas.selected_document_region(), QRegion(c.expected)) << c.requested.x();
        EXPECT_FALSE(canvas.selection_has_partial_alpha());
    }
}

TEST_F(CanvasSelection, ManyRectanglesAnswerLikeTheRegion) {
    QRegion region;
    for (int i = 0; i < 7; ++i) {
        region += QRect(3 + i * 5, 2 + (i % 3) * 7, 3 + i % 2, 4);
    }
    ASSERT_GT(region.rectCount(), 4);
    canvas.select_region(region);
    for (int y = -2; y < 32; ++y) {
        for (int x = -2; x < 42; ++x) {
            EXPECT_EQ(canvas.selection_contains(QPoint(x, y)), region.contains(QPoint(x, y))) << x << "," << y;
        }
    }
}

TEST_F(CanvasSelection, SelectAllTakesTheDocumentAndDeselectKeepsNothing) {
    canvas.select_all();
    EXPECT_EQ(canvas.selected_document_region(), QRegion(0, 0, 40, 30));
    canvas.clear_selection();
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_TRUE(canvas.capture_selection_snapshot().region.isEmpty());
}

TEST_F(CanvasSelection, SelectAllStopsAtTheActiveLayersArtboard) {
    Layer board(7, "board", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = Rect{10, 5, 12, 8};
    board.set_artboard(artboard);
    board.children().push_back(test::pixel_layer(8, Rect{10, 5, 12, 8}));
    document.add_layer(std::move(board));
    document.set_active_layer(8);
    canvas.select_all();
    EXPECT_EQ(canvas.selected_document_region(), QRegion(10, 5, 12, 8));
}

TEST_F(CanvasSelection, FeatherMakesASoftEdgeThatStaysWholeInside) {
    canvas.select_region(QRegion(10, 5, 20, 20));
    canvas.feather_selection(4.0);
    ASSERT_TRUE(canvas.selection_has_partial_alpha());
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(20, 15)), 255);
    const std::uint8_t edge = canvas.selection_alpha_at(QPoint(10, 15));
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(0, 15)), 0);
    // Coverage falls off monotonically across the left edge.
    const std::vector<std::uint8_t> row = coverage_row(15);
    for (int x = 1; x <= 20; ++x) {
        EXPECT_LE(row[static_cast<std::size_t>(x - 1)], row[static_cast<std::size_t>(x)]) << x;
    }
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Feathered selection by 4 px");
}

TEST_F(CanvasSelection, FeatherWithoutAPositiveRadiusDoesNothing) {
    canvas.select_region(QRegion(10, 5, 20, 20));
    for (const double radius : {0.0, -3.0, std::nan("")}) {
        canvas.feather_selection(radius);
        EXPECT_FALSE(canvas.selection_has_partial_alpha()) << radius;
    }
    EXPECT_TRUE(statuses.empty());
}

TEST_F(CanvasSelection, SmoothRoundsCornersAndRemovesSpecks) {
    canvas.select_region(QRegion(5, 5, 20, 20) + QRegion(35, 2, 1, 1));
    canvas.smooth_selection(3);
    EXPECT_FALSE(canvas.selection_contains(QPoint(35, 2)));
    EXPECT_FALSE(canvas.selection_contains(QPoint(5, 5)));
    EXPECT_TRUE(canvas.selection_contains(QPoint(15, 15)));
    EXPECT_TRUE(canvas.selection_contains(QPoint(5, 15)));
    EXPECT_EQ(statuses.back(), "Smoothed selection by 3 px");

    canvas.select_region(QRegion(5, 5, 2, 2));
    canvas.smooth_selection(4);
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(statuses.back(), "Smoothing removed the whole selection");
}

TEST_F(CanvasSelection, SoftMaskWithoutPartialValuesBecomesHard) {
    QImage mask(4, 4, QImage::Format_Grayscale8);
    mask.fill(255);
    canvas.set_selection_from_mask(QRegion(2, 2, 4, 4), QRect(2, 2, 4, 4), mask);
    EXPECT_FALSE(canvas.selection_has_partial_alpha());
    mask.setPixel(0, 0, qRgb(100, 100, 100));
    canvas.set_selection_from_mask(QRegion(2, 2, 4, 4), QRect(2, 2, 4, 4), mask);
    EXPECT_TRUE(canvas.selection_has_partial_alpha());
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(2, 2)), 100);
}

TEST_F(CanvasSelection, CoverageOfAWrongSizeClearsTheSelection) {
    canvas.select_all();
    canvas.set_selection_from_coverage(QRect(0, 0, 11, 10), PixelBuffer(10, 10, PixelFormat::gray8()));
    EXPECT_FALSE(canvas.has_selection());
}

TEST_F(CanvasSelection, SnapshotsRestoreSoftSelectionsExactly) {
    canvas.select_region(QRegion(10, 5, 20, 20));
    canvas.feather_selection(2.5);
    const SelectionSnapshot soft = canvas.capture_selection_snapshot();
    canvas.clear_selection();
    canvas.apply_selection_snapshot(soft);
    EXPECT_EQ(canvas.capture_selection_snapshot().mask, soft.mask);
    EXPECT_EQ(canvas.selected_document_region(), soft.region);
    EXPECT_TRUE(canvas.selection_has_partial_alpha());
}

TEST_F(CanvasSelection, CommandsRecordOnlyRealChanges) {
    canvas.run_selection_command(QStringLiteral("Select All"), [this] { canvas.select_all(); });
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].first, "Select All");
    EXPECT_TRUE(history[0].second.region.isEmpty());
    canvas.run_selection_command(QStringLiteral("Select All"), [this] { canvas.select_all(); });
    EXPECT_EQ(history.size(), 1u);
}

TEST_F(CanvasSelection, LimitedPixelsScaleAlphaByCoverage) {
    PixelBuffer pixels(4, 1, PixelFormat::rgb8());
    pixels.clear(200);
    canvas.select_region(QRegion(11, 0, 2, 1));
    const PixelBuffer limited = pixels_limited_to_selection(canvas, pixels, QRect(10, 0, 4, 1));
    ASSERT_EQ(limited.format(), PixelFormat::rgba8());
    const std::uint8_t expected_alpha[] = {0, 255, 255, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(limited.pixel(x, 0)[0], 200);
        EXPECT_EQ(limited.pixel(x, 0)[3], expected_alpha[x]) << x;
    }
}

TEST_F(CanvasSelection, BlendKeepsUnselectedPixelsUnfiltered) {
    PixelBuffer unfiltered(3, 1, PixelFormat::rgba8());
    unfiltered.clear(0);
    PixelBuffer filtered(3, 1, PixelFormat::rgba8());
    filtered.clear(254);
    QImage mask(3, 1, QImage::Format_Grayscale8);
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    mask.setPixel(1, 0, qRgb(127, 127, 127));
    mask.setPixel(2, 0, qRgb(255, 255, 255));
    canvas.set_selection_from_mask(QRegion(1, 0, 2, 1), QRect(0, 0, 3, 1), mask);
    blend_by_selection_coverage(filtered, unfiltered, QRect(0, 0, 3, 1), filter_selection(canvas));
    const auto rgba = [&](int x) {
        const std::uint8_t* p = filtered.pixel(x, 0);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(rgba(0), (std::array<int, 4>{0, 0, 0, 0}));
    // Straight alpha: mixed with a transparent pixel, the colour stays and
    // only alpha is mixed.
    EXPECT_EQ(rgba(1), (std::array<int, 4>{254, 254, 254, 127}));
    EXPECT_EQ(rgba(2), (std::array<int, 4>{254, 254, 254, 254}));
}

}  // namespace
}  // namespace velmor::ui
