#pragma once

// Where the lines of horizontal point and box text are drawn once the render
// document has laid them out: the PSD-compatible plan moves every line to a
// PSD baseline and aligns centred and right-aligned lines on their visible
// extent; the boxed plan keeps the document's positions and cuts the lines
// off at the box with overflow detection. Also the ink rectangles that bound
// what lines paint. Plans are plain values whose lines point into their
// document's block layouts: they are valid while the document lives and is
// not laid out again. Nothing here fails; unusable input gives empty plans.

#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <optional>
#include <vector>

class QFont;
class QTextBlock;
class QTextDocument;

namespace velmor::ui {

struct BoxTextLineRenderItem {
    QTextLine line;
    // The line's own position inside its block plus this is where it is drawn.
    QPointF offset;
    QRectF clip_rect;
    int block_position = 0;
};

struct PhotoshopTextLayoutPlan {
    std::vector<BoxTextLineRenderItem> lines;
    std::optional<QRectF> bounds;  // present exactly when there are lines
};

struct BoxedTextRenderPlan {
    QRectF bounds;
    std::vector<BoxTextLineRenderItem> lines;
    bool overflow = false;  // a line below the box bottom stopped the plan
};

struct GlyphInkInflation {
    double stretch = 1.0;
    double outline_half_width = 0.0;
    double faux_italic_overhang = 0.0;
    double shift_up = 0.0;
    double shift_down = 0.0;
};

// Box text puts the first baseline one PSD ascent below the first
// paragraph's top margin, point text keeps the document's first baseline;
// every later baseline lies one PSD leading (at least 0.01) lower.
[[nodiscard]] PhotoshopTextLayoutPlan photoshop_text_layout_plan(const QTextDocument& document, bool box);
[[nodiscard]] BoxedTextRenderPlan boxed_text_render_plan(const QTextDocument& document, const QFont& base_font,
                                                         const QRectF& box, const std::optional<QRectF>& frame,
                                                         bool unbounded);
[[nodiscard]] std::vector<BoxTextLineRenderItem> boxed_text_line_render_items(
    const QTextDocument& document, const QRectF& area, double bottom_limit, double top_allowance,
    double bottom_allowance, double side_allowance, bool* overflow = nullptr);
// A line other than the first whose baseline lies more than half a pixel
// below the frame bottom.
[[nodiscard]] bool box_text_line_overflows_frame(double line_top, double ascent, double frame_bottom,
                                                 bool first_line) noexcept;

[[nodiscard]] GlyphInkInflation glyph_ink_inflation(const QTextBlock& block, const QTextLine& line);
// Empty when the line paints no ink.
[[nodiscard]] QRectF line_glyph_ink_rect(const QTextBlock& block, const QTextLine& line, const QPointF& offset);
[[nodiscard]] QRectF line_items_glyph_ink_rect(const QTextDocument& document,
                                               const std::vector<BoxTextLineRenderItem>& items);
[[nodiscard]] QRectF document_glyph_ink_rect(const QTextDocument& document);

// A running rectangle of zero width and height is replaced, others united.
void unite_layout_rect(QRectF& running, const QRectF& rect);

}  // namespace velmor::ui
