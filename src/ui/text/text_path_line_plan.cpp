/*
 * Bends a single laid-out line of text onto a vector path and maps points back.
 * text_path_line_plan stores the curve, the stretch of arc length given to the text and the first
 * line of the document's first block. map, glyph_transform and strip sample that curve at start +
 * line x, while unmap projects a point onto it and reverses the step.
 */
#include "ui/text/text_path_line_plan.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/text/text_justification.h"

namespace velmor::ui {

double text_path_layout_width(const VectorPath& path, TextPathRange range, double scale) {
    const TextPathCurve curve(path, scale);
    return std::max(1.0, text_path_span(curve, normalized_text_path_range(path, range)).second);
}

TextPathLinePlan text_path_line_plan(const QTextDocument& document, const VectorPath& path, TextPathRange range,
                                     double scale) {
    TextPathLinePlan plan;
    auto curve = std::make_shared<const TextPathCurve>(path, scale);
    if (curve->empty() || !(curve->total_length() > 0.0)) {
        return plan;
    }
    const auto [start, length] = text_path_span(*curve, normalized_text_path_range(path, range));
    plan.start = start;
    plan.length = length;
    // Set before the layout is examined, so a document without a line still gives working mappings
    // while valid stays false.
    plan.curve = std::move(curve);
    const QTextBlock block = document.begin();
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (layout == nullptr || layout->lineCount() == 0 || !layout->lineAt(0).isValid()) {
        return plan;
    }
    const QTextLine line = layout->lineAt(0);
    plan.line_item = {line, QPointF(justified_last_line_shift(block, line), -(line.y() + line.ascent())), QRectF(),
                      block.position()};
    const QString text = block.text();
    const int line_end = line.textStart() + line.textLength();
    bool more = false;
    // Trailing white space does not count as overflow, but a second block does, even an empty one.
    for (int i = std::max(line_end, 0); i < text.size(); ++i) {
        if (!text[i].isSpace()) {
            more = true;
            break;
        }
    }
    plan.overflow = more || block.next().isValid();
    plan.valid = true;
    return plan;
}

QPointF TextPathLinePlan::map(const QPointF& line_point) const {
    if (!curve) {
        return line_point;
    }
    // With the sample at (10, 20) and tangent (1, 0), line y 5 gives (10, 25).
    const TextPathSample s = curve->sample(start + line_point.x());
    return {s.x - line_point.y() * s.tangent_y, s.y + line_point.y() * s.tangent_x};
}

QTransform TextPathLinePlan::glyph_transform(double line_x) const {
    if (!curve) {
        return {};
    }
    // The translation takes line_x along the tangent off again, so (line_x, 0) lands exactly on
    // the sample.
    const TextPathSample s = curve->sample(start + line_x);
    return {s.tangent_x,  s.tangent_y, -s.tangent_y, s.tangent_x, s.x - line_x * s.tangent_x,
            s.y - line_x * s.tangent_y};
}

QPolygonF TextPathLinePlan::strip(const QRectF& line_rect) const {
    QPolygonF polygon;
    const double width = line_rect.width();
    if (!curve || !(width > 0.0)) {
        return polygon;
    }
    const int n = static_cast<int>(std::clamp(std::ceil(width * 0.5), 1.0, 4096.0));
    polygon.reserve(2 * n + 2);
    for (int i = 0; i <= n; ++i) {
        polygon << map(QPointF(line_rect.left() + i * width / n, line_rect.top()));
    }
    for (int i = n; i >= 0; --i) {
        polygon << map(QPointF(line_rect.left() + i * width / n, line_rect.bottom()));
    }
    return polygon;
}

QPointF TextPathLinePlan::unmap(const QPointF& point) const {
    if (!curve) {
        return point;
    }
    const TextPathProjection nearest = curve->nearest(point.x(), point.y());
    const double total = curve->total_length();
    double u = nearest.arc_length - start;
    // On a closed path the range may run past the seam: with total 100, start 80 and length 40,
    // arc length 10 gives u = -70, then 30. Arc length 70 gives 90, which is nearer the start than
    // the end, so x becomes 0.
    if (curve->closed() && u < 0.0) {
        u += total;
    }
    double x = 0.0;
    if (!(curve->closed() && u > length && u - length > total - u)) {
        x = std::clamp(u, 0.0, std::max(length, 0.0));
    }
    return {x, nearest.side ? -nearest.distance : nearest.distance};
}

}  // namespace velmor::ui
