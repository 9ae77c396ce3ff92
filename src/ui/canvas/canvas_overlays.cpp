// Aids drawn over the canvas content: the document grid and guides, the
// rulers, the mask display image and the Type Mask tool's tint. All draw with
// the painter they are given, in widget coordinates, on the GUI thread.

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/parallel_rows.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

constexpr double kMinLineSpacing = 3.0;  // widget pixels
constexpr int kTopRulerHeight = 24;
constexpr int kLeftRulerWidth = 32;
constexpr double kMinMajorTickPixels = 52.0;

// The cosmetic flag keeps the line width independent of the painter's transform.
// draw_rotated_grid_overlay relies on it, because it draws in document coordinates.
[[nodiscard]] QPen overlay_pen(const QColor& color, Qt::PenStyle style, qreal width = 1.0) {
    QPen pen(color, width, style, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

[[nodiscard]] QColor with_alpha(QColor color, int alpha) {
    color.setAlpha(std::clamp(alpha, 0, 255));
    return color;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] double round_half_away(double value) { return std::round(value); }

// The pens shared by the straight and the rotated grid; the pixel pen is used in deep zoom alone.
struct GridPens {
    QPen major;
    QPen minor;
    QPen pixel;  // subdivisions one document pixel apart
};

// Derives the three strengths from the alpha of the grid colour, with floors that keep faint
// colours visible. Alpha 200 gives 200, 100 and 100; alpha 40 gives 45, 24 and 32; alpha 250 gives
// 220, 120 and 110.
[[nodiscard]] GridPens grid_pens(const QColor& color, bool dots) {
    const int alpha = color.alpha();
    return GridPens{
        overlay_pen(with_alpha(color, std::clamp(alpha, 45, 220)), dots ? Qt::DotLine : Qt::SolidLine),
        overlay_pen(with_alpha(color, alpha < 48 ? 24 : std::min(alpha / 2, 120)), dots ? Qt::DashLine : Qt::DotLine),
        overlay_pen(with_alpha(color, alpha < 64 ? 32 : std::min(alpha / 2, 110)), Qt::SolidLine),
    };
}

// A layer pixel's coverage, 0..255; opaque without an alpha channel.
[[nodiscard]] int pixel_alpha(const PixelBuffer& pixels, int x, int y) {
    const PixelFormat format = pixels.format();
    // Number of colour channels. A buffer with more channels than this is taken to carry alpha in
    // its last one, so a three-channel RGB buffer counts as opaque.
    const int model_channels = format.color_model == ColorMode::gray ? 1 : format.color_model == ColorMode::cmyk ? 4 : 3;
    if (format.channel_count <= model_channels) {
        return 255;
    }
    const std::uint8_t* pixel = pixels.pixel(x, y);
    const int index = format.channel_count - 1;
    switch (format.depth) {
    case BitDepth::u8:
        return pixel[index];
    case BitDepth::u16: {
        std::uint16_t value = 0;
        // Copied bytewise because the sample is reached through a byte pointer, which need not be
        // aligned for the wider type.
        std::memcpy(&value, pixel + 2 * index, sizeof value);
        // Keeps the high byte: 65535 becomes 255 and 32768 becomes 128.
        return value >> 8;
    }
    case BitDepth::f32: {
        float value = 0.0f;
        std::memcpy(&value, pixel + 4 * index, sizeof value);
        // NaN and infinity count as no coverage. Other values are clamped first, so 0.5 gives 128
        // and 1.7 gives 255.
        return std::isfinite(value) ? static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)) : 0;
    }
    }
    return 255;
}

// The tint with a hole where the text covers: alpha 128 over no coverage, 0 over full coverage.
[[nodiscard]] QImage type_mask_hole_image(const PixelBuffer& pixels, QRgb tint) {
    QImage image(pixels.width(), pixels.height(), QImage::Format_ARGB32_Premultiplied);
    // The image is null for an empty size or when the memory cannot be had; there is nothing to
    // write to then.
    if (image.isNull()) {
        return image;
    }
    // Divides by 255 with rounding, without a real division. Channel 255 at alpha 128 gives 128,
    // so a colour never exceeds its alpha, as the premultiplied format requires.
    const auto premultiply = [](int channel, int alpha) {
        const int t = channel * alpha;
        return (t + (t >> 8) + 128) >> 8;
    };
    // Taken once here: each scanLine() call would check the image's sharing again from the bands.
    std::uint8_t* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // A band writes its own rows alone, so the bands share the buffer without locking.
    parallel_for_row_bands(pixels.height(), 16, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            auto* out = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * stride);
            for (int x = 0; x < pixels.width(); ++x) {
                // Integer form of the fade from 128 to 0: coverage 0 gives 32767 / 255 = 128,
                // coverage 100 gives 78 and coverage 255 gives 127 / 255 = 0.
                const int alpha = (32767 - 128 * pixel_alpha(pixels, x, y)) / 255;
                out[x] = qRgba(premultiply(qRed(tint), alpha), premultiply(qGreen(tint), alpha),
                               premultiply(qBlue(tint), alpha), alpha);
            }
        }
    });
    return image;
}

}  // namespace

// ---- Grid.

void CanvasWidget::draw_grid_overlay(QPainter& painter, const QRectF& canvas_rect, const QRect& exposed) const {
    if (!view_aids_.grid_visible || !extra_shown(ViewExtra::Grid) || !has_document() || canvas_rect.width() <= 0 ||
        canvas_rect.height() <= 0) {
        return;
    }
    // Limits the work to the visible part of the canvas, so the number of lines depends on the
    // view and not on the document size.
    const QRect bounds = canvas_rect.toAlignedRect().intersected(exposed);
    if (bounds.isEmpty()) {
        return;
    }
    const bool deep = deep_zoom_pixels_active();
    const bool aligned = uses_pixel_aligned_view(zoom_);
    double cycle_x = grid_cycle_pixels(document_->grid_settings().horizontal_cycle);
    double cycle_y = grid_cycle_pixels(document_->grid_settings().vertical_cycle);
    // Deep zoom works in whole document pixels so that lines fall on pixel edges: a cycle of 12.5
    // becomes 13 and one of 0.3 becomes 1.
    if (deep) {
        cycle_x = std::max(1.0, round_half_away(cycle_x));
        cycle_y = std::max(1.0, round_half_away(cycle_y));
    }
    // Used as a divisor below, so it must not be zero.
    const int subdivisions = std::max(grid_subdivisions_, 1);

    painter.save();
    // The bounds were rounded outward, so the exact canvas rectangle is intersected again to keep
    // lines off the surroundings.
    painter.setClipRect(QRectF(bounds).intersected(canvas_rect), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);

    const GridPens pens = grid_pens(view_aids_.grid_color, grid_style_ != 0);
    const QPen& major_pen = pens.major;
    const QPen& minor_pen = pens.minor;
    const QPen& pixel_pen = pens.pixel;

    // Every line is mapped from its document position and then rounded, so rounding errors don't
    // add up across the grid.
    const auto widget_coordinate = [&](double document, bool vertical) {
        const double w = vertical ? widget_position_f(QPointF(document, 0.0)).x()
                                  : widget_position_f(QPointF(0.0, document)).y();
        return aligned ? round_half_away(w) : w;
    };
    const auto line_at = [&](double w, bool vertical) {
        if (vertical) {
            painter.drawLine(QLineF(w, bounds.top(), w, bounds.bottom()));
        } else {
            painter.drawLine(QLineF(bounds.left(), w, bounds.right(), w));
        }
    };
    // Lines every `spacing` document pixels across the bounds.
    const auto lines = [&](double spacing, bool vertical) {
        // Lines closer than the minimum are left out. At zoom 0.1 a cycle of 100 lies 10 widget
        // pixels apart and is drawn, while its quarters at 2.5 are not.
        if (spacing <= 0.0 || zoom_ * spacing < kMinLineSpacing) {
            return;
        }
        const double origin = vertical ? pan_.x() : pan_.y();
        const double start = vertical ? bounds.left() : bounds.top();
        const double end = vertical ? bounds.right() : bounds.bottom();
        const double extent = vertical ? document_->width() : document_->height();
        // Starts on the multiple of the spacing at or before the visible edge. With pan 0, zoom 2,
        // spacing 50 and bounds from 130, the edge is at 65 and the first line at 50.
        const double first = std::max(0.0, std::floor(((start - origin) / zoom_) / spacing) * spacing);
        // The extra pixel makes up for the inclusive right and bottom of a QRect. The small
        // tolerance keeps a line on the document edge despite errors from repeated addition.
        const double last = std::min(std::ceil(((end + 1 - origin) / zoom_) / spacing) * spacing, extent) + 0.0001;
        for (double p = first; p <= last; p += spacing) {
            line_at(widget_coordinate(p, vertical), vertical);
        }
    };
    // Deep zoom: subdivision offsets inside every whole cycle.
    const auto cell_lines = [&](double cycle, bool vertical) {
        const int c = static_cast<int>(cycle);
        // A cycle of one pixel has no room for lines inside it.
        if (c <= 1 || zoom_ * c < kMinLineSpacing) {
            return;
        }
        // With at least as many subdivisions as pixels, a line falls on every pixel edge inside
        // the cell, which calls for the pixel pen.
        painter.setPen(subdivisions >= c ? pixel_pen : minor_pen);
        std::vector<int> offsets;
        for (int i = 1; i < subdivisions; ++i) {
            // Offsets are rounded to whole pixels inside the cell: a cycle of 10 in 4 parts gives
            // 3, 5 and 8. A cycle of 3 in 8 parts repeats 1 and 2, and as offsets never decrease,
            // comparing with the last one removes the repeats.
            const int offset = std::clamp(static_cast<int>(std::lround(double(i) * c / subdivisions)), 1, c - 1);
            if (offsets.empty() || offsets.back() != offset) {
                offsets.push_back(offset);
            }
        }
        const double origin = vertical ? pan_.x() : pan_.y();
        const double start = vertical ? bounds.left() : bounds.top();
        const double end = vertical ? bounds.right() : bounds.bottom();
        const int extent = vertical ? document_->width() : document_->height();
        const int first_cell = std::max(0, static_cast<int>(std::floor((start - origin) / zoom_ / c)));
        const int last_cell = static_cast<int>(std::ceil((end + 1 - origin) / zoom_ / c));
        for (int cell = first_cell; cell <= last_cell; ++cell) {
            for (const int offset : offsets) {
                const int p = cell * c + offset;
                // The last cell can reach past the document, so positions beyond its edge are
                // dropped here.
                if (p <= extent) {
                    line_at(widget_coordinate(p, vertical), vertical);
                }
            }
        }
    };
    // Subdivisions go first so that the major lines cover them where both fall on the same
    // position.
    if (subdivisions >= 2) {
        if (deep) {
            cell_lines(cycle_x, true);
            cell_lines(cycle_y, false);
        } else {
            painter.setPen(minor_pen);
            lines(cycle_x / subdivisions, true);
            lines(cycle_y / subdivisions, false);
        }
    }
    painter.setPen(major_pen);
    lines(cycle_x, true);
    lines(cycle_y, false);
    painter.restore();
}

void CanvasWidget::draw_rotated_grid_overlay(QPainter& painter, const QRect& exposed) const {
    // The negated comparison also turns away a zoom that is NaN.
    if (!view_aids_.grid_visible || !extra_shown(ViewExtra::Grid) || !has_document() || !(zoom_ > 0.0)) {
        return;
    }
    const QRectF document(0.0, 0.0, document_->width(), document_->height());
    const QTransform to_widget = view_transform().to_widget();
    const QPolygonF quad = to_widget.map(QPolygonF(document));
    if (!quad.boundingRect().intersects(QRectF(exposed))) {
        return;
    }
    // The cycles stay fractional here; the lines are antialiased and turned, so there are no pixel
    // edges to meet.
    const double cycle_x = grid_cycle_pixels(document_->grid_settings().horizontal_cycle);
    const double cycle_y = grid_cycle_pixels(document_->grid_settings().vertical_cycle);
    const int subdivisions = std::max(grid_subdivisions_, 1);
    const GridPens pens = grid_pens(view_aids_.grid_color, grid_style_ != 0);

    painter.save();
    QPainterPath clip;
    clip.addPolygon(quad);
    // Both clips are in widget coordinates and have to be set before the painter switches to
    // document coordinates.
    painter.setClipRect(exposed, Qt::IntersectClip);
    painter.setClipPath(clip, Qt::IntersectClip);
    // Lines in document coordinates, turned with the view; cosmetic pens keep one widget pixel.
    painter.setTransform(to_widget, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto lines = [&](double spacing, bool vertical) {
        if (spacing <= 0.0 || zoom_ * spacing < kMinLineSpacing) {
            return;
        }
        const double extent = vertical ? document.width() : document.height();
        // The tolerance counts a quotient such as 2.99999 as 3, so the line on the far edge is not
        // lost. Positions are then multiplied out from the index and not summed.
        const long long count = static_cast<long long>(std::floor(extent / spacing + 0.0001));
        for (long long i = 0; i <= count; ++i) {
            const double p = static_cast<double>(i) * spacing;
            painter.drawLine(vertical ? QLineF(p, 0.0, p, document.height()) : QLineF(0.0, p, document.width(), p));
        }
    };
    if (subdivisions >= 2) {
        painter.setPen(pens.minor);
        lines(cycle_x / subdivisions, true);
        lines(cycle_y / subdivisions, false);
    }
    painter.setPen(pens.major);
    lines(cycle_x, true);
    lines(cycle_y, false);
    painter.restore();
}

// ---- Guides.

void CanvasWidget::draw_guides_overlay(QPainter& painter) const {
    if (!has_document()) {
        return;
    }
    // Hidden guides stay hidden during a drag, except for the one being dragged.
    const bool shown = view_aids_.guides_visible && extra_shown(ViewExtra::Guides);
    // The guide being dragged is drawn where it would land, not where it was.
    const bool dragging = guide_drag_;
    // A new guide has no entry in the document yet, so the index is -1 and no stored guide is
    // skipped.
    const int dragged_index = dragging && !guide_drag_state_.new_guide ? guide_selection_index_ : -1;
    if (!shown && !dragging) {
        return;
    }
    painter.save();
    const bool aligned = uses_pixel_aligned_view(zoom_);
    // Draws one guide across the whole widget, beyond the canvas too.
    const auto draw = [&](GuideOrientation orientation, std::int32_t units, bool selected) {
        const QColor colour = selected ? QColor(255, 235, 105, 230) : view_aids_.guide_color;
        painter.setPen(overlay_pen(colour, Qt::SolidLine, selected ? 2.0 : 1.0));
        // Stored positions count 32 to a document pixel: 720 lies at 22.5.
        const double position = units / 32.0;
        const bool vertical = orientation == GuideOrientation::vertical;
        if (!view_axis_aligned()) {
            // In a turned view the line spans the document bounds of the widget, so both ends
            // reach the edge of the view at any angle.
            const QRectF area = view_transform().document_bounds_of_widget_rect(QRectF(rect()));
            const QPointF a = vertical ? QPointF(position, area.top()) : QPointF(area.left(), position);
            const QPointF b = vertical ? QPointF(position, area.bottom()) : QPointF(area.right(), position);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.drawLine(widget_position_f(a), widget_position_f(b));
            return;
        }
        double w = vertical ? widget_position_f(QPointF(position, 0.0)).x()
                            : widget_position_f(QPointF(0.0, position)).y();
        if (aligned) {
            w = round_half_away(w);
        }
        const int extent = vertical ? width() : height();
        // The margin of 2 pixels keeps a guide whose thicker selected line still reaches into the
        // view.
        if (w < -2.0 || w > extent + 2.0) {
            return;
        }
        if (vertical) {
            painter.drawLine(QLineF(w, 0.0, w, height()));
        } else {
            painter.drawLine(QLineF(0.0, w, width(), w));
        }
    };
    if (shown) {
        const std::vector<DocumentGuide>& guides = document_->guides();
        for (std::size_t i = 0; i < guides.size(); ++i) {
            if (static_cast<int>(i) != dragged_index) {
                draw(guides[i].orientation, guides[i].position, static_cast<int>(i) == guide_selection_index_);
            }
        }
    }
    // A guide that would be removed on release is not drawn, so it disappears while it is still
    // being dragged.
    if (dragging && !guide_drag_state_.remove_on_release) {
        draw(guide_drag_state_.current.orientation, guide_drag_state_.current.position, true);
    }
    painter.restore();
}

// ---- Rulers.

void CanvasWidget::draw_rulers(QPainter& painter) const {
    if (!view_aids_.rulers_visible || !has_document()) {
        return;
    }
    const ThemePalette& palette = theme();
    painter.save();
    painter.fillRect(QRect(0, 0, width(), kTopRulerHeight), palette.ruler_bar_bg);
    painter.fillRect(QRect(0, 0, kLeftRulerWidth, height()), palette.ruler_bar_bg);
    // Painted last of the three because both bars run through the corner.
    painter.fillRect(QRect(0, 0, kLeftRulerWidth, kTopRulerHeight), palette.ruler_corner_bg);
    painter.setPen(palette.ruler_edge);
    painter.drawLine(0, kTopRulerHeight - 1, width(), kTopRulerHeight - 1);
    painter.drawLine(kLeftRulerWidth - 1, 0, kLeftRulerWidth - 1, height());

    QFont font = this->font();
    const qreal points = font.pointSizeF();
    // Small fonts go to 7 points and others lose 2, so 12 becomes 10. A font sized in pixels
    // reports -1 and also gets 7.
    font.setPointSizeF(points < 10.0 ? 7.0 : points - 2.0);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setPen(overlay_pen(palette.ruler_tick, Qt::SolidLine));

    const double rotation = rotation_degrees_;
    const bool quarter = rotation == 90.0 || rotation == -90.0;
    // At other angles neither document axis runs along a bar, so the bars are painted without
    // ticks. The painter state has to be restored on this way out as well.
    if (rotation != 0.0 && !quarter && rotation != 180.0) {
        painter.restore();
        return;
    }
    const bool pixels_unit = view_aids_.ruler_unit == MeasurementUnit::Pixels;
    // One ruler: `top` for the horizontal bar; `document_x` whether it shows the document's x axis.
    const auto ruler = [&](bool top, bool document_x) {
        // Document pixels per ruler unit along the axis shown. The steps below are in units and
        // are multiplied by this to get positions.
        const double u = ruler_pixels_per_unit(document_x);
        const auto [subdivisions, major_step] = ruler_tick_steps(view_aids_.ruler_unit, zoom_ * u, kMinMajorTickPixels);
        const int divisions = std::max(subdivisions, 1);
        const double minor_step = major_step / divisions;
        // A step of zero, NaN or infinity would make the tick range below meaningless.
        if (!(minor_step > 0.0) || !std::isfinite(minor_step)) {
            return;
        }
        const double end = top ? width() : height();
        const auto document_at = [&](double w) {
            const QPointF point = top ? document_position_f(QPointF(w, kTopRulerHeight))
                                      : document_position_f(QPointF(kLeftRulerWidth, w));
            return document_x ? point.x() : point.y();
        };
        const double a = document_at(0.0) / u;
        const double b = document_at(end) / u;
        // In a turned view the axis can run backwards along the bar, so the smaller end is picked
        // explicitly.
        const long long first = static_cast<long long>(std::floor(std::min(a, b) / minor_step));
        const long long last = static_cast<long long>(std::ceil(std::max(a, b) / minor_step));
        const double extent = document_x ? document_->width() : document_->height();
        // One extra tick on both sides lets a label show whose tick lies just outside the view.
        for (long long i = first - 1; i <= last + 1; ++i) {
            const double value = i * minor_step;
            const double position = value * u;
            // Ticks stop at the document's edges, even where the bar goes on.
            if (position < 0.0 || position > extent) {
                continue;
            }
            // With 10 divisions, index 20 is major and 23 is not. Adding the divisions keeps the
            // remainder from being negative, as C++ gives it the sign of the index.
            const bool major = ((i % divisions) + divisions) % divisions == 0;
            const QPointF document_point = document_x ? QPointF(position, 0.0) : QPointF(0.0, position);
            const QPointF widget_point = widget_position_f(document_point);
            const double w = top ? widget_point.x() : widget_point.y();
            if (top) {
                painter.drawLine(QLineF(w, kTopRulerHeight - 1, w, major ? 12 : 17));
            } else {
                painter.drawLine(QLineF(kLeftRulerWidth - 1, w, major ? 20 : 25, w));
            }
            if (!major) {
                continue;
            }
            // Pixel values are rounded to whole numbers. Other units get up to six significant
            // digits, which hides errors such as 0.30000000000000004.
            const QString label =
                pixels_unit ? QString::number(std::llround(value)) : QString::number(value, 'g', 6);
            if (top) {
                painter.drawText(QPointF(w + 3, metrics.ascent() + 2), label);
            } else {
                painter.drawText(QRectF(2, w + 2, 24, metrics.height()), Qt::AlignRight, label);
            }
        }
    };
    // After a quarter turn the document's y axis runs along the top bar and its x axis along the
    // left one.
    ruler(true, !quarter);
    ruler(false, quarter);
    painter.restore();
}

// ---- Mask display and type mask.

void CanvasWidget::draw_mask_display_overlay(QPainter& painter, const QRectF& canvas_rect, bool pixel_aligned,
                                             const QRect& canvas_pixel_rect) {
    const QImage* image = mask_display_overlay_image();
    if (image == nullptr) {
        return;
    }
    // The right and bottom of a QRect are inclusive, hence the added one: left 10 and right 109
    // make a width of 100.
    const QRectF target = pixel_aligned ? QRectF(canvas_pixel_rect.left(), canvas_pixel_rect.top(),
                                                 canvas_pixel_rect.right() - canvas_pixel_rect.left() + 1,
                                                 canvas_pixel_rect.bottom() - canvas_pixel_rect.top() + 1)
                                        : canvas_rect;
    painter.drawImage(target, *image);
}

void CanvasWidget::set_type_mask_overlay(std::optional<TypeMaskOverlay> overlay) {
    type_mask_overlay_ = overlay;
    if (!overlay) {
        // Releases the image once the overlay ends. A replaced overlay keeps the cache, since
        // drawing checks whether it still fits.
        type_mask_hole_cache_ = TypeMaskHoleCache{};
    }
    update();
}

// Tints the canvas in two parts that meet without overlap: a plain fill around the text layer's
// rectangle, and inside it the cached image whose tint fades out under the text.
void CanvasWidget::draw_type_mask_overlay(QPainter& painter, const QRectF& canvas_rect) {
    if (!type_mask_overlay_ || !has_document()) {
        return;
    }
    QColor tint = theme().canvas_type_mask_tint;
    // Must equal the alpha that type_mask_hole_image gives for no coverage, or the rectangle would
    // stand out from the fill.
    tint.setAlpha(128);
    // An empty rectangle. It stays so when there is no text layer or no pixels, and the whole
    // canvas is tinted.
    QRect hole(0, 0, -1, -1);
    if (type_mask_overlay_->text_layer_id) {
        const Layer* layer = document_->find_layer(*type_mask_overlay_->text_layer_id);
        if (layer != nullptr && !layer->pixels().empty()) {
            const Rect bounds = layer->bounds();
            // The size comes from the pixel buffer, since the cached image has one pixel for each
            // buffer pixel.
            const QRect r(bounds.x, bounds.y, layer->pixels().width(), layer->pixels().height());
            TypeMaskHoleCache& cache = type_mask_hole_cache_;
            // The image is rebuilt when the layer, its pixels, its place or the tint changes, and
            // tried again if the last attempt gave a null image.
            if (cache.layer_id != layer->id() || cache.pixel_revision != layer->pixel_revision() || cache.rect != r ||
                cache.tint_rgba != tint.rgba() || cache.image.isNull()) {
                cache.image = type_mask_hole_image(layer->pixels(), tint.rgba());
                cache.layer_id = layer->id();
                cache.pixel_revision = layer->pixel_revision();
                cache.rect = r;
                cache.tint_rgba = tint.rgba();
            }
            hole = r;
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double sx = canvas_rect.width() / document_->width();
    const double sy = canvas_rect.height() / document_->height();
    const auto mapped = [&](const QRect& r) {
        return QRectF(r.x() * sx + canvas_rect.left(), r.y() * sy + canvas_rect.top(), r.width() * sx,
                      r.height() * sy);
    };
    // A text layer can stick out of the document. With x -20 and width 60, only 0 to 40 is cut
    // from the fill; the image is drawn in full from -20 and the canvas clip trims the rest.
    const QRect inside = hole.intersected(document_rect());
    QPainterPath path;
    // Odd-even filling turns the second rectangle into a hole in the first.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(canvas_rect);
    if (!inside.isEmpty()) {
        path.addRect(mapped(inside));
    }
    painter.fillPath(path, tint);
    if (!inside.isEmpty()) {
        painter.setClipRect(canvas_rect, Qt::IntersectClip);
        painter.drawImage(mapped(hole), type_mask_hole_cache_.image);
    }
    painter.restore();
}

}  // namespace velmor::ui
