/*
 * Converts points, vectors and rectangles between document and widget space. A document point is
 * turned about the document origin, scaled by the zoom and shifted by the pan; the way back undoes
 * these steps in reverse order. The constructor normalises the angle and prepares its sine and
 * cosine, and the mapping methods build on the rotate and unrotate pair that uses them. An angle
 * of exactly zero takes shortcuts throughout. The zoom must not be zero, because mapping back
 * divides by it.
 */
#include "ui/canvas/canvas_view_transform.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::ui {

namespace {

constexpr double kPi = 3.141592653589793;

[[nodiscard]] QRectF box_of(const std::array<QPointF, 4>& points) {
    double left = points[0].x();
    double right = left;
    double top = points[0].y();
    double bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

// Brings an angle into the range above -180 up to and including 180: 270 becomes -90 and -180
// becomes 180. Infinite and NaN input gives 0, and so does a remainder smaller than 1e-9. The
// constructor's exact comparisons depend on this, since 270 reaches the quarter-turn case only as
// -90.
double CanvasViewTransform::normalized_angle(double degrees) noexcept {
    if (!std::isfinite(degrees)) {
        return 0.0;
    }
    double r = std::fmod(degrees, 360.0);
    if (r <= -180.0) {
        r += 360.0;
    } else if (r > 180.0) {
        r -= 360.0;
    }
    return std::abs(r) < 1e-9 ? 0.0 : r;
}

CanvasViewTransform::CanvasViewTransform(double zoom, QPointF pan, double rotation_degrees,
                                         QSizeF document_size) noexcept
    : zoom_(zoom), pan_(pan), rotation_(normalized_angle(rotation_degrees)), document_size_(document_size) {
    // The right angles are exact, so a quarter turn maps whole pixels to whole pixels.
    if (rotation_ == 0.0) {
        cos_ = 1.0;
        sin_ = 0.0;
        return;
    }
    if (rotation_ == 90.0) {
        cos_ = 0.0;
        sin_ = 1.0;
    } else if (rotation_ == 180.0) {
        cos_ = -1.0;
        sin_ = 0.0;
    } else if (rotation_ == -90.0) {
        cos_ = 0.0;
        sin_ = -1.0;
    } else {
        const double radians = rotation_ * kPi / 180.0;
        cos_ = std::cos(radians);
        sin_ = std::sin(radians);
    }
    const double w = document_size_.width();
    const double h = document_size_.height();
    const std::array<QPointF, 4> corners = {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)};
    double x = 0.0;
    double y = 0.0;
    bool first = true;
    // Finds the top-left of the turned, zoomed page relative to the pan. A 200 by 100 page at zoom
    // 2 and 90 degrees has corners (0, 0), (0, 400), (-200, 400) and (-200, 0), so the origin is
    // (-200, 0).
    for (const QPointF& k : corners) {
        const QPointF mapped = rotate(k) * zoom_;
        x = first ? mapped.x() : std::min(x, mapped.x());
        y = first ? mapped.y() : std::min(y, mapped.y());
        first = false;
    }
    bounds_origin_ = QPointF(x, y);
}

QPointF CanvasViewTransform::rotate(QPointF v) const noexcept {
    if (rotation_ == 0.0) {
        return v;
    }
    return QPointF(v.x() * cos_ - v.y() * sin_, v.x() * sin_ + v.y() * cos_);
}

QPointF CanvasViewTransform::unrotate(QPointF v) const noexcept {
    if (rotation_ == 0.0) {
        return v;
    }
    // The inverse of a rotation is its transpose, so only the signs of the sine terms differ from
    // rotate().
    return QPointF(v.x() * cos_ + v.y() * sin_, -v.x() * sin_ + v.y() * cos_);
}

QPointF CanvasViewTransform::map_to_widget(QPointF document_point) const noexcept {
    return rotate(document_point) * zoom_ + pan_;
}

QPointF CanvasViewTransform::map_to_document(QPointF widget_point) const noexcept {
    return unrotate(widget_point - pan_) / zoom_;
}

// Vectors are differences between points, so the pan must not be added.
QPointF CanvasViewTransform::map_vector_to_widget(QPointF vector) const noexcept { return rotate(vector) * zoom_; }

QPointF CanvasViewTransform::map_vector_to_document(QPointF vector) const noexcept {
    return unrotate(vector) / zoom_;
}

QTransform CanvasViewTransform::to_widget() const noexcept {
    if (rotation_ == 0.0) {
        return QTransform(zoom_, 0.0, 0.0, zoom_, pan_.x(), pan_.y());
    }
    // QTransform multiplies row vectors, so the positive sine belongs in the second argument; this
    // matches map_to_widget().
    return QTransform(zoom_ * cos_, zoom_ * sin_, -zoom_ * sin_, zoom_ * cos_, pan_.x(), pan_.y());
}

QTransform CanvasViewTransform::to_document() const { return to_widget().inverted(); }

QPolygonF CanvasViewTransform::map_document_rect(const QRectF& rect) const {
    QPolygonF polygon;
    // The corners run top-left, top-right, bottom-right, bottom-left, which keeps the outline from
    // crossing itself.
    polygon << map_to_widget(rect.topLeft()) << map_to_widget(QPointF(rect.x() + rect.width(), rect.y()))
            << map_to_widget(QPointF(rect.x() + rect.width(), rect.y() + rect.height()))
            << map_to_widget(QPointF(rect.x(), rect.y() + rect.height()));
    return polygon;
}

QRectF CanvasViewTransform::widget_bounds_of_document_rect(const QRectF& rect) const {
    const QPointF a(rect.x(), rect.y());
    const QPointF c(rect.x() + rect.width(), rect.y() + rect.height());
    // Without rotation two opposite corners settle the box. Once turned, any corner can be the
    // extreme one, so all four are mapped.
    if (rotation_ == 0.0) {
        return QRectF(map_to_widget(a), map_to_widget(c)).normalized();
    }
    return box_of({map_to_widget(a), map_to_widget(QPointF(c.x(), a.y())), map_to_widget(c),
                   map_to_widget(QPointF(a.x(), c.y()))});
}

QRectF CanvasViewTransform::document_bounds_of_widget_rect(const QRectF& rect) const {
    const QPointF a(rect.x(), rect.y());
    const QPointF c(rect.x() + rect.width(), rect.y() + rect.height());
    if (rotation_ == 0.0) {
        return QRectF(map_to_document(a), map_to_document(c)).normalized();
    }
    return box_of({map_to_document(a), map_to_document(QPointF(c.x(), a.y())), map_to_document(c),
                   map_to_document(QPointF(a.x(), c.y()))});
}

QSizeF CanvasViewTransform::extent() const noexcept {
    const double w = document_size_.width() * zoom_;
    const double h = document_size_.height() * zoom_;
    if (rotation_ == 0.0) {
        return QSizeF(w, h);
    }
    const double c = std::abs(cos_);
    const double s = std::abs(sin_);
    // Size of the box around the turned page: 200 by 100 at zoom 1 becomes 100 by 200 at 90
    // degrees, and about 223 by 187 at 30.
    return QSizeF(w * c + h * s, w * s + h * c);
}

QPointF CanvasViewTransform::pan_placing(QPointF document_point, QPointF widget_point) const noexcept {
    // This is map_to_widget() solved for the pan. Unrotated at zoom 2, putting document point (10,
    // 20) at widget point (100, 100) needs a pan of (80, 60). The stored pan plays no part.
    return widget_point - rotate(document_point) * zoom_;
}

}  // namespace velmor::ui
