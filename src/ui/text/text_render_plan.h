#pragma once

// The first stage of drawing a text layer: from its settings, runs and the
// transform that places it, the laid-out render document, the pixels the
// text covers, the lines to draw one by one, the underline and
// strike-through bars and the transform to the target. Small text stays
// crisp because the layout may run at a scale of its own (kept within
// 0.001..1000) that the transform undoes. The plan owns its document and its
// lines point into the document's layout; it is built once and then only
// read. Nothing fails: bad geometry falls back to a drawable plan.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

#include "ui/text/text_layout_plan.h"
#include "ui/text/text_path_line_plan.h"
#include "ui/text/text_tool_settings.h"
#include "ui/text/text_vertical_layout.h"

class QTextDocument;

namespace velmor::ui {

struct TextDecorationRect {
    QRectF rect;  // left, top, length and thickness of the bar
    QColor color;
};

struct TextRenderPlan {
    std::unique_ptr<QTextDocument> document;
    QFont font;
    int layout_width = 0;
    QRectF raster_rect;  // plan units; finite with positive size once built
    // Empty: the whole document is drawn in one pass.
    std::vector<BoxTextLineRenderItem> line_items;
    std::vector<TextDecorationRect> decorations;
    QTransform transform;  // plan units to the caller's target
    bool has_transform = false;
    bool faux_italic = false;
    bool pixel_aligned_lines = false;
    double outline_width = 0.0;  // the thin outline of anti-alias mode 2
    bool vertical = false;
    bool area = false;
    bool on_path = false;
    TextPathLinePlan path_plan;
    VerticalTextLayoutPlan vertical_layout;
    bool overflow = false;

    TextRenderPlan();
    TextRenderPlan(TextRenderPlan&&) noexcept;
    TextRenderPlan& operator=(TextRenderPlan&&) noexcept;
    ~TextRenderPlan();
};

struct VerticalRenderPlan {
    VerticalTextLayoutPlan layout;
    double margin = 0.0;  // whole pixels around the columns
    QRectF raster_rect;
};

[[nodiscard]] TextRenderPlan build_text_render_plan(const TextToolSettings& settings, const QColor& color,
                                                    int point_width, const QString& paragraph_runs,
                                                    const QString& runs, const std::optional<QRectF>& frame,
                                                    double width_scale, const QTransform& transform,
                                                    double size_scale);
[[nodiscard]] VerticalRenderPlan vertical_render_plan(QTextDocument& document, const TextToolSettings& settings,
                                                      double layout_scale, double size_scale);
// The largest rendered run size in pixels; the tool size (at least 1) without runs.
[[nodiscard]] double dominant_text_run_size(const TextToolSettings& settings, const QString& runs);
// The horizontal factor that brings the dominant run to its asked width; 1 when none is needed.
[[nodiscard]] double dominant_run_width_residual(const QTextDocument& document, double width_scale);
// Grows each side that the ink passes to whole pixels with a margin of that
// many pixels.
void grow_point_text_rect_to_glyph_ink(QRectF& rect, const QRectF& ink, double margin = 2.0);
// Decorations, special runs or faux italic make point text draw line by line.
[[nodiscard]] bool document_needs_line_items(const QTextDocument& document);
[[nodiscard]] std::vector<BoxTextLineRenderItem> natural_line_items(const QTextDocument& document,
                                                                    const QRectF& clip);
// A layout scale that is not finite counts as 1; others are kept within 0.001..1000.
[[nodiscard]] double bounded_text_layout_scale(double scale) noexcept;

}  // namespace velmor::ui
