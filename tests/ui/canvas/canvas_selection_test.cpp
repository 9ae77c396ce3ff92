/*
 * Exercises the selection of a canvas that stands alone, with a small document and no main window.
 * The tests set a selection as a region, mask, coverage buffer or marquee shape, then read it back
 * as region, per-pixel coverage or snapshot. Combining tests follow a fixed order: set the base,
 * capture it as the before-edit copy, choose the operation, combine, and clear the copy. What the
 * canvas reports through its callbacks is collected in two lists, one of status texts and one of
 * history steps with the snapshot from before the change.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_fixtures.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/session/selection_snapshot.h"

namespace velmor::ui {
namespace {

// A 40 × 30 document with one pixel layer of the same size, shown on a canvas that reports into
// statuses and history. The canvas is given a pointer to the document, so document is declared
// first and destroyed after it.
struct CanvasSelection : testing::Test {
    CanvasSelection() : document(40, 30, PixelFormat::rgba8()) {
        document.add_layer(test::pixel_layer(1, Rect{0, 0, 40, 30}));
        document.set_active_layer(1);
        canvas.set_document(&document);
        canvas.set_status_callback([this](const QString& text) { statuses.push_back(text); });
        // Keeps the label and the state before the change; the bool isn't used by these tests.
        canvas.set_selection_history_callback([this](const QString& label, SelectionSnapshot before, bool) {
            history.emplace_back(label, std::move(before));
        });
    }
    // Detaches the document while all members still exist. They are destroyed in reverse order, so
    // statuses and history, which the callbacks write to, go before the canvas.
    ~CanvasSelection() override { canvas.set_document(nullptr); }

    // Coverage of one document row over the full width of 40, so an index into the result is a
    // document x.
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
    // Without a selection nothing is restricted, so contains says yes while the coverage is 0.
    // Code that reads the coverage has to ask has_selection first to tell this from an unselected
    // pixel.
    EXPECT_TRUE(canvas.selection_contains(QPoint(3, 3)));
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(3, 3)), 0);
    EXPECT_FALSE(canvas.selected_document_rect().has_value());
}

TEST_F(CanvasSelection, RegionsAreClippedToTheDocument) {
    struct Case {
        QRect requested;
        QRect expected;
    };
    // Cut at the top left, cut at the bottom right, wholly outside and wholly inside. A rectangle
    // beyond the document leaves an empty region, not one moved to the edge.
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
        // Steps of 5 with widths of 3 or 4 leave a gap of at least one column: x 3 to 5, 8 to 11,
        // 13 to 15 and so on. No two rectangles merge, and the last ends at x 35 inside the
        // document, so clipping changes nothing.
        region += QRect(3 + i * 5, 2 + (i % 3) * 7, 3 + i % 2, 4);
    }
    ASSERT_GT(region.rectCount(), 4);
    canvas.select_region(region);
    // Goes two pixels past each side of the canvas, where lookups must answer no instead of
    // reading outside their data.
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
    // The active layer is the child, not the group, so select_all has to find the artboard through
    // the parent. The child goes in before the group is moved into the document.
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
    // Ten pixels from the nearest edge, out of reach of a feather of 4, so the centre keeps full
    // coverage; x = 0 lies ten pixels outside and gets none.
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(20, 15)), 255);
    const std::uint8_t edge = canvas.selection_alpha_at(QPoint(10, 15));
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(0, 15)), 0);
    // Coverage falls off monotonically across the left edge.
    const std::vector<std::uint8_t> row = coverage_row(15);
    // Compares neighbours from x 0 up to the middle of the selection. Equal values are allowed,
    // since the row is flat at 0 outside and at 255 inside.
    for (int x = 1; x <= 20; ++x) {
        EXPECT_LE(row[static_cast<std::size_t>(x - 1)], row[static_cast<std::size_t>(x)]) << x;
    }
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Feathered selection by 4 px");
}

TEST_F(CanvasSelection, FeatherWithoutAPositiveRadiusDoesNothing) {
    canvas.select_region(QRegion(10, 5, 20, 20));
    // NaN compares false with everything, so a check for radius <= 0 alone would let it through.
    // The empty status list shows that no feather was reported either.
    for (const double radius : {0.0, -3.0, std::nan("")}) {
        canvas.feather_selection(radius);
        EXPECT_FALSE(canvas.selection_has_partial_alpha()) << radius;
    }
    EXPECT_TRUE(statuses.empty());
}

TEST_F(CanvasSelection, SmoothRoundsCornersAndRemovesSpecks) {
    // A 20 × 20 square and a lone pixel in one region. Smoothing by 3 drops the pixel and the
    // square's corner (5, 5) but keeps (5, 15), the middle of a straight side.
    canvas.select_region(QRegion(5, 5, 20, 20) + QRegion(35, 2, 1, 1));
    canvas.smooth_selection(3);
    EXPECT_FALSE(canvas.selection_contains(QPoint(35, 2)));
    EXPECT_FALSE(canvas.selection_contains(QPoint(5, 5)));
    EXPECT_TRUE(canvas.selection_contains(QPoint(15, 15)));
    EXPECT_TRUE(canvas.selection_contains(QPoint(5, 15)));
    EXPECT_EQ(statuses.back(), "Smoothed selection by 3 px");

    // A 2 × 2 square is too small to survive a radius of 4, so the whole selection goes and the
    // status says so instead of giving the radius.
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
    // One partial value is enough to make the selection soft. Equal channels give a grey of
    // exactly 100, and mask pixel (0, 0) lies at document (2, 2).
    mask.setPixel(0, 0, qRgb(100, 100, 100));
    canvas.set_selection_from_mask(QRegion(2, 2, 4, 4), QRect(2, 2, 4, 4), mask);
    EXPECT_TRUE(canvas.selection_has_partial_alpha());
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(2, 2)), 100);
}

TEST_F(CanvasSelection, CoverageOfAWrongSizeClearsTheSelection) {
    // Starts from a full selection, so that the clearing shows. The rectangle is 11 wide and the
    // buffer 10, and the mismatch ends with no selection instead of the old one.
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
    // Compares the masks pixel by pixel, so a restore that feathered again or rounded the coverage
    // would fail.
    EXPECT_EQ(canvas.capture_selection_snapshot().mask, soft.mask);
    EXPECT_EQ(canvas.selected_document_region(), soft.region);
    EXPECT_TRUE(canvas.selection_has_partial_alpha());
}

TEST_F(CanvasSelection, CommandsRecordOnlyRealChanges) {
    canvas.run_selection_command(QStringLiteral("Select All"), [this] { canvas.select_all(); });
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].first, "Select All");
    EXPECT_TRUE(history[0].second.region.isEmpty());
    // Runs the same command on a canvas that is already fully selected. State before and after are
    // equal, so no second step may appear.
    canvas.run_selection_command(QStringLiteral("Select All"), [this] { canvas.select_all(); });
    EXPECT_EQ(history.size(), 1u);
}

TEST_F(CanvasSelection, LimitedPixelsScaleAlphaByCoverage) {
    PixelBuffer pixels(4, 1, PixelFormat::rgb8());
    pixels.clear(200);
    canvas.select_region(QRegion(11, 0, 2, 1));
    // The buffer starts at document x 10, so the selected columns 11 and 12 are its pixels 1 and
    // 2. An alpha channel is added to the RGB input; the colour stays 200 even where the alpha
    // becomes 0.
    const PixelBuffer limited = pixels_scaled_by_selection_coverage(canvas, pixels, QRect(10, 0, 4, 1));
    ASSERT_EQ(limited.format(), PixelFormat::rgba8());
    const std::uint8_t expected_alpha[] = {0, 255, 255, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(limited.pixel(x, 0)[0], 200);
        EXPECT_EQ(limited.pixel(x, 0)[3], expected_alpha[x]) << x;
    }
}

TEST_F(CanvasSelection, BlendMixesOnlyUnderTheSoftMask) {
    PixelBuffer unfiltered(3, 1, PixelFormat::rgba8());
    unfiltered.clear(0);
    PixelBuffer filtered(3, 1, PixelFormat::rgba8());
    filtered.clear(254);
    QImage mask(3, 1, QImage::Format_Grayscale8);
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    mask.setPixel(1, 0, qRgb(127, 127, 127));
    mask.setPixel(2, 0, qRgb(255, 255, 255));
    // The mask covers x 0 to 2, but its coverage at x 0 is 0 and the region starts at x 1.
    canvas.set_selection_from_mask(QRegion(1, 0, 2, 1), QRect(0, 0, 3, 1), mask);
    const FilterSelection selection = filter_selection(canvas);
    // The bounds follow the region, not the rectangle passed in with the mask. The extra
    // parentheses keep the commas in the braces from splitting the macro's argument.
    ASSERT_EQ(selection.mask_bounds, (Rect{1, 0, 2, 1}));
    blend_by_selection_coverage(filtered, unfiltered, QRect(0, 0, 3, 1), selection);
    // Widens the bytes to int, so that a failed comparison prints numbers instead of characters.
    // Pixel 1 expects 254 × 127 / 255 = 126.5, rounded to 127, as its alpha.
    const auto rgba = [&](int x) {
        const std::uint8_t* p = filtered.pixel(x, 0);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Outside the mask the blend leaves the pixel; restoring it is the caller's step.
    EXPECT_EQ(rgba(0), (std::array<int, 4>{254, 254, 254, 254}));
    // Straight alpha: mixed with a transparent pixel, the colour stays and
    // only alpha is mixed.
    EXPECT_EQ(rgba(1), (std::array<int, 4>{254, 254, 254, 127}));
    EXPECT_EQ(rgba(2), (std::array<int, 4>{254, 254, 254, 254}));
}

TEST_F(CanvasSelection, BlendLeavesAHardSelectionToTheRestore) {
    PixelBuffer unfiltered(3, 1, PixelFormat::rgba8());
    unfiltered.clear(0);
    PixelBuffer filtered(3, 1, PixelFormat::rgba8());
    filtered.clear(254);
    canvas.select_region(QRegion(1, 0, 1, 1));
    const FilterSelection selection = filter_selection(canvas);
    // A hard selection carries no mask, so the blend has nothing to weigh and leaves the filtered
    // pixels alone, even those outside the selection.
    ASSERT_TRUE(selection.mask.empty());
    blend_by_selection_coverage(filtered, unfiltered, QRect(0, 0, 3, 1), selection);
    EXPECT_EQ(filtered.pixel(0, 0)[0], 254);
    EXPECT_EQ(filtered.pixel(2, 0)[0], 254);
}

}  // namespace
}  // namespace velmor::ui

// ---- Modes, options, combining, history and concurrent lookups.

namespace velmor::ui {
namespace {

// Regions made from masks list one rectangle per row run: compare pixels.
bool same_pixels(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

// A Grayscale8 mask of one value over the rectangle's size.
QImage flat_mask(const QRect& rect, std::uint8_t value) {
    // Its pixel (0, 0) stands for the rectangle's top left corner; the position itself isn't
    // stored, so callers pass the rectangle along with the mask.
    QImage mask(rect.size(), QImage::Format_Grayscale8);
    mask.fill(value);
    return mask;
}

TEST_F(CanvasSelection, ToolSlotsKeepTheirOwnModes) {
    EXPECT_EQ(CanvasWidget::selection_tool_index(CanvasTool::Marquee), 0);
    EXPECT_EQ(CanvasWidget::selection_tool_index(CanvasTool::PolygonalLasso), 8);
    EXPECT_EQ(CanvasWidget::selection_tool_index(CanvasTool::SelectionBrush), 10);
    // A tool without a slot gets -1. Its mode then reads as New, and setting one is ignored
    // without a call to the callback.
    EXPECT_EQ(CanvasWidget::selection_tool_index(CanvasTool::Brush), -1);
    EXPECT_EQ(canvas.selection_mode_for_tool(CanvasTool::SelectionBrush), SelectionMode::Add);
    EXPECT_EQ(canvas.selection_mode_for_tool(CanvasTool::Brush), SelectionMode::New);

    std::vector<SelectionMode> told;
    canvas.set_selection_mode_changed_callback([&](SelectionMode mode) { told.push_back(mode); });
    canvas.set_selection_mode_for_tool(CanvasTool::Brush, SelectionMode::Subtract);
    EXPECT_EQ(canvas.selection_mode_for_tool(CanvasTool::Brush), SelectionMode::New);
    EXPECT_TRUE(told.empty());

    // Intersect is stored in the Lasso's slot, so the Marquee still has New. It comes back when
    // the Lasso is chosen again, even though a tool without a slot was active in between.
    canvas.set_tool(CanvasTool::Lasso);
    canvas.set_selection_mode(SelectionMode::Intersect);
    canvas.set_tool(CanvasTool::Marquee);
    EXPECT_EQ(canvas.selection_mode(), SelectionMode::New);
    canvas.set_tool(CanvasTool::Brush);  // no slot: the mode stays
    EXPECT_EQ(canvas.selection_mode(), SelectionMode::New);
    canvas.set_tool(CanvasTool::Lasso);
    EXPECT_EQ(canvas.selection_mode(), SelectionMode::Intersect);
    EXPECT_EQ(told.back(), SelectionMode::Intersect);
}

TEST_F(CanvasSelection, ModifiersCountOnlyWithASelection) {
    canvas.set_tool(CanvasTool::Marquee);
    canvas.set_selection_mode(SelectionMode::Subtract);
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::AltModifier;
    // There is no selection yet, so Shift and Alt are ignored and the stored mode is returned.
    EXPECT_EQ(canvas.selection_operation(both), SelectionMode::Subtract);
    canvas.select_region(QRegion(0, 0, 4, 4));
    struct Case {
        Qt::KeyboardModifiers modifiers;
        SelectionMode expected;
    };
    // With a selection, Shift and Alt together intersect, Shift adds and Alt subtracts, whatever
    // mode is stored. Control isn't one of these modifiers, so like no key at all it leaves the
    // stored Subtract.
    const Case cases[] = {
        {both, SelectionMode::Intersect},
        {Qt::ShiftModifier, SelectionMode::Add},
        {Qt::AltModifier, SelectionMode::Subtract},
        {Qt::NoModifier, SelectionMode::Subtract},
        {Qt::ControlModifier, SelectionMode::Subtract},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas.selection_operation(c.modifiers), c.expected) << c.modifiers.toInt();
    }
}

TEST_F(CanvasSelection, StoredOptionsAreClamped) {
    struct Case {
        int width, height, radius, feather;
        QSize size;
        int stored_radius, stored_feather;
    };
    // The limits are 1 to 30000 for each side, 0 to 512 for the corner radius and 0 to 1000 for
    // the feather. The first two rows go past them on both ends, the third sits on the upper ones
    // and the last must pass unchanged.
    const Case cases[] = {
        {0, 40000, -5, 2000, QSize(1, 30000), 0, 1000},
        {1, 2, 600, -1, QSize(1, 2), 512, 0},
        {30000, 30001, 512, 1000, QSize(30000, 30000), 512, 1000},
        {640, 480, 7, 3, QSize(640, 480), 7, 3},
    };
    for (const Case& c : cases) {
        canvas.set_marquee_fixed_size(c.width, c.height);
        canvas.set_marquee_corner_radius(c.radius);
        canvas.set_selection_feather_radius(c.feather);
        EXPECT_EQ(canvas.marquee_fixed_size(), c.size);
        EXPECT_EQ(canvas.marquee_corner_radius(), c.stored_radius);
        EXPECT_EQ(canvas.selection_feather_radius(), c.stored_feather);
    }
}

TEST_F(CanvasSelection, HardCombinationFollowsTheGestureOperation) {
    const QRegion base(0, 0, 10, 10);
    const QRegion shape(5, 5, 10, 10);
    struct Case {
        QRegion before;
        SelectionMode op;
        QRegion shape;
        QRegion expected;
    };
    // Base and shape overlap in the square (5, 5) to (9, 9). A value outside the enum acts like
    // New. Over an empty base, Subtract gives nothing, while Add and Intersect give the shape. An
    // empty shape keeps a hard base, even with New.
    const Case cases[] = {
        {base, SelectionMode::New, shape, shape},
        {base, SelectionMode::Add, shape, base.united(shape)},
        {base, SelectionMode::Subtract, shape, base.subtracted(shape)},
        {base, SelectionMode::Intersect, shape, base.intersected(shape)},
        {base, static_cast<SelectionMode>(7), shape, shape},
        {QRegion(), SelectionMode::Subtract, shape, QRegion()},
        {QRegion(), SelectionMode::Add, shape, shape},
        {QRegion(), SelectionMode::Intersect, shape, shape},
        {base, SelectionMode::New, QRegion(), base},
        {base, SelectionMode::Subtract, QRegion(), base},
    };
    for (const Case& c : cases) {
        canvas.select_region(c.before);
        // The combination starts from this copy and not from the live selection, so a gesture can
        // combine again on each move without piling up its shapes. It is dropped at the end of the
        // row, before the next base is set.
        canvas.capture_selection_before_edit();
        canvas.set_gesture_selection_operation(c.op);
        canvas.combine_selection_from_region(c.shape);
        EXPECT_EQ(canvas.selected_document_region(), c.expected) << static_cast<int>(c.op);
        EXPECT_FALSE(canvas.selection_has_partial_alpha());
        canvas.clear_selection_before_edit();
    }
}

TEST_F(CanvasSelection, SoftCombinationMixesCoverage) {
    const QRect rect(4, 4, 8, 8);
    struct Case {
        std::uint8_t base, shape;
        SelectionMode op;
        std::uint8_t expected;
    };
    // Subtract gives base × (255 - shape) / 255, rounded down: 200 × 155 / 255 = 121.6 becomes
    // 121, and 128 × 127 / 255 = 63.7 becomes 63. Add takes the larger value, Intersect the
    // smaller one, and New the shape's own.
    const Case cases[] = {
        {200, 100, SelectionMode::Subtract, 121}, {255, 128, SelectionMode::Subtract, 127},
        {128, 128, SelectionMode::Subtract, 63},  {128, 255, SelectionMode::Subtract, 0},
        {100, 200, SelectionMode::Add, 200},      {100, 200, SelectionMode::Intersect, 100},
        {100, 50, SelectionMode::New, 50},
    };
    for (const Case& c : cases) {
        canvas.set_selection_from_mask(QRegion(rect), rect, flat_mask(rect, c.base));
        canvas.capture_selection_before_edit();
        canvas.set_gesture_selection_operation(c.op);
        canvas.combine_selection_from_mask(rect, flat_mask(rect, c.shape));
        EXPECT_EQ(canvas.selection_alpha_at(QPoint(6, 6)), c.expected)
            << int(c.base) << " " << int(c.shape) << " " << static_cast<int>(c.op);
        canvas.clear_selection_before_edit();
    }
}

TEST_F(CanvasSelection, CombinationsWithoutPartialCoverageBecomeHard) {
    const QRect rect(0, 0, 10, 10);
    canvas.set_selection_from_mask(QRegion(rect), rect, flat_mask(rect, 128));
    canvas.capture_selection_before_edit();
    // Add takes the larger of 128 and 255, so all pixels end at 255. A mask without partial values
    // is dropped, and the outline then equals the region.
    canvas.set_gesture_selection_operation(SelectionMode::Add);
    canvas.combine_selection_from_mask(QRect(0, 0, 10, 10), flat_mask(rect, 255));
    EXPECT_FALSE(canvas.selection_has_partial_alpha());
    EXPECT_TRUE(same_pixels(canvas.selected_document_region(), QRegion(rect)));
    EXPECT_EQ(canvas.selection_outline_region(), canvas.selected_document_region());
}

TEST_F(CanvasSelection, EmptyShapesOverASoftBase) {
    const QRect rect(2, 2, 6, 6);
    for (const SelectionMode op : {SelectionMode::New, SelectionMode::Add, SelectionMode::Subtract}) {
        canvas.set_selection_from_mask(QRegion(rect), rect, flat_mask(rect, 90));
        canvas.capture_selection_before_edit();
        canvas.set_gesture_selection_operation(op);
        canvas.combine_selection_from_region(QRegion());
        // A soft base differs from a hard one here: with New, an empty shape clears it, while a
        // hard base would stay. Add and Subtract leave the coverage at 90.
        if (op == SelectionMode::New) {
            EXPECT_FALSE(canvas.has_selection());
        } else {
            EXPECT_EQ(canvas.selection_alpha_at(QPoint(3, 3)), 90) << static_cast<int>(op);
        }
        canvas.clear_selection_before_edit();
    }
}

TEST_F(CanvasSelection, MasksPastTheCanvasAreCropped) {
    const QRect rect(30, 20, 20, 20);  // the canvas is 40 × 30
    QImage mask = flat_mask(rect, 77);
    // The last mask pixel that still lies on the canvas: (30 + 9, 20 + 9) = (39, 29). Its own
    // value shows that the crop keeps the top left part in place.
    mask.scanLine(9)[9] = 200;  // document (39, 29)
    canvas.set_selection_from_mask(QRegion(rect), rect, mask);
    EXPECT_EQ(canvas.selection_mask_rect(), QRect(30, 20, 10, 10));
    EXPECT_EQ(canvas.selection_mask().size(), QSize(10, 10));
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(39, 29)), 200);
    // Coverage 77 is below the outline's threshold of 128, yet the pixel stays selected; the
    // region covers all that is left of the mask, the outline one pixel.
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(30, 20)), 77);
    EXPECT_TRUE(same_pixels(canvas.selected_document_region(), QRegion(30, 20, 10, 10)));
    // The outline follows coverage of 128 and above.
    EXPECT_TRUE(same_pixels(canvas.selection_outline_region(), QRegion(39, 29, 1, 1)));
}

TEST_F(CanvasSelection, AMaskBelowHalfCoverageIsOutlinedByItsRegion) {
    const QRect rect(4, 4, 6, 6);
    canvas.set_selection_from_mask(QRegion(rect), rect, flat_mask(rect, 100));
    EXPECT_TRUE(canvas.selection_has_partial_alpha());
    // No pixel reaches 128, so the threshold would leave a selection with no outline at all. The
    // region is used in its place.
    EXPECT_TRUE(same_pixels(canvas.selection_outline_region(), QRegion(rect)));
}

TEST_F(CanvasSelection, OneStepMaskRecordsOnlyChanges) {
    const QRect rect(0, 0, 8, 8);
    canvas.apply_selection_mask(rect, flat_mask(rect, 255), SelectionMode::Add, QStringLiteral("Color Range"));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].first, "Color Range");
    EXPECT_TRUE(same_pixels(canvas.selected_document_region(), QRegion(rect)));
    // Adding the same mask again changes nothing, so the history stays at one step. The operation
    // passed in must not outlast the call either: the gesture operation reads New afterwards.
    canvas.apply_selection_mask(rect, flat_mask(rect, 255), SelectionMode::Add, QStringLiteral("Color Range"));
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(canvas.gesture_selection_operation(), SelectionMode::New);
}

TEST_F(CanvasSelection, GrayscaleExchangeRoundTrips) {
    canvas.set_selection_from_mask(QRegion(5, 5, 4, 4), QRect(5, 5, 4, 4), flat_mask(QRect(5, 5, 4, 4), 60));
    // The buffer has the size of the canvas, not of the mask, so its indices are document
    // positions; pixels outside the selection hold 0.
    const PixelBuffer gray = canvas.selection_as_grayscale();
    ASSERT_EQ(gray.width(), 40);
    ASSERT_EQ(gray.height(), 30);
    EXPECT_EQ(gray.row(6)[6], 60);
    EXPECT_EQ(gray.row(0)[0], 0);
    canvas.clear_selection();
    canvas.apply_grayscale_to_selection(gray);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(8, 8)), 60);
    EXPECT_TRUE(same_pixels(canvas.selected_document_region(), QRegion(5, 5, 4, 4)));
    // A buffer of another size leaves the selection as it is.
    canvas.apply_grayscale_to_selection(PixelBuffer(10, 10, PixelFormat::gray8()));
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(8, 8)), 60);
}

TEST_F(CanvasSelection, RestoringTheBeforeEditCopyBringsBackItsShape) {
    canvas.set_tool(CanvasTool::Marquee);
    canvas.apply_marquee_shape(canvas.current_marquee_shape(QRect(2, 2, 6, 6)));
    ASSERT_TRUE(canvas.active_marquee_shape().has_value());
    canvas.capture_selection_before_edit();
    // Setting a plain region drops the marquee shape, as the shape would no longer describe the
    // selection. The before-edit copy must therefore hold the shape as well as the region.
    canvas.set_selection_from_region(QRegion(0, 0, 3, 3));
    EXPECT_FALSE(canvas.active_marquee_shape().has_value());
    canvas.restore_selection_before_edit();
    ASSERT_TRUE(canvas.active_marquee_shape().has_value());
    EXPECT_EQ(canvas.active_marquee_shape()->rect, QRect(2, 2, 6, 6));
    // Restoring doesn't use up the copy: it can still be read, and it agrees with the live shape.
    EXPECT_EQ(canvas.selection_snapshot_before_edit().marquee_shape, canvas.active_marquee_shape());
}

TEST_F(CanvasSelection, AShapeChangeAloneIsAStep) {
    canvas.set_tool(CanvasTool::Marquee);
    canvas.select_region(QRegion(2, 2, 6, 6));
    const SelectionSnapshot before = canvas.capture_selection_snapshot();
    canvas.apply_marquee_shape(canvas.current_marquee_shape(QRect(2, 2, 6, 6)));
    EXPECT_EQ(canvas.selected_document_region(), before.region);
    // Both states have the same pixels but differ in the marquee shape. That counts as a change,
    // because undo would otherwise not bring back the state without a shape.
    canvas.record_selection_history(QStringLiteral("Rectangular Marquee"), before, false);
    EXPECT_EQ(history.size(), 1u);
}

TEST_F(CanvasSelection, LookupsFromManyThreadsAgreeWithTheRegion) {
    // Stripes of many rectangles send every test through the bit lookup.
    const auto stripes = [](int phase) {
        QRegion region;
        for (int y = phase; y < 30; y += 3) {
            region += QRect(phase, y, 40 - 2 * phase, 1);
        }
        return region;
    };
    for (int round = 0; round < 20; ++round) {
        const QRegion region = stripes(round % 3);
        // Sets a new region in each round, and the main thread makes no lookup before the readers
        // start. Sixteen threads then meet a lookup that hasn't been used yet.
        canvas.set_selection_from_region(region);
        std::atomic<int> mismatches{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 16; ++t) {
            // t is captured by value, as the loop changes it while earlier threads run. The other
            // captures are references, which stay valid because all threads are joined before the
            // round ends.
            readers.emplace_back([&, t] {
                for (int y = -1; y <= 30; ++y) {
                    for (int x = -1 + t % 2; x <= 40; x += 1) {
                        const QPoint p(x, y);
                        if (canvas.selection_contains(p) != region.contains(p) ||
                            canvas.selection_lookup_contains(p) != region.contains(p)) {
                            // The readers just count, and the check runs on the main thread after
                            // the joins, so a broken lookup gives one failure per round instead of
                            // thousands.
                            mismatches.fetch_add(1);
                        }
                    }
                }
            });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        EXPECT_EQ(mismatches.load(), 0) << round;
    }
}

}  // namespace
}  // namespace velmor::ui
