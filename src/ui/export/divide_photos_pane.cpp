/*
 * Shows the scan scaled to fit the widget and lets regions be selected, moved, reshaped, rotated,
 * drawn and deleted with mouse and keys. The regions live in the owner's vector in full-size image
 * pixels; one scale and offset converts between them and widget positions. A press freezes that
 * conversion and copies the hit region, moves recompute the region from the copy, and the release
 * lets the view follow the widget size again. Edits end in changed(), which publishes the state as
 * properties, tells the owner and repaints. An owner that replaces the vector's contents must call
 * reset(), because the selection is an index into it.
 */
#include "ui/export/divide_photos_pane_p.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmor::ui {

namespace {

// Widget pixels left free on each side of the image, so that handles on its border can still be
// seen and grabbed.
constexpr int kMargin = 12;
// Longest side of the picture kept for painting; it bounds the cost of a repaint for large scans.
constexpr int kPreviewSide = 2048;
// In widget pixels, so handles are equally easy to hit at any zoom, while the smallest side below
// is in image pixels. At a scale of 0.25 a side of 8 covers just 2 pixels on screen.
constexpr double kHandleReach = 6.0;
constexpr double kMinSide = 8.0;

[[nodiscard]] QPointF to_q(PhotoPoint p) { return {p.x, p.y}; }
[[nodiscard]] PhotoPoint to_photo(QPointF p) { return {p.x(), p.y()}; }

// Image to widget. The mouse handlers apply the inverse, (position - offset) / scale, and the two
// must stay in step. With scale 0.5 and offset (12, 40), image point (100, 200) lands on (62,
// 140).
[[nodiscard]] QPointF mapped(QPointF image_point, const DividePhotosPreviewPane::ViewMetrics& metrics) {
    return image_point * metrics.scale + metrics.offset;
}

[[nodiscard]] double length(QPointF v) { return std::hypot(v.x(), v.y()); }
[[nodiscard]] double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// A whole-pixel region of the rectangle, as Add Region and drawing make one.
[[nodiscard]] PhotoRegion rectangle_region(const QRectF& rect) {
    PhotoRegion region;
    // Rounds halves upward for negative values too: -0.5 becomes 0, where std::lround would give
    // -1.
    const auto round_half_up = [](double value) { return static_cast<int>(std::floor(value + 0.5)); };
    region.bounds.x = round_half_up(rect.x());
    region.bounds.y = round_half_up(rect.y());
    region.bounds.width = std::max(1, round_half_up(rect.width()));
    region.bounds.height = std::max(1, round_half_up(rect.height()));
    // The corners are built from the rounded bounds, not from the incoming rectangle, so the two
    // descriptions agree exactly. Their order, top left, top right, bottom right, bottom left, is
    // what the handle numbering relies on.
    const double x = region.bounds.x;
    const double y = region.bounds.y;
    const double right = x + region.bounds.width;
    const double bottom = y + region.bounds.height;
    region.corners = {PhotoPoint{x, y}, PhotoPoint{right, y}, PhotoPoint{right, bottom}, PhotoPoint{x, bottom}};
    region.quad = region.corners;
    region.angle = 0.0;
    // Without a quad of its own the region shows its corners in perspective mode.
    region.has_quad = false;
    // Marks the region as hand-made, which makes the dialog keep it when detection runs again.
    region.user_edited = true;
    return region;
}

[[nodiscard]] QImage preview_of(const PixelBuffer& source) {
    QImage image(source.width(), source.height(), QImage::Format_RGBA8888);
    // A null image results from an empty size or a failed allocation; it is handed on as it is,
    // since there is no memory to write into.
    if (image.isNull()) {
        return image;
    }
    const PixelFormat format = source.format();
    const bool rgba8 = format.depth == BitDepth::u8 && format.channel_count == 4;
    for (int y = 0; y < source.height(); ++y) {
        uchar* line = image.scanLine(y);
        if (rgba8) {
            // Copied row by row, because the image and the buffer need not lay out their rows with
            // the same stride.
            std::memcpy(line, source.row(y).data(), static_cast<std::size_t>(source.width()) * 4);
            continue;
        }
        for (int x = 0; x < source.width(); ++x) {
            // In any other format the first component is repeated in red, green and blue with full
            // alpha, so the preview is an opaque grey picture.
            const std::uint8_t grey = source.pixel(x, y)[0];
            line[x * 4] = line[x * 4 + 1] = line[x * 4 + 2] = grey;
            line[x * 4 + 3] = 255;
        }
    }
    // Only shrinks, keeping the proportions: 4096 x 1024 becomes 2048 x 512. Region coordinates
    // are unaffected, as image_size_ keeps the full size.
    if (std::max(image.width(), image.height()) > kPreviewSide) {
        image = image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

// The regions pointer is used without a null check, already in this constructor, and must stay
// valid as long as the pane. The source is read only here; painting uses the reduced copy.
DividePhotosPreviewPane::DividePhotosPreviewPane(std::shared_ptr<const PixelBuffer> source,
                                                 std::vector<PhotoRegion>* regions, QWidget* parent)
    : QWidget(parent), regions_(regions) {
    if (source) {
        image_size_ = QSize(source->width(), source->height());
        preview_image_ = preview_of(*source);
    }
    refresh_view_properties();
}

DividePhotosPreviewPane::~DividePhotosPreviewPane() = default;

// Changes only which shape of a region is shown and edited. The regions themselves are not
// touched, so switching back brings the earlier shape back.
void DividePhotosPreviewPane::set_extract_mode(PhotoExtractMode mode) {
    extract_mode_ = mode;
    refresh_view_properties();
    update();
}

// Fits the image inside the margins and centres it. A 424 x 324 widget leaves 400 x 300; a 1000 x
// 500 image then gets scale min(0.4, 0.6) = 0.4, is drawn 400 x 200, and has its offset at (12,
// 62). Returns nothing when there is no room or no image.
std::optional<DividePhotosPreviewPane::ViewMetrics> DividePhotosPreviewPane::current_metrics() const {
    const int w = image_size_.width();
    const int h = image_size_.height();
    if (width() < 2 * kMargin || height() < 2 * kMargin || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    ViewMetrics metrics;
    metrics.scale = std::min((width() - 2.0 * kMargin) / w, (height() - 2.0 * kMargin) / h);
    // A widget exactly as wide as both margins passes the test above with scale 0, by which the
    // mouse handlers would then divide.
    if (metrics.scale <= 0.0) {
        return std::nullopt;
    }
    metrics.offset = QPointF((width() - 2.0 * kMargin - metrics.scale * w) / 2 + kMargin,
                             (height() - 2.0 * kMargin - metrics.scale * h) / 2 + kMargin);
    return metrics;
}

// During a drag the frozen values win, so a resize under way cannot shift the image beneath the
// pointer.
std::optional<DividePhotosPreviewPane::ViewMetrics> DividePhotosPreviewPane::view_metrics() const {
    if (metrics_frozen_) {
        return frozen_metrics_;
    }
    return current_metrics();
}

// The single source for a region's shape in the current mode. Painting, hit tests, handles and the
// published properties all use it, so what is seen is also what can be grabbed. Perspective falls
// back to the corners for a region without a quad.
std::array<QPointF, 4> DividePhotosPreviewPane::outline(const PhotoRegion& region) const {
    if (extract_mode_ == PhotoExtractMode::perspective && region.has_quad) {
        return {to_q(region.quad[0]), to_q(region.quad[1]), to_q(region.quad[2]), to_q(region.quad[3])};
    }
    if (extract_mode_ != PhotoExtractMode::bounds) {
        return {to_q(region.corners[0]), to_q(region.corners[1]), to_q(region.corners[2]), to_q(region.corners[3])};
    }
    const Rect& b = region.bounds;
    return {QPointF(b.x, b.y), QPointF(b.x + b.width, b.y), QPointF(b.x + b.width, b.y + b.height),
            QPointF(b.x, b.y + b.height)};
}

// The far edges are included, since corners lie on pixel borders: x may equal the width.
// std::clamp needs an upper limit not below zero, which holds because callers get here only after
// the metrics have confirmed a real image size.
QPointF DividePhotosPreviewPane::clamped(QPointF p) const {
    return QPointF(std::clamp(p.x(), 0.0, static_cast<double>(image_size_.width())),
                   std::clamp(p.y(), 0.0, static_cast<double>(image_size_.height())));
}

// Handles 0 to 3 are the corners; 4 + e is the middle of the side from corner e to the next, so 4
// is top, 5 right, 6 bottom and 7 left on an upright region. drag_handle depends on these numbers.
// Only the selected region has handles.
int DividePhotosPreviewPane::handle_at(QPointF point, const ViewMetrics& metrics) const {
    if (selected_index_ < 0 || selected_index_ >= static_cast<int>(regions_->size())) {
        return -1;
    }
    const std::array<QPointF, 4> points = outline((*regions_)[static_cast<std::size_t>(selected_index_)]);
    std::array<QPointF, 8> handles{};
    for (int i = 0; i < 4; ++i) {
        handles[static_cast<std::size_t>(i)] = mapped(points[static_cast<std::size_t>(i)], metrics);
    }
    for (int e = 0; e < 4; ++e) {
        handles[static_cast<std::size_t>(4 + e)] =
            (handles[static_cast<std::size_t>(e)] + handles[static_cast<std::size_t>((e + 1) % 4)]) / 2.0;
    }
    // Corners are tested first and win where the handles of a small region overlap.
    for (int i = 0; i < 8; ++i) {
        const QPointF d = point - handles[static_cast<std::size_t>(i)];
        if (std::abs(d.x()) <= kHandleReach && std::abs(d.y()) <= kHandleReach) {
            return i;
        }
    }
    return -1;
}

int DividePhotosPreviewPane::region_at(QPointF point, const ViewMetrics& metrics) const {
    // Searches from the last region down, so where regions overlap the one painted later is hit
    // first.
    for (int i = static_cast<int>(regions_->size()) - 1; i >= 0; --i) {
        QPolygonF polygon;
        for (const QPointF& p : outline((*regions_)[static_cast<std::size_t>(i)])) {
            polygon << mapped(p, metrics);
        }
        if (polygon.containsPoint(point, Qt::OddEvenFill)) {
            return i;
        }
    }
    return -1;
}

// Publishes the state as dynamic properties, with positions in widget coordinates. They are
// snapshots, so this has to run after any change to the regions, selection, mode or view size.
void DividePhotosPreviewPane::refresh_view_properties() {
    const ViewMetrics metrics = view_metrics().value_or(ViewMetrics{});
    QVariantList rects;
    for (const PhotoRegion& region : *regions_) {
        QPolygonF polygon;
        for (const QPointF& p : outline(region)) {
            polygon << mapped(p, metrics);
        }
        rects.push_back(polygon.boundingRect().toRect());
    }
    QVariantList corners;
    if (selected_index_ >= 0 && selected_index_ < static_cast<int>(regions_->size())) {
        for (const QPointF& p : outline((*regions_)[static_cast<std::size_t>(selected_index_)])) {
            corners.push_back(mapped(p, metrics));
        }
    }
    setProperty("regionCount", static_cast<int>(regions_->size()));
    setProperty("selectedRegionIndex", selected_index_);
    setProperty("regionRectsView", rects);
    setProperty("selectedRegionCornersView", corners);
}

// The properties are refreshed before the callback, so the owner sees the new state if it reads
// them there.
void DividePhotosPreviewPane::changed() {
    refresh_view_properties();
    if (regions_changed_) {
        regions_changed_();
    }
    update();
}

void DividePhotosPreviewPane::select(int index) {
    selected_index_ = index;
    changed();
}

void DividePhotosPreviewPane::append_region(const QRectF& rect) {
    regions_->push_back(rectangle_region(rect));
    selected_index_ = static_cast<int>(regions_->size()) - 1;
    changed();
}

// Places a region of a quarter of the width and height in the middle: a 4000 x 3000 scan gets 1000
// x 750 at (1500, 1125).
void DividePhotosPreviewPane::add_region() {
    const double w = std::max(image_size_.width() / 4.0, kMinSide);
    const double h = std::max(image_size_.height() / 4.0, kMinSide);
    append_region(QRectF((image_size_.width() - w) / 2.0, (image_size_.height() - h) / 2.0, w, h));
}

void DividePhotosPreviewPane::remove_selected_region() {
    if (selected_index_ < 0 || selected_index_ >= static_cast<int>(regions_->size())) {
        return;
    }
    regions_->erase(regions_->begin() + selected_index_);
    // Selects nothing rather than a neighbour, so pressing Delete again does not remove a second
    // region.
    selected_index_ = -1;
    changed();
}

// Also ends a drag in progress; a later move event would otherwise write the copied region back
// through an index that is no longer valid. The owner's callback is not called, so the owner
// updates its own display.
void DividePhotosPreviewPane::reset() {
    selected_index_ = -1;
    drag_ = Drag::none;
    rotating_ = false;
    active_handle_ = -1;
    draft_rect_ = QRectF();
    metrics_frozen_ = false;
    refresh_view_properties();
    update();
}

void DividePhotosPreviewPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Metrics already frozen by an earlier press stay in force until the release.
    if (!metrics_frozen_) {
        const std::optional<ViewMetrics> metrics = current_metrics();
        if (!metrics.has_value()) {
            return;
        }
        frozen_metrics_ = *metrics;
        metrics_frozen_ = true;
    }
    const ViewMetrics& metrics = frozen_metrics_;
    const QPointF position = event->position();
    // Kept unclamped, so that the distance moved is measured from where the pointer really was,
    // even outside the image.
    press_point_ = (position - metrics.offset) / metrics.scale;
    // Handles come first because they lie on top of the region and reach beyond it; otherwise a
    // grab at a corner would move the region or start a new one.
    if (const int handle = handle_at(position, metrics); handle >= 0) {
        drag_ = Drag::handle;
        active_handle_ = handle;
        // Alt on a corner turns the region, and only in straighten mode: bounds have no angle, and
        // a perspective quad moves its corners one by one.
        rotating_ = extract_mode_ == PhotoExtractMode::straighten && handle < 4 &&
                    (event->modifiers() & Qt::AltModifier) != 0;
    } else if (const int hit = region_at(position, metrics); hit >= 0) {
        select(hit);
        drag_ = Drag::move;
    } else {
        select(-1);
        drag_ = Drag::draw;
        draft_rect_ = QRectF(clamped(press_point_), QSizeF(0, 0));
        update();
        // Leaves before the copy below, since nothing is selected and the index is -1.
        return;
    }
    press_region_ = (*regions_)[static_cast<std::size_t>(selected_index_)];
}

void DividePhotosPreviewPane::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<ViewMetrics> metrics = view_metrics();
    if (!metrics.has_value()) {
        return;
    }
    const QPointF position = event->position();
    const QPointF image_point = (position - metrics->offset) / metrics->scale;
    const QPointF p = clamped(image_point);
    switch (drag_) {
        case Drag::none:
            if (handle_at(position, *metrics) >= 0) {
                setCursor(Qt::CrossCursor);
            } else if (region_at(position, *metrics) >= 0) {
                setCursor(Qt::SizeAllCursor);
            } else {
                setCursor(Qt::ArrowCursor);
            }
            return;
        case Drag::move: {
            QPointF centre;
            for (const QPointF& point : outline(press_region_)) {
                centre += point / 4.0;
            }
            // Limits the centre, not the edges, so a region may hang over the border but not get
            // lost. With the centre at x = 100 and the pointer 150 to the left, the target of -50
            // is clamped to 0 and the region moves by -100.
            const QPointF d = clamped(centre + (image_point - press_point_)) - centre;
            // Starts from the copy made at the press, so rounding does not build up over many move
            // events.
            PhotoRegion moved = press_region_;
            for (PhotoPoint& point : moved.corners) {
                point = {point.x + d.x(), point.y + d.y()};
            }
            for (PhotoPoint& point : moved.quad) {
                point = {point.x + d.x(), point.y + d.y()};
            }
            // Bounds are whole pixels while corners and quad keep the fraction: a shift of 10.4
            // moves them by 10 and 10.4.
            moved.bounds.x += static_cast<int>(std::lround(d.x()));
            moved.bounds.y += static_cast<int>(std::lround(d.y()));
            moved.user_edited = true;
            (*regions_)[static_cast<std::size_t>(selected_index_)] = moved;
            changed();
            return;
        }
        case Drag::draw:
            // Normalizing allows drawing in any direction. The draft joins the regions only on
            // release.
            draft_rect_ = QRectF(clamped(press_point_), p).normalized();
            update();
            return;
        case Drag::handle:
            drag_handle(p);
            changed();
            return;
    }
}

// Recomputes the region from the copy taken at the press and the current pointer, so the result
// does not depend on the moves in between.
void DividePhotosPreviewPane::drag_handle(QPointF p) {
    PhotoRegion region = press_region_;
    const int k = active_handle_;
    if (extract_mode_ == PhotoExtractMode::bounds) {
        double x = region.bounds.x;
        double y = region.bounds.y;
        double w = region.bounds.width;
        double h = region.bounds.height;
        // Moves the left side while the right one stays, down to the smallest width. With x = 100,
        // width 50 and the pointer at 145, the limit is 142, which gives x = 142 and width 8. The
        // blocks below do the same for the other sides, and a corner handle passes through two of
        // them.
        if (k == 0 || k == 3 || k == 7) {
            const double shift = std::min(x + w - kMinSide, p.x()) - x;
            x += shift;
            w -= shift;
        }
        if (k == 1 || k == 2 || k == 5) {
            w = std::max(x + kMinSide, p.x()) - x;
        }
        if (k == 0 || k == 1 || k == 4) {
            const double shift = std::min(y + h - kMinSide, p.y()) - y;
            y += shift;
            h -= shift;
        }
        if (k == 2 || k == 3 || k == 6) {
            h = std::max(y + kMinSide, p.y()) - y;
        }
        // Rebuilding through rectangle_region also replaces the corners, quad and angle, so an
        // edit in this mode gives up an earlier tilt.
        region = rectangle_region(QRectF(x, y, w, h).normalized());
    } else if (extract_mode_ == PhotoExtractMode::straighten) {
        std::array<QPointF, 4> c{};
        for (int i = 0; i < 4; ++i) {
            c[static_cast<std::size_t>(i)] = to_q(press_region_.corners[static_cast<std::size_t>(i)]);
        }
        std::array<QPointF, 4> result = c;
        if (rotating_) {
            const QPointF m = (c[0] + c[1] + c[2] + c[3]) / 4.0;
            // The turn is the pointer's angle about the centre now minus its angle at the press. A
            // jump of a full circle between the two does not matter, as only its sine and cosine
            // are used.
            const double turn = std::atan2(p.y() - m.y(), p.x() - m.x()) -
                                std::atan2(press_point_.y() - m.y(), press_point_.x() - m.x());
            const double cos_t = std::cos(turn);
            const double sin_t = std::sin(turn);
            for (int i = 0; i < 4; ++i) {
                const QPointF v = c[static_cast<std::size_t>(i)] - m;
                result[static_cast<std::size_t>(i)] =
                    m + QPointF(v.x() * cos_t - v.y() * sin_t, v.x() * sin_t + v.y() * cos_t);
            }
        } else {
            double w = length(c[1] - c[0]);
            double h = length(c[3] - c[0]);
            // A side without length has no direction to resize along, so the region stays as it
            // was.
            if (w <= 0.0 || h <= 0.0) {
                return;
            }
            // Unit vectors along the region's own top and left sides; sizes are measured along
            // them, which keeps the tilt while resizing.
            const QPointF u = (c[1] - c[0]) / w;
            const QPointF v = (c[3] - c[0]) / h;
            QPointF centre;
            if (k < 4) {
                // The opposite corner stays in place, and su and sv say on which side of it the
                // pointer belongs. For handle 0 of an upright region with the fixed corner at
                // (300, 200) and the pointer at (100, 50), the width is 200, the height 150 and
                // the centre (200, 125).
                const QPointF fixed = c[static_cast<std::size_t>((k + 2) % 4)];
                const double su = (k == 1 || k == 2) ? 1.0 : -1.0;
                const double sv = (k == 2 || k == 3) ? 1.0 : -1.0;
                w = std::max(kMinSide, su * dot(p - fixed, u));
                h = std::max(kMinSide, sv * dot(p - fixed, v));
                centre = fixed + u * (su * w / 2) + v * (sv * h / 2);
            } else if (k == 4 || k == 6) {
                // A side handle holds the middle of the opposite side and changes one dimension;
                // pointer movement along the side has no effect.
                const QPointF fixed = k == 4 ? (c[2] + c[3]) / 2.0 : (c[0] + c[1]) / 2.0;
                const double sv = k == 4 ? -1.0 : 1.0;
                h = std::max(kMinSide, sv * dot(p - fixed, v));
                centre = fixed + v * (sv * h / 2);
            } else {
                const QPointF fixed = k == 5 ? (c[0] + c[3]) / 2.0 : (c[1] + c[2]) / 2.0;
                const double su = k == 5 ? 1.0 : -1.0;
                w = std::max(kMinSide, su * dot(p - fixed, u));
                centre = fixed + u * (su * w / 2);
            }
            result = {centre - u * (w / 2) - v * (h / 2), centre + u * (w / 2) - v * (h / 2),
                      centre + u * (w / 2) + v * (h / 2), centre - u * (w / 2) + v * (h / 2)};
        }
        for (int i = 0; i < 4; ++i) {
            region.corners[static_cast<std::size_t>(i)] = to_photo(result[static_cast<std::size_t>(i)]);
        }
        // The quad follows the corners, so resizing or turning here discards an earlier
        // perspective shape.
        region.quad = region.corners;
        region.has_quad = false;
        region.bounds = enclosing_photo_rect(region.corners);
        // Angle of the top side in degrees. As y grows downward, a positive value is clockwise on
        // screen: a top side from (0, 0) to (100, 100) gives 45.
        region.angle = std::atan2(result[1].y() - result[0].y(), result[1].x() - result[0].x()) * 180.0 /
                       std::numbers::pi;
        region.user_edited = true;
    } else {
        // The first perspective edit starts from the corners, the shape shown until then.
        std::array<PhotoPoint, 4> q = press_region_.has_quad ? press_region_.quad : press_region_.corners;
        if (k < 4) {
            q[static_cast<std::size_t>(k)] = to_photo(p);
        } else {
            const int e = k - 4;
            PhotoPoint& a = q[static_cast<std::size_t>(e)];
            PhotoPoint& b = q[static_cast<std::size_t>((e + 1) % 4)];
            // Shifts both ends of the side equally, so its middle lands on the pointer. Ends (0,
            // 0) and (100, 0) with the pointer at (60, 10) become (10, 10) and (110, 10).
            const QPointF d = p - (to_q(a) + to_q(b)) / 2.0;
            a = {a.x + d.x(), a.y + d.y()};
            b = {b.x + d.x(), b.y + d.y()};
        }
        // Corners and angle are left alone, so straighten mode still shows the former rectangle.
        region.quad = q;
        region.has_quad = true;
        region.bounds = enclosing_photo_rect(q);
        region.user_edited = true;
    }
    (*regions_)[static_cast<std::size_t>(selected_index_)] = region;
}

void DividePhotosPreviewPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A click or tiny drag creates nothing; the press has already cleared the selection. The limit
    // is in image pixels.
    if (drag_ == Drag::draw && draft_rect_.width() >= kMinSide && draft_rect_.height() >= kMinSide) {
        append_region(draft_rect_);
    }
    drag_ = Drag::none;
    rotating_ = false;
    draft_rect_ = QRectF();
    metrics_frozen_ = false;
    // Needed after unfreezing, as the widget may have been resized during the drag.
    refresh_view_properties();
    update();
}

void DividePhotosPreviewPane::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && selected_index_ >= 0) {
        remove_selected_region();
        return;
    }
    // Keys not used here go to the base class, which lets them travel on to the dialog.
    QWidget::keyPressEvent(event);
}

void DividePhotosPreviewPane::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(36, 36, 36));
    const std::optional<ViewMetrics> metrics = view_metrics();
    if (!metrics.has_value()) {
        return;
    }
    const QRectF image_rect(metrics->offset, QSizeF(image_size_) * metrics->scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(image_rect, preview_image_);
    // The shade is the image area with each region cut out, so regions keep their full brightness
    // and the rest is dimmed.
    QPainterPath shade;
    shade.addRect(image_rect);
    std::vector<QPolygonF> outlines;
    for (const PhotoRegion& region : *regions_) {
        QPolygonF polygon;
        for (const QPointF& p : outline(region)) {
            polygon << mapped(p, *metrics);
        }
        QPainterPath hole;
        hole.addPolygon(polygon);
        hole.closeSubpath();
        shade = shade.subtracted(hole);
        outlines.push_back(polygon);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(shade, QColor(15, 15, 15, 120));
    // Black dashes over a white line stay visible on both dark and light parts of the scan.
    const auto stroke = [&painter](const QPolygonF& polygon, double width) {
        QPen solid(Qt::white, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        QPen dashed(Qt::black, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(solid);
        painter.drawPolygon(polygon);
        painter.setPen(dashed);
        painter.drawPolygon(polygon);
    };
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        stroke(outlines[i], static_cast<int>(i) == selected_index_ ? 2.0 : 1.0);
    }
    if (drag_ == Drag::draw && draft_rect_.width() > 0 && draft_rect_.height() > 0) {
        stroke(QPolygonF(QRectF(mapped(draft_rect_.topLeft(), *metrics), mapped(draft_rect_.bottomRight(), *metrics))),
               1.0);
    }
    if (selected_index_ >= 0 && selected_index_ < static_cast<int>(outlines.size())) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        const QPolygonF& polygon = outlines[static_cast<std::size_t>(selected_index_)];
        // Taking four points is valid because outline() returns exactly four. The positions must
        // match those computed in handle_at, or the drawn squares and the places that react would
        // drift apart.
        std::vector<QPointF> handles(polygon.begin(), polygon.begin() + 4);
        for (int e = 0; e < 4; ++e) {
            handles.push_back((polygon[e] + polygon[(e + 1) % 4]) / 2.0);
        }
        for (const QPointF& handle : handles) {
            painter.drawRect(QRectF(handle - QPointF(3.5, 3.5), QSizeF(7, 7)));
        }
    }
}

void DividePhotosPreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The published positions are in widget coordinates and change with the size, though no region
    // did.
    refresh_view_properties();
}

}  // namespace velmor::ui
