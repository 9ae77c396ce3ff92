// The Eyedropper and the painting tools' Alt pick: a square of document
// pixels averaged into the foreground or background colour (deep documents
// keep colours brighter than white as stops), the thin square a click would
// sample, and the magnifier ring that follows a held pick. GUI thread only.

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/document_image.h"
#include "ui/render/render_profile.h"

namespace velmor::ui {

namespace {

// Turns a pointer position into a picked colour and draws the two aids around it, outline and
// loupe. A pick runs from begin_color_pick through an update for each new position to
// end_color_pick, and its target must be chosen before it begins. Each update samples the
// document, or the screen outside it, and set_picked_color stores the result and tells the
// listener. The shared state is eyedropper_: the tracking methods write it and request a repaint,
// while the draw methods only read it. Rectangles are worked out by the same helpers for
// repainting and for painting, so the two agree.
const QColor kInkDark(25, 25, 25);
const QColor kInkLight(255, 255, 255);
// Side of the square repainted for the loupe. The ring reaches 58 from the centre, and its shadow
// adds half of a 7 wide pen and a shift of 2 downwards: 63.5 in all, just within the half side of
// 64. A larger ring or shadow needs a larger side.
constexpr double kLoupeSide = 128.0;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Setting the lowest bit makes the side odd, so that one pixel is the exact middle: 4 becomes 5
// and 5 stays 5. Anything below 2 counts as 1, and the cap of 101 is itself odd.
[[nodiscard]] int sample_side(int size) {
    int s = size < 2 ? 1 : std::min(size, 101);
    return s | 1;
}

// Averages with alpha as the weight, so that clear pixels do not darken the result. An opaque
// pixel with red 200 and one with alpha 51 and red 80 give (200 + 0.2 * 80) / 1.2 = 180. Without
// any coverage there is no colour to report, and the result is empty.
[[nodiscard]] std::optional<QColor> average_sample_color(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    // The sums below multiply by alpha themselves, so the channels must not be premultiplied
    // already.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    double weight = 0.0;
    std::array<double, 3> sums{};
    for (int y = 0; y < straight.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x) {
            const double a = qAlpha(line[x]) / 255.0;
            weight += a;
            sums[0] += a * qRed(line[x]);
            sums[1] += a * qGreen(line[x]);
            sums[2] += a * qBlue(line[x]);
        }
    }
    if (weight <= 0.0) {
        return std::nullopt;
    }
    const auto channel = [weight](double sum) {
        return static_cast<int>(std::clamp(std::lround(sum / weight), 0L, 255L));
    };
    return QColor(channel(sums[0]), channel(sums[1]), channel(sums[2]));
}

// The float counterpart of the average above. Colour values are not clamped, so that those above
// 1.0 survive as highlights. An image in any other format gives an empty result, which sends the
// caller to its 8-bit path.
[[nodiscard]] std::optional<std::array<double, 3>> average_linear_sample(const QImage& image) {
    const bool premultiplied = image.format() == QImage::Format_RGBA32FPx4_Premultiplied;
    if (image.isNull() || (!premultiplied && image.format() != QImage::Format_RGBA32FPx4)) {
        return std::nullopt;
    }
    double weight = 0.0;
    std::array<double, 3> sums{};
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const float*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const float* p = line + static_cast<std::ptrdiff_t>(x) * 4;
            const double a = std::clamp(static_cast<double>(p[3]), 0.0, 1.0);
            // Written as a negation so that a NaN alpha is skipped too; a plain test for a <= 0.0
            // would let it through and spoil the sums.
            if (!(a > 0.0)) {
                continue;
            }
            weight += a;
            for (int c = 0; c < 3; ++c) {
                // Premultiplied samples carry their alpha already; multiplying again would weight
                // them twice.
                sums[static_cast<std::size_t>(c)] += premultiplied ? p[c] : p[c] * a;
            }
        }
    }
    if (weight <= 0.0) {
        return std::nullopt;
    }
    return std::array<double, 3>{sums[0] / weight, sums[1] / weight, sums[2] / weight};
}

// Reads the layer's own float pixels, without compositing. The rectangle is in document
// coordinates and is cut to the layer's bounds; if they do not meet, the loops do not run and the
// result is empty. Layers that are hidden, fully transparent or not f32 are refused at the start.
[[nodiscard]] std::optional<std::array<double, 3>> average_linear_layer_sample(const Layer& layer, const QRect& r) {
    const PixelBuffer& pixels = layer.pixels();
    if (pixels.empty() || pixels.format().depth != BitDepth::f32 || pixels.format().channel_count < 3 ||
        !layer.visible() || layer.opacity() <= 0.0f) {
        return std::nullopt;
    }
    const Rect bounds = layer.bounds();
    const QRect area = r.intersected(QRect(bounds.x, bounds.y, bounds.width, bounds.height));
    double weight = 0.0;
    std::array<double, 3> sums{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const std::array<float, 4> v = load_pixel(pixels.format(), pixels.pixel(x - bounds.x, y - bounds.y));
            const double alpha = v[3] / 255.0;
            // The mask changes the balance between pixels. The layer's opacity is the same factor
            // in the sums and in the weight, so it cancels out and does not dim the picked colour.
            const double w = alpha * layer_mask_alpha_at(layer, x, y) * layer.opacity();
            if (w <= 0.0) {
                continue;
            }
            weight += w;
            for (int c = 0; c < 3; ++c) {
                sums[static_cast<std::size_t>(c)] += w * v[static_cast<std::size_t>(c)] / 255.0;
            }
        }
    }
    if (weight <= 0.0) {
        return std::nullopt;
    }
    return std::array<double, 3>{sums[0] / weight, sums[1] / weight, sums[2] / weight};
}

// The ring sector between radii 40 and 58 around `center`.
[[nodiscard]] QPainterPath band_segment(QPointF center, double start, double span) {
    QPainterPath path;
    const QRectF outer(center.x() - 58.0, center.y() - 58.0, 116.0, 116.0);
    const QRectF inner(center.x() - 40.0, center.y() - 40.0, 80.0, 80.0);
    path.arcMoveTo(outer, start);
    path.arcTo(outer, start, span);
    // The sweep back along the inner circle runs the other way, so that the path encloses the band
    // instead of crossing itself.
    path.arcTo(inner, start + span, -span);
    path.closeSubpath();
    return path;
}

// The light line lies over a wider dark one and leaves 0.75 of dark on either side, which keeps
// the shape readable on light and dark pixels alike. The painter's pen and brush stay changed, so
// callers save and restore around it.
void stroke_in_ink(QPainter& painter, const QPainterPath& path) {
    painter.setBrush(Qt::NoBrush);
    QColor dark = kInkDark;
    dark.setAlpha(215);
    painter.setPen(QPen(dark, 2.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(path);
    painter.setPen(QPen(kInkLight, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(path);
}

[[nodiscard]] QColor hdr_display_color(const std::array<double, 3>& linear, double& stops) {
    const HdrColor hdr = hdr_color_from_linear(linear);
    stops = hdr.intensity_stops;
    return QColor(hdr.color.r, hdr.color.g, hdr.color.b);
}

}  // namespace

// ---- Geometry.

bool eyedropper_sample_outline_visible(int size, double zoom) { return size * zoom >= 4.0 && size > 1; }

// The side is e + 1, which rounds even sizes up to odd: size 4 gives h = 2 and e = 4, so p - 2 to
// p + 2, five pixels. The square is then cut at the document's edges, so near them it is smaller
// and p is no longer its middle.
QRect eyedropper_sample_rect(QPoint p, int size, QSize document) {
    const int s = size < 2 ? 1 : size;
    const int h = s / 2;
    const int e = s - s % 2;
    const QRect square(QPoint(p.x() - h, p.y() - h), QPoint(p.x() - h + e, p.y() - h + e));
    return square.intersected(QRect(0, 0, document.width(), document.height()));
}

// Leaves three pixels of surroundings on each side of the sample and shows at least 9: sizes 1 and
// 3 give 9, size 5 gives 11. The result is odd, so the pointed pixel sits in the middle of the
// lens.
int sample_loupe_view_pixels(int size) {
    const int s = sample_side(size);
    return (s < 5 ? 3 : s) + 6;
}

// Not cut to the document: the pointed pixel must stay in the middle even at an edge, where the
// lens shows the backdrop for the rest.
QRect sample_loupe_view_rect(QPoint p, int size) {
    const int side = sample_loupe_view_pixels(size);
    const int d = side / 2;
    return QRect(p.x() - d, p.y() - d, side, side);
}

QRectF SampleLoupeGeometry::bounds() const {
    return QRectF(center.x() - kLoupeSide / 2.0, center.y() - kLoupeSide / 2.0, kLoupeSide, kLoupeSide);
}

// Keeps the whole loupe inside the viewport by moving its centre away from the pointer. In a
// viewport from 0 to 800, a pointer at 10 gives a centre of 64 and counts as displaced, while one
// at 400 stays at 400.
SampleLoupeGeometry sample_loupe_geometry(QPointF pointer, QRectF viewport) {
    const auto axis = [](double value, double start, double length) {
        // Too short for the loupe, so it is centred. This also keeps the clamp below from getting
        // a lower limit above its upper one, which is undefined.
        if (length < kLoupeSide) {
            return start + length / 2.0;
        }
        return std::clamp(value, start + kLoupeSide / 2.0, start + length - kLoupeSide / 2.0);
    };
    SampleLoupeGeometry geometry;
    geometry.center = QPointF(axis(pointer.x(), viewport.left(), viewport.width()),
                              axis(pointer.y(), viewport.top(), viewport.height()));
    geometry.displaced = std::abs(geometry.center.x() - pointer.x()) > 0.5 ||
                         std::abs(geometry.center.y() - pointer.y()) > 0.5;
    return geometry;
}

void paint_sample_loupe(QPainter& painter, const SampleLoupeGeometry& geometry, const SampleLoupeContent& content,
                        QPointF pointer) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c = geometry.center;
    // Angles are in degrees, counterclockwise from the right. The upper band runs from -17 to 197
    // and the lower from 203 to 337, which leaves a gap of 6 degrees on each side between the
    // current and the previous colour.
    const QPainterPath upper = band_segment(c, -17.0, 214.0);
    const QPainterPath lower = band_segment(c, 203.0, 134.0);
    QPainterPath lens;
    lens.addEllipse(c, 34.0, 34.0);
    QPainterPath outline = upper;
    outline.addPath(lower);
    outline.addPath(lens);

    // The shadow goes first, so that the bands and the lens cover its inner part and just the soft
    // rim shows.
    painter.save();
    painter.translate(0.0, 2.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 14), 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(outline);
    painter.setPen(QPen(QColor(0, 0, 0, 22), 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(outline);
    painter.fillPath(outline, QColor(0, 0, 0, 50));
    painter.restore();

    painter.fillPath(upper, content.current_color);
    painter.fillPath(lower, content.previous_color);

    const QRect& view = content.view_rect;
    if (!view.isEmpty()) {
        painter.save();
        painter.setClipPath(lens, Qt::IntersectClip);
        painter.fillPath(lens, content.backdrop);
        // Widget pixels per document pixel: the view fills the lens diameter of 68. A view of 9
        // gives about 7.6, one of 107 about 0.64. The origin o then puts the middle of the view on
        // the loupe's centre.
        const double k = 68.0 / view.width();
        const QPointF o = c - QPointF(view.width(), view.height()) * k / 2.0;
        const auto map = [&](QPoint p) { return o + QPointF(p - view.topLeft()) * k; };
        const QRect& visible = content.visible_rect;
        if (!visible.isEmpty()) {
            const QRectF area(map(visible.topLeft()), QSizeF(visible.width() * k, visible.height() * k));
            painter.save();
            // The cells overrun the right and bottom edges when the area is no multiple of 6; the
            // clip trims them, so that the checkerboard does not spill over the backdrop.
            painter.setClipRect(area, Qt::IntersectClip);
            painter.setPen(Qt::NoPen);
            constexpr double cell = 6.0;
            for (int row = 0; row * cell < area.height(); ++row) {
                for (int column = 0; column * cell < area.width(); ++column) {
                    const int v = (row + column) % 2 == 0 ? 188 : 236;
                    painter.fillRect(QRectF(area.left() + column * cell, area.top() + row * cell, cell, cell),
                                     QColor(v, v, v));
                }
            }
            if (!content.image.isNull()) {
                // Smoothing is for shrinking alone, when the view is wider than 68 pixels.
                // Enlarged pixels must stay hard squares, or the sampled one could not be told
                // from its neighbours.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, k < 1.0);
                painter.drawImage(area, content.image);
            }
            painter.restore();
            // Grid lines need room: a view of 13 gives about 5.2 and has them, one of 15 gives
            // about 4.5 and has none. Both loops go one step past the last pixel to close its far
            // edge.
            if (k >= 5.0) {
                painter.setPen(QPen(QColor(0, 0, 0, 46), 1.0, Qt::SolidLine, Qt::SquareCap));
                for (int i = visible.left(); i <= visible.right() + 1; ++i) {
                    const double x = o.x() + (i - view.left()) * k;
                    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
                }
                for (int j = visible.top(); j <= visible.bottom() + 1; ++j) {
                    const double y = o.y() + (j - view.top()) * k;
                    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
                }
            }
        }
        if (!content.sample_rect.isEmpty()) {
            QPainterPath square;
            square.addRect(QRectF(map(content.sample_rect.topLeft()),
                                  QSizeF(content.sample_rect.width() * k, content.sample_rect.height() * k)));
            stroke_in_ink(painter, square);
        }
        painter.restore();
    }
    // The rims are stroked after the lens clip is gone; inside it the outer half of the lens line
    // would be cut off.
    stroke_in_ink(painter, lens);
    stroke_in_ink(painter, upper);
    stroke_in_ink(painter, lower);
    // The lens no longer sits over the pointer, and the cursor is blank while the loupe shows, so
    // a small cross marks the spot being sampled. Its arms run from 6 to 2 away and leave the
    // middle free.
    if (geometry.displaced) {
        QPainterPath cross;
        for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
            cross.moveTo(pointer + d * 6.0);
            cross.lineTo(pointer + d * 2.0);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kInkDark, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawPath(cross);
        painter.setPen(QPen(kInkLight, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawPath(cross);
    }
    painter.restore();
}

// ---- The pick gesture.

void CanvasWidget::begin_color_pick(QPoint widget_point, QPoint global_point) {
    eyedropper_.pick_active = true;
    eyedropper_.warned = false;
    eyedropper_.picked_once = false;
    // Taken before the first update overwrites the colour, since the loupe's lower band shows it
    // for comparison. The flags above are also due before that update: without pick_active the
    // loupe would be refused.
    eyedropper_.previous_color = eyedropper_.pick_target == 1 ? secondary_color_ : primary_color_;
    // The grab keeps the moves coming once the pointer leaves the canvas, which picking from the
    // screen depends on.
    grabMouse();
    update_color_pick(widget_point, global_point);
}

void CanvasWidget::update_color_pick(QPoint widget_point, QPoint global_point) {
    const QPoint document_point = document_position(widget_point);
    if (document_contains(document_point)) {
        pick_color(document_point);
        refresh_sample_loupe(widget_point, document_point);
        return;
    }
    clear_sample_loupe();
    // Without a readable screen colour the last pick stays. A screen colour carries no extra
    // stops.
    if (const std::optional<QColor> screen = screen_color_at_global_position(global_point)) {
        set_picked_color(*screen, 0.0);
    }
}

// Can be called more than once: after the first call it does nothing. The target falls back to the
// foreground, so a background pick has to be requested anew for each gesture.
void CanvasWidget::end_color_pick() {
    if (!eyedropper_.pick_active) {
        return;
    }
    clear_sample_loupe();
    eyedropper_.pick_active = false;
    eyedropper_.pick_target = 0;
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
    refresh_tool_cursor();
    // Called last, when all the pick state is reset, so that the listener finds the canvas idle.
    if (color_pick_finished_callback) {
        color_pick_finished_callback();
    }
}

void CanvasWidget::set_color_pick_target_background(bool background) noexcept {
    eyedropper_.pick_target = background ? 1 : 0;
}

void CanvasWidget::pick_color(QPoint p) {
    if (document_ == nullptr || !document_contains(p)) {
        return;
    }
    const QSize size(document_->width(), document_->height());
    const QRect r = eyedropper_sample_rect(p, eyedropper_sample_size_, size);
    const bool deep = document_->color_state().depth == BitDepth::f32;
    // A drag calls pick_color for each move, so the message is limited to one per gesture;
    // begin_color_pick arms it again.
    const auto warn_once = [this](const char* message) {
        if (!eyedropper_.warned) {
            eyedropper_.warned = true;
            report_status_error(translated(message));
        }
    };
    // False means that there was no float result and nothing was set, so the caller goes on to the
    // 8-bit average.
    const auto pick_deep = [this](const std::optional<std::array<double, 3>>& linear) {
        if (!linear) {
            return false;
        }
        double stops = 0.0;
        const QColor color = hdr_display_color(*linear, stops);
        set_picked_color(color, stops);
        return true;
    };
    switch (eyedropper_sample_layers_) {
        case SampleLayers::all: {
            if (deep) {
                // Held in a block of its own, so that it is gone again before the plain
                // compositing below.
                const ScopedDocumentDepthRender depth;
                if (pick_deep(average_linear_sample(qimage_from_document_rect(*document_, r, true)))) {
                    return;
                }
            }
            if (r.width() == 1 && r.height() == 1) {
                set_picked_color(compose_document_pixel(p), 0.0);
            } else {
                // An area without coverage falls back to transparent black, which set_picked_color
                // makes opaque: picking an empty spot over all layers gives black.
                set_picked_color(average_sample_color(compose_document_rect(r)).value_or(QColor(Qt::transparent)),
                                 0.0);
            }
            return;
        }
        case SampleLayers::current: {
            const Layer* layer = active_pixel_layer();
            if (layer == nullptr) {
                warn_once("Select a pixel layer to sample the current layer, or sample all layers");
                return;
            }
            const std::optional<QColor> average = average_sample_color(active_layer_sample_region(*layer, r));
            // Here an empty spot leaves the colour as it was. The check comes before the float
            // path, so it holds for deep documents too.
            if (!average) {
                return;
            }
            if (deep && pick_deep(average_linear_layer_sample(*layer, r))) {
                return;
            }
            set_picked_color(*average, 0.0);
            return;
        }
        default: {
            // The remaining modes composite the document without the layers listed here. No list
            // at all, as opposed to an empty one, means that the mode cannot be applied, and the
            // user is told.
            const std::optional<std::vector<std::uint64_t>> hidden = sample_layers_excluded_ids(
                document_->layers(), document_->active_layer_id(), eyedropper_sample_layers_);
            if (!hidden) {
                warn_once("Select a layer to sample it and the layers below, or sample all layers");
                return;
            }
            if (deep) {
                const ScopedDocumentDepthRender depth;
                if (pick_deep(average_linear_sample(
                        qimage_from_document_rect_with_hidden_layers(*document_, r, true, *hidden)))) {
                    return;
                }
            }
            const QImage image = qimage_from_document_rect_with_hidden_layers(*document_, r, true, *hidden);
            set_picked_color(average_sample_color(image).value_or(QColor(Qt::transparent)), 0.0);
            return;
        }
    }
}

void CanvasWidget::set_picked_color(const QColor& color, double intensity) {
    if (!color.isValid()) {
        return;
    }
    QColor opaque = color.toRgb();
    opaque.setAlpha(255);
    const bool background = eyedropper_.pick_target == 1;
    QColor& target = background ? secondary_color_ : primary_color_;
    double& stops = background ? secondary_color_intensity_ : primary_color_intensity_;
    // Skips repeats within a running pick only. The first pick of a gesture is always reported,
    // even if it equals the stored colour, and so is a call outside a gesture. The stops are
    // compared as well, since two highlights can share one display colour.
    if (eyedropper_.pick_active && eyedropper_.picked_once && opaque == target && intensity == stops) {
        return;  // the pointer rests: no repeated notification
    }
    eyedropper_.picked_once = true;
    // Both values are stored before the callback, which passes the colour alone; a listener that
    // reads the stops from the canvas gets those that belong to it.
    stops = intensity;
    target = opaque;
    if (background) {
        if (background_color_picked_callback) {
            background_color_picked_callback(opaque);
        }
    } else if (color_picked_callback_) {
        color_picked_callback_(opaque);
    }
    update();
}

// ---- The sample outline.

std::optional<QRect> CanvasWidget::eyedropper_sample_outline_widget_rect() const {
    if (!eyedropper_.outline_visible || tool_ != CanvasTool::Pick || document_ == nullptr || spacebar_panning_ ||
        has_transient_read_interaction() || !eyedropper_sample_outline_visible(eyedropper_sample_size_, zoom_)) {
        return std::nullopt;
    }
    const QPoint d = document_position(eyedropper_.outline_pointer);
    if (!document_contains(d)) {
        return std::nullopt;
    }
    const QRect r = eyedropper_sample_rect(d, eyedropper_sample_size_, QSize(document_->width(), document_->height()));
    const QPointF a = widget_position_f(QPointF(r.left(), r.top()));
    // The far edge is one past the last pixel, and the 1 taken off below makes it inclusive again.
    // Pixels 10 to 12 at zoom 2 without an offset map to 20 and 26, giving a rectangle from 20 to
    // 25.
    const QPointF b = widget_position_f(QPointF(r.right() + 1, r.bottom() + 1));
    const auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
    return QRect(QPoint(whole(a.x()), whole(a.y())), QPoint(whole(b.x()) - 1, whole(b.y()) - 1));
}

void CanvasWidget::track_eyedropper_sample_outline(QPoint point) {
    if (tool_ != CanvasTool::Pick && !eyedropper_.outline_visible) {
        return;
    }
    // Must be read before the pointer changes, or the old outline would not be erased.
    const std::optional<QRect> before = eyedropper_sample_outline_widget_rect();
    eyedropper_.outline_pointer = point;
    eyedropper_.outline_visible = tool_ == CanvasTool::Pick;
    const std::optional<QRect> after = eyedropper_sample_outline_widget_rect();
    if (before != after) {
        // A missing rectangle counts as a null one, which united ignores. The margin of 2 covers
        // the dark frame: it starts one pixel outside, and drawRect puts its right and bottom
        // lines one further.
        update(before.value_or(QRect()).united(after.value_or(QRect())).adjusted(-2, -2, 2, 2));
    }
}

void CanvasWidget::hide_eyedropper_sample_outline() {
    if (const std::optional<QRect> outline = eyedropper_sample_outline_widget_rect()) {
        // Requested while the flag is still set; once it is cleared, the rectangle can no longer
        // be worked out.
        update(outline->adjusted(-2, -2, 2, 2));
    }
    eyedropper_.outline_visible = false;
}

void CanvasWidget::draw_eyedropper_sample_outline(QPainter& painter) const {
    const std::optional<QRect> outline = eyedropper_sample_outline_widget_rect();
    if (!outline) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kInkDark, 1.0, Qt::SolidLine, Qt::SquareCap));
    painter.drawRect(outline->adjusted(-1, -1, 1, 1));
    painter.setPen(QPen(kInkLight, 1.0, Qt::SolidLine, Qt::SquareCap));
    painter.drawRect(*outline);
    painter.restore();
}

// ---- The sample loupe.

QRect CanvasWidget::sample_loupe_viewport() const {
    const QPoint start = rulers_visible() ? QPoint(32, 24) : QPoint(0, 0);
    int right = width();
    int bottom = height();
    if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->isVisible()) {
        right -= vertical_scroll_bar_->width();
    }
    if (horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->isVisible()) {
        bottom -= horizontal_scroll_bar_->height();
    }
    return QRect(start, QPoint(right - 1, bottom - 1));
}

std::optional<QRect> CanvasWidget::sample_loupe_widget_rect() const {
    if (!eyedropper_.loupe_visible) {
        return std::nullopt;
    }
    const QRect viewport = sample_loupe_viewport();
    const QRectF exact(viewport.left(), viewport.top(), viewport.width(), viewport.height());
    return sample_loupe_geometry(QPointF(eyedropper_.loupe_pointer), exact).bounds().toAlignedRect();
}

std::optional<std::pair<QColor, QColor>> CanvasWidget::sample_loupe_colors() const {
    if (!eyedropper_.loupe_visible) {
        return std::nullopt;
    }
    return std::pair(eyedropper_.pick_target == 1 ? secondary_color_ : primary_color_, eyedropper_.previous_color);
}

// Takes a snapshot for the lens, so that painting does not composite the document. It is renewed
// with each update of the pick inside the document, and the old and new places of the loupe are
// repainted together.
void CanvasWidget::refresh_sample_loupe(QPoint widget_point, QPoint document_point) {
    if (!eyedropper_show_sample_ring_ || !eyedropper_.pick_active || document_ == nullptr) {
        clear_sample_loupe();
        return;
    }
    const std::optional<QRect> before = sample_loupe_widget_rect();
    const QSize size(document_->width(), document_->height());
    eyedropper_.loupe_view_rect = sample_loupe_view_rect(document_point, eyedropper_sample_size_);
    eyedropper_.loupe_visible_rect = eyedropper_.loupe_view_rect.intersected(QRect(QPoint(0, 0), size));
    eyedropper_.loupe_sample_rect = eyedropper_sample_rect(document_point, eyedropper_sample_size_, size);
    QImage image = compose_document_rect(eyedropper_.loupe_visible_rect);
    if (image.format() == QImage::Format_RGBA32FPx4 || image.format() == QImage::Format_RGBA32FPx4_Premultiplied) {
        // Float pixels are brought to display values with the document's exposure before they
        // reach the lens.
        image = display_image_from_deep_qimage(image, document_->color_state().display_exposure);
    }
    eyedropper_.loupe_image = std::move(image);
    eyedropper_.loupe_pointer = widget_point;
    eyedropper_.loupe_visible = true;
    // The flag records that the blank cursor is the loupe's doing, so that it is set once and
    // clear_sample_loupe knows whether there is a cursor to give back.
    if (!eyedropper_.loupe_hides_cursor) {
        eyedropper_.loupe_hides_cursor = true;
        setCursor(Qt::BlankCursor);
    }
    const std::optional<QRect> after = sample_loupe_widget_rect();
    update(before.value_or(QRect()).united(after.value_or(QRect())).adjusted(-1, -1, 1, 1));
}

// Also runs for each move outside the document, when nothing may be shown: then there is no
// rectangle to repaint and the cursor is left alone.
void CanvasWidget::clear_sample_loupe() {
    if (const std::optional<QRect> shown = sample_loupe_widget_rect()) {
        update(shown->adjusted(-1, -1, 1, 1));
    }
    eyedropper_.loupe_visible = false;
    eyedropper_.loupe_image = QImage();
    if (eyedropper_.loupe_hides_cursor) {
        eyedropper_.loupe_hides_cursor = false;
        unsetCursor();
        update_tool_cursor();
    }
}

// Derives the geometry from the stored pointer and the present viewport, as
// sample_loupe_widget_rect does. The current colour is read at paint time, so the upper band
// follows each pick.
void CanvasWidget::draw_sample_loupe(QPainter& painter) const {
    const std::optional<QRect> bounds = sample_loupe_widget_rect();
    if (!bounds) {
        return;
    }
    const QRect viewport = sample_loupe_viewport();
    const SampleLoupeGeometry geometry = sample_loupe_geometry(
        QPointF(eyedropper_.loupe_pointer), QRectF(viewport.left(), viewport.top(), viewport.width(), viewport.height()));
    SampleLoupeContent content;
    content.image = eyedropper_.loupe_image;
    content.view_rect = eyedropper_.loupe_view_rect;
    content.visible_rect = eyedropper_.loupe_visible_rect;
    content.sample_rect = eyedropper_.loupe_sample_rect;
    content.current_color = eyedropper_.pick_target == 1 ? secondary_color_ : primary_color_;
    content.previous_color = eyedropper_.previous_color;
    content.backdrop = backdrop_color();
    paint_sample_loupe(painter, geometry, content, QPointF(eyedropper_.loupe_pointer));
}

}  // namespace velmor::ui
