#pragma once

// The one mapping between document pixels and canvas widget coordinates for
// one zoom, pan, rotation and document size. An immutable value: the canvas
// builds a fresh one from its view state whenever it needs one, so nothing
// ever holds a stale copy. Pure; any thread.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace velmor::ui {

class CanvasViewTransform {
public:
    // `zoom` is widget pixels per document pixel (logical); `pan` the widget
    // position of document (0, 0); `rotation_degrees` turns the document
    // clockwise on screen and is normalised; a canvas without a document
    // passes (−1, −1) as the size.
    CanvasViewTransform(double zoom, QPointF pan, double rotation_degrees, QSizeF document_size) noexcept;

    // Into (−180, 180]; NaN and ±∞ give 0, and |result| below 1e-9 is exactly 0.
    [[nodiscard]] static double normalized_angle(double degrees) noexcept;

    [[nodiscard]] double zoom() const noexcept { return zoom_; }
    [[nodiscard]] QPointF pan() const noexcept { return pan_; }
    [[nodiscard]] double rotation() const noexcept { return rotation_; }
    [[nodiscard]] QSizeF document_size() const noexcept { return document_size_; }
    [[nodiscard]] double cos_rotation() const noexcept { return cos_; }
    [[nodiscard]] double sin_rotation() const noexcept { return sin_; }
    // Top-left of the turned, scaled document's bounding box relative to the
    // pan; (0, 0) when unrotated.
    [[nodiscard]] QPointF bounds_origin() const noexcept { return bounds_origin_; }

    // An unrotated transform skips the rotation terms, so it has no sine or
    // cosine rounding.
    [[nodiscard]] QPointF map_to_widget(QPointF document_point) const noexcept;
    [[nodiscard]] QPointF map_to_document(QPointF widget_point) const noexcept;
    [[nodiscard]] QPointF map_vector_to_widget(QPointF vector) const noexcept;
    [[nodiscard]] QPointF map_vector_to_document(QPointF vector) const noexcept;
    [[nodiscard]] QTransform to_widget() const noexcept;
    [[nodiscard]] QTransform to_document() const;
    // The four mapped corners (x, y), (x + w, y), (x + w, y + h), (x, y + h).
    [[nodiscard]] QPolygonF map_document_rect(const QRectF& rect) const;
    // The axis-aligned box of the mapped rectangle, normalised.
    [[nodiscard]] QRectF widget_bounds_of_document_rect(const QRectF& rect) const;
    [[nodiscard]] QRectF document_bounds_of_widget_rect(const QRectF& rect) const;
    // The size of the turned, scaled document's bounding box: what every fit,
    // fill, centring, pan limit and scroll range works on.
    [[nodiscard]] QSizeF extent() const noexcept;
    // The pan under which `document_point` shows at `widget_point` with this
    // zoom and rotation.
    [[nodiscard]] QPointF pan_placing(QPointF document_point, QPointF widget_point) const noexcept;

private:
    [[nodiscard]] QPointF rotate(QPointF v) const noexcept;
    [[nodiscard]] QPointF unrotate(QPointF v) const noexcept;

    double zoom_;
    QPointF pan_;
    double rotation_;
    QSizeF document_size_;
    double cos_ = 1.0;
    double sin_ = 0.0;
    QPointF bounds_origin_;
};

}  // namespace velmor::ui
