/*
 * Checks what CanvasWidget hands to its registered callbacks: the info state for a widget
 * position, and the view and brush notifications. The colour tests build a small one-colour
 * document, attach it by address and keep the latest report in an optional that each emit
 * overwrites. The checks read that optional straight after the call, so they rely on callbacks
 * running synchronously. Documents are declared before the canvas that points at them and so
 * outlive it.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"

namespace velmor::ui {
namespace {

// The canvas shows the document origin at widget point (40, 40) at 100 %.
constexpr QPoint kOrigin(40, 40);

// Values are in the format's own units: 0 to 255 for eight-bit channels, 1.0 as display white for
// floats. The format must have four channels, since four are written to each pixel.
[[nodiscard]] Document coloured_document(PixelFormat format, const std::array<float, 4>& value) {
    Document document(4, 3, format);
    PixelBuffer pixels(4, 3, format);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            if (format.depth == BitDepth::f32) {
                // The size of a reference is that of the array it names, so one copy fills all
                // four float channels.
                std::memcpy(p, value.data(), sizeof value);
            } else {
                for (int c = 0; c < 4; ++c) {
                    p[c] = static_cast<std::uint8_t>(value[static_cast<std::size_t>(c)]);
                }
            }
        }
    }
    document.add_pixel_layer("paint", std::move(pixels));
    return document;
}

TEST(CanvasInfoReadout, PointerColourAndSelectionRectangle) {
    Document document = coloured_document(PixelFormat::rgba8(), {10, 20, 30, 255});
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.emit_info_for_widget_position(kOrigin);  // no hook: nothing to do

    std::optional<CanvasInfoState> last;
    canvas.set_info_callback([&](CanvasInfoState state) { last = std::move(state); });
    canvas.emit_info_for_widget_position(kOrigin + QPoint(2, 1));
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->inside);
    EXPECT_EQ(last->x, 2);
    EXPECT_EQ(last->y, 1);
    EXPECT_EQ(last->color, QColor(10, 20, 30));
    EXPECT_FALSE(last->linear_color.has_value());
    EXPECT_FALSE(last->rect.has_value());
    EXPECT_TRUE(last->rect_label.isEmpty());

    // Outside: the coordinates still come, with a transparent colour.
    canvas.emit_info_for_widget_position(kOrigin + QPoint(-3, 7));
    EXPECT_FALSE(last->inside);
    EXPECT_EQ(last->x, -3);
    EXPECT_EQ(last->y, 7);
    EXPECT_EQ(last->color.alpha(), 0);

    struct Case {
        QRegion selection;
        QRect rect;
        const char* label;
    };
    // The second region joins the corner pixels (0, 0) and (3, 2). Its bounding box spans x 0 to 3
    // and y 0 to 2, hence 4 × 3, and the label changes because the rectangle is not the selection
    // itself.
    const Case cases[] = {
        {QRegion(QRect(1, 1, 2, 2)), QRect(1, 1, 2, 2), "Selection"},
        {QRegion(QRect(0, 0, 1, 1)).united(QRect(3, 2, 1, 1)), QRect(0, 0, 4, 3), "Selection bounds"},
    };
    for (const Case& c : cases) {
        canvas.set_selection_from_region(c.selection);
        canvas.emit_info_for_widget_position(kOrigin);
        ASSERT_TRUE(last->rect.has_value());
        EXPECT_EQ(*last->rect, c.rect);
        EXPECT_EQ(last->rect_label, QString::fromLatin1(c.label));
    }
}

TEST(CanvasInfoReadout, FloatDocumentsAlsoReportTheLinearColour) {
    Document document = coloured_document(PixelFormat{ColorMode::rgb, BitDepth::f32, 4}, {0.25f, 0.5f, 2.0f, 1.0f});
    CanvasWidget canvas;
    canvas.set_document(&document);
    std::optional<CanvasInfoState> last;
    canvas.set_info_callback([&](CanvasInfoState state) { last = std::move(state); });
    canvas.emit_info_for_widget_position(kOrigin + QPoint(1, 1));
    // The first operand guards the second, and the assertion stops the test before an empty
    // optional is dereferenced below.
    ASSERT_TRUE(last.has_value() && last->linear_color.has_value());
    EXPECT_NEAR((*last->linear_color)[0], 0.25f, 1e-4);
    EXPECT_NEAR((*last->linear_color)[1], 0.5f, 1e-4);
    EXPECT_NEAR((*last->linear_color)[2], 2.0f, 1e-4);  // above display white
    // The linear value 2.0 stays intact above, while the display colour clamps to 255.
    EXPECT_EQ(last->color.blue(), 255);
}

TEST(CanvasInfoReadout, ViewAndBrushReportsReachTheirHooksOnce) {
    CanvasWidget canvas;
    canvas.notify_view_changed();  // no hooks yet
    canvas.notify_brush_settings_changed();
    int views = 0;
    int brushes = 0;
    canvas.set_view_changed_callback([&] { ++views; });
    canvas.set_brush_settings_changed_callback([&] { ++brushes; });
    canvas.notify_view_changed();
    canvas.notify_brush_settings_changed();
    canvas.notify_brush_settings_changed();
    EXPECT_EQ(views, 1);
    EXPECT_EQ(brushes, 2);
    // A null callback removes the hook, so the next notification leaves the count at 1.
    canvas.set_view_changed_callback(nullptr);
    canvas.notify_view_changed();
    EXPECT_EQ(views, 1);
}

}  // namespace
}  // namespace velmor::ui
