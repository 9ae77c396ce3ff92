/*
 * Checks the tool rules and the small marks that the canvas draws at the pointer. The first tests
 * run predicates over raw tool values and look up the toning swap that Alt makes. The later ones
 * paint a badge, a cross or a text pill into a transparent image and probe single pixels, so a
 * moved or resized mark shows up as a wrong alpha. No state passes between the tests.
 */
#include "ui/canvas/canvas_marks.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPixmap>

#include <functional>
#include <set>
#include <vector>

#include "ui/canvas/canvas_tool.h"

namespace velmor::ui {
namespace {

using Predicate = bool (*)(CanvasTool) noexcept;

// Each predicate against exactly its tools, over every value and two outside.
TEST(ToolPredicates, TrueExactlyForTheirTools) {
    struct Case {
        const char* name;
        Predicate predicate;
        std::set<int> tools;
    };
    // Shared by two rows below: the footprint cursor uses it as it is, and the Ctrl move accepts
    // the same tools plus 50.
    const std::set<int> footprint{7, 8, 9, 10, 20, 21, 22, 23, 24, 25, 26, 27, 33, 48, 49};
    std::set<int> ctrl_move = footprint;
    ctrl_move.insert(50);
    const Case cases[] = {
        {"alt pick", tool_uses_alt_left_for_color_pick, {7, 9, 10, 11, 12, 15, 26, 27, 48, 49, 50}},
        {"adjust drag", tool_supports_brush_adjust_drag,
         {6, 7, 8, 9, 10, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27, 33, 48, 49, 51}},
        {"footprint", tool_uses_brush_footprint_cursor, footprint},
        {"own outline", tool_has_own_brush_outline, {6, 51}},
        {"tip shape", tool_stroke_uses_tip_shape, {7, 8, 9, 10, 20, 21, 22, 23, 24, 25, 26, 27, 48, 49}},
        {"ctrl move", tool_has_ctrl_temporary_move, ctrl_move},
        {"tip stamp", tool_paints_with_brush_tip, {7, 10, 26, 27, 48, 49}},
    };
    for (const Case& c : cases) {
        // The upper bound is inclusive, so kCanvasToolCount itself is tried as well as the
        // negative values. A predicate must answer false for any value missing from its set.
        for (int value = -2; value <= kCanvasToolCount; ++value) {
            EXPECT_EQ(c.predicate(static_cast<CanvasTool>(value)), c.tools.count(value) == 1) << c.name << " " << value;
        }
    }
}

TEST(ToolPredicates, AltSwapsToningTools) {
    const std::pair<CanvasTool, CanvasTool> cases[] = {{CanvasTool::Dodge, CanvasTool::Burn},
                                                       {CanvasTool::Burn, CanvasTool::Dodge},
                                                       {CanvasTool::Blur, CanvasTool::Sharpen},
                                                       {CanvasTool::Sharpen, CanvasTool::Blur},
                                                       {CanvasTool::Sponge, CanvasTool::Sponge},
                                                       {CanvasTool::Brush, CanvasTool::Brush}};
    // Sponge and Brush have no partner, so they must come back unchanged.
    for (const auto& [tool, swapped] : cases) {
        EXPECT_EQ(alt_swapped_toning_tool(tool), swapped);
    }
}

// Runs the paint callback on a fresh transparent 20 × 20 image. The painter is ended before the
// return, so the image handed back has no active painter on it.
QImage painted(const std::function<void(QPainter&)>& paint) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

TEST(CanvasMarks, BadgesAndTheCross) {
    QImage blank(20, 20, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(painted([](QPainter& p) { paint_selection_mode_badge(p, SelectionMode::New, {10, 10}); }), blank);
    const QImage plus = painted([](QPainter& p) { paint_selection_mode_badge(p, SelectionMode::Add, {10, 10}); });
    const QImage minus = painted([](QPainter& p) { paint_selection_mode_badge(p, SelectionMode::Subtract, {10, 10}); });
    // (10, 7) lies three pixels above the badge's centre, where only a plus has ink. (7, 10) lies
    // on the horizontal bar, which a minus has too.
    EXPECT_GT(qAlpha(plus.pixel(10, 7)), 0);  // the vertical bar
    EXPECT_EQ(qAlpha(minus.pixel(10, 7)), 0);
    EXPECT_GT(qAlpha(minus.pixel(7, 10)), 0);

    const QImage cross = painted([](QPainter& p) { paint_brush_center_cross(p, {10, 10}); });
    // Each arm reaches four pixels from the centre: x = 14 is still opaque, 15 is halo and 16 is
    // empty. (12, 12) lies between two arms and stays clear.
    EXPECT_EQ(cross.pixel(10, 10), qRgb(245, 248, 252));
    EXPECT_EQ(cross.pixel(14, 10), qRgb(245, 248, 252));
    EXPECT_EQ(qAlpha(cross.pixel(15, 10)), 220);  // the halo's end
    EXPECT_EQ(qAlpha(cross.pixel(16, 10)), 0);
    EXPECT_EQ(qAlpha(cross.pixel(12, 12)), 0);
}

TEST(CanvasMarks, OnlyTheSharedCrossCursorCounts) {
    EXPECT_TRUE(brush_center_cross_cursor_shown(brush_center_cross_cursor()));
    const QCursor copy = brush_center_cross_cursor();
    EXPECT_TRUE(brush_center_cross_cursor_shown(copy));
    QPixmap pixmap(17, 17);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paint_brush_center_cross(painter, {8, 8});
    }
    // The same cross painted into a separate pixmap is not recognised, so the check goes by the
    // shared cursor and its copies, not by how a cursor looks.
    EXPECT_FALSE(brush_center_cross_cursor_shown(QCursor(pixmap, 8, 8)));
    EXPECT_FALSE(brush_center_cross_cursor_shown(QCursor(Qt::CrossCursor)));
}

TEST(CanvasMarks, PillSize) {
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("120 px");
    // The pill adds 12 pixels to the text's advance and 6 to the font's height, whatever font the
    // platform supplies.
    EXPECT_EQ(canvas_hud_pill_size(metrics, text), QSize(metrics.horizontalAdvance(text) + 12, metrics.height() + 6));
    QImage image(80, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint_canvas_hud_pill(painter, QRect(2, 2, 60, 20), text);
    }
    // The pill covers x from 2 to 61, so (30, 4) is on its background near the top and (70, 12) is
    // past its right end.
    EXPECT_GT(qAlpha(image.pixel(30, 4)), 200);
    EXPECT_EQ(qAlpha(image.pixel(70, 12)), 0);
}

}  // namespace
}  // namespace velmor::ui
