/*
 * Shows a scan with an adjustable box and divider lines over it, and lets the mouse edit them.
 * Edits are held in scan pixels, and the view origin and scale cached by view_changed turn them
 * into widget pixels for both painting and hit testing. A reduced copy of the scan is drawn at
 * first; once the zoom asks for more pixels than it has, a background worker reads the file and
 * decodes a chain of halved levels. A generation counter, shared with the workers under a mutex,
 * decides whether a result still belongs to the current scan.
 */
#include "ui/book_scan/book_scan_preview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/image_reader_allocation_limit.h"

namespace velmor::ui {

namespace {

constexpr int kDisplayLongSide = 1600;
// Exactly 200 MiB, counted at 4 bytes per pixel of the largest decoded level.
constexpr std::int64_t kDefaultDetailBytes = 209715200;
constexpr int kMaxLevels = 8;
constexpr double kPi = 3.14159265358979323846;

[[nodiscard]] const char* status_text(BookScanPreview::DetailStatus status) {
    switch (status) {
        case BookScanPreview::DetailStatus::loading:
            return "loading";
        case BookScanPreview::DetailStatus::ready:
            return "ready";
        case BookScanPreview::DetailStatus::failed:
            return "failed";
        case BookScanPreview::DetailStatus::none:
            break;
    }
    return "none";
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
[[nodiscard]] int half_away(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// An unset, malformed, zero or negative value falls back to the default, so callers can divide by
// or compare with the result without a check of their own.
std::int64_t book_scan_detail_budget() {
    bool ok = false;
    const qint64 value = qEnvironmentVariable("VELMOR_BOOK_SCAN_DETAIL_BYTES").trimmed().toLongLong(&ok, 10);
    return ok && value > 0 ? value : kDefaultDetailBytes;
}

// Builds the level chain from the bytes of a scan file, largest level first. It touches no widget,
// so request_detail can run it on a worker. The result is empty when the bytes can't be opened,
// measured or decoded. base_scale is the scale of the copy the widget already holds, below which
// further levels would be useless.
std::optional<BookScanDetail> load_book_scan_detail(const QByteArray& bytes, int turns, double base_scale,
                                                    std::int64_t budget) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&buffer);
    // An orientation tag in the file is ignored, so the quarter turns passed in are the only
    // rotation applied.
    reader.setAutoTransform(false);
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.isEmpty()) {
        return std::nullopt;
    }
    // Decoded at the size the budget allows, never whole first: a 2400 ppi
    // glass scan would take about 2 GB before it could be reduced.
    const std::int64_t full_bytes = std::int64_t{announced.width()} * announced.height() * 4;
    // The linear reduction is the square root of the byte ratio, because both sides shrink. A
    // 20000 x 10000 scan needs 800000000 bytes; against 209715200 the ratio is 0.262144, so f is
    // 0.512 and the decoded size is about 10240 x 5120.
    double f = 1.0;
    if (full_bytes > budget) {
        f = std::sqrt(static_cast<double>(budget) / static_cast<double>(full_bytes));
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::floor(announced.width() * f))),
                                   std::max(1, static_cast<int>(std::floor(announced.height() * f)))));
    }
    QImage image;
    {
        // The limit is in whole MiB and the division rounds down, so 2 are added; the default
        // budget in full gives 202. The cap keeps a huge configured budget within the range of
        // int.
        const std::int64_t mib = std::min(full_bytes, budget) / (1024 * 1024) + 2;
        const ScopedImageReaderAllocationLimit limit(static_cast<int>(std::min<std::int64_t>(mib, 1 << 30)));
        image = reader.read();
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    // Drawing and halving then deal with three formats, each at most 4 bytes per pixel as the
    // budget assumes. One-bit scans become grey so that smooth halving can produce tones between
    // black and white; the rest, such as indexed images, become RGB32.
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_Grayscale8:
            break;
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            image = image.convertToFormat(QImage::Format_Grayscale8);
            break;
        default:
            image = image.convertToFormat(QImage::Format_RGB32);
            break;
    }
    // Masking with 3 maps 4 turns to none and -1 to three. Right angles only move pixels, so the
    // fast transformation loses nothing. An odd number of turns swaps width and height, so the
    // widths below must be taken after this step.
    if ((turns & 3) != 0) {
        image = image.transformed(QTransform().rotate(90.0 * (turns & 3)), Qt::FastTransformation);
    }
    // The full width of the upright scan, from the level's own width.
    const int full_width = std::max(1, half_away(image.width() / f));
    BookScanDetail detail;
    // An unreduced image gives exactly 1.0, which draw_scan relies on to tell that level 0 holds
    // the scan's own pixels.
    detail.scale = static_cast<double>(image.width()) / full_width;
    detail.levels.push_back(image);
    // Each pass halves the last level, rounding up. With a full width of 20000, a first level of
    // 10240 and a base scale of 0.08, the scales are 0.512, 0.256 and 0.128; the next, 0.064, is
    // below the base copy, so the chain ends at three levels.
    while (static_cast<int>(detail.levels.size()) < kMaxLevels) {
        const QImage& last = detail.levels.back();
        if (last.width() < 127 || last.height() < 127) {
            break;
        }
        const QSize half((last.width() + 1) / 2, (last.height() + 1) / 2);
        if (!(static_cast<double>(half.width()) / full_width > base_scale)) {
            break;
        }
        detail.levels.push_back(last.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return detail;
}

// The detail state is held by a shared pointer because a worker may still need its mutex after the
// widget is gone. Panning is given to the right and middle buttons, which leaves the left one for
// editing, and mouse tracking is on so that the cursor can follow the handles with no button
// pressed.
BookScanPreview::BookScanPreview(QWidget* parent)
    : ZoomableImagePreview(parent), detail_state_(std::make_shared<BookScanDetailState>()) {
    setMinimumSize(360, 260);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    set_pan_buttons(Qt::RightButton | Qt::MiddleButton);
    coalesce_widget_drag_moves(*this);
    const QString tip = tr("Drag a box, an edge or a line to move it. The mouse wheel zooms at the pointer, and a "
                           "drag with the middle or right mouse button moves the view.");
    setToolTip(tip);
    setAccessibleDescription(tip);
    publish_state();
    publish_detail();
}

BookScanPreview::~BookScanPreview() = default;

// Inverse of to_widget. With no usable scale it returns the origin rather than dividing by zero.
QPointF BookScanPreview::to_scan(QPointF widget) const {
    return view_scale_ > 0.0 ? (widget - view_origin_) / view_scale_ : QPointF(0.0, 0.0);
}

QPointF BookScanPreview::to_widget(QPointF scan) const { return view_origin_ + scan * view_scale_; }

// Divides the scan size by the screen's pixel ratio, so that at the logical size one scan pixel
// covers one device pixel: 6000 pixels at ratio 2 give 3000. The ratio used is remembered, and
// follow_pixel_ratio compares against it.
void BookScanPreview::update_logical_size() {
    const double r = std::max(0.01, devicePixelRatioF());
    pixel_ratio_ = r;
    set_logical_size(
        QSize(std::max(1, half_away(full_size_.width() / r)), std::max(1, half_away(full_size_.height() / r))));
}

void BookScanPreview::set_image(const QImage& image, QSize full_size, const QString& source_path, int turns) {
    if (image.isNull() || full_size.width() <= 0 || full_size.height() <= 0) {
        clear_image();
        return;
    }
    // The same image set again keeps the zoom and the loaded detail. The key compared is that of
    // the image passed in, not of display_, since a scaled copy has a key of its own.
    if (image_shown() && image.cacheKey() == cache_key_ && full_size == full_size_ && source_path == path_ &&
        turns == turns_) {
        return;
    }
    // Must come before the path and turns change: it retires a running load, whose result would
    // otherwise be taken for the new scan.
    release_detail();
    cache_key_ = image.cacheKey();
    full_size_ = full_size;
    path_ = source_path;
    turns_ = turns;
    const int longer = std::max(image.width(), image.height());
    // The longer side is brought down to the limit and the other follows, so 3000 x 2000 becomes
    // 1600 x 1067.
    display_ = longer > kDisplayLongSide
                   ? image.scaled(half_away(image.width() * static_cast<double>(kDisplayLongSide) / longer),
                                  half_away(image.height() * static_cast<double>(kDisplayLongSide) / longer),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   : image;
    // Measured against the full scan, not the image passed in, which may itself be smaller than
    // the scan.
    base_scale_ = static_cast<double>(display_.width()) / full_size_.width();
    wheel_sum_ = 0;
    zoom_to_fit();
    update_logical_size();
    update_view();
    update();
}

// Also the path for a null image or an empty size in set_image. The invalid full size makes
// follow_pixel_ratio do nothing until another image arrives.
void BookScanPreview::clear_image() {
    release_detail();
    display_ = QImage();
    cache_key_ = 0;
    full_size_ = QSize(-1, -1);
    path_.clear();
    turns_ = 0;
    set_view_bounds(QRectF(), 0.0);
    set_logical_size(QSize(-1, -1));
    zoom_to_fit();
    update();
}

// Drops the levels and disowns a load in progress. Raising the generation makes a worker that
// hasn't started reading skip the file, and makes deliver_detail discard the result of one that
// has. Taking the mutex can block the caller until a read in progress ends. The status returns to
// none, so a later paint may request detail again, even after a failure.
void BookScanPreview::release_detail() {
    {
        const std::lock_guard lock(detail_state_->mutex);
        request_generation_ = ++detail_state_->generation;
    }
    levels_.clear();
    detail_scale_ = 1.0;
    status_ = DetailStatus::none;
    publish_detail();
    update();
}

// Widens the area the view can reach when the box sticks out of the scan. During a drag it does
// nothing, so the image doesn't shift under the pointer; end_drag calls it once the drag is over.
void BookScanPreview::update_view() {
    if (drag_ != PreviewHandle::none) {
        return;
    }
    QRectF bounds;
    if (image_shown() && box.w > 0.0 && box.h > 0.0) {
        const CornerList c = oriented_box_corners(box);
        const double x0 = std::min({c[0], c[2], c[4], c[6]});
        const double x1 = std::max({c[0], c[2], c[4], c[6]});
        const double y0 = std::min({c[1], c[3], c[5], c[7]});
        const double y1 = std::max({c[1], c[3], c[5], c[7]});
        const QRectF b(QPointF(x0, y0), QPointF(x1, y1));
        // Half a pixel of overhang on each side still counts as inside, so rounding in the corners
        // doesn't change the view bounds.
        const QRectF slack(-0.5, -0.5, full_size_.width() + 1.0, full_size_.height() + 1.0);
        if (!slack.contains(b)) {
            const QRectF both = QRectF(0.0, 0.0, full_size_.width(), full_size_.height()).united(b);
            // The bounds are wanted in logical units, so scan coordinates are scaled by the
            // logical width over the full width.
            const double k = static_cast<double>(logical_size().width()) / full_size_.width();
            bounds = QRectF(both.x() * k, both.y() * k, both.width() * k, both.height() * k);
        }
    }
    set_view_bounds(bounds, 14.0);
}

// Refreshes the origin and scale that the coordinate mapping uses: a 6000 pixel scan shown 600
// wide has a scale of 0.1. Detail is requested last because that check reads the new scale.
void BookScanPreview::view_changed() {
    const QRectF shown = displayed_rect();
    view_origin_ = shown.topLeft();
    view_scale_ = full_size_.width() > 0 ? shown.width() / full_size_.width() : 1.0;
    setProperty("bookScanViewOrigin", view_origin_);
    setProperty("bookScanViewScale", view_scale_);
    request_detail();
}

// Maps a fraction of the box width to a scan point on the box's middle axis: 0 is the left edge,
// 0.5 the centre, 1 the right edge. In a box 1000 wide, 0.25 lies 250 pixels left of the centre
// along the tilted axis. The fraction isn't clamped here.
QPointF BookScanPreview::along_box(double position) const {
    const double a = box.angle * kPi / 180.0;
    const double d = (position - 0.5) * box.w;
    return {box.cx + d * std::cos(a), box.cy + d * std::sin(a)};
}

// Finds the handle under a widget point by turning the point into the box's own axes, u along the
// width and v along the height. The order of the tests sets the priority: lines, then side edges,
// then top and bottom, then the body. Near a corner the side edge therefore wins.
PreviewHandle BookScanPreview::hit_test(QPointF point) const {
    const QPointF p = to_scan(point);
    const double a = box.angle * kPi / 180.0;
    const double dx = p.x() - box.cx;
    const double dy = p.y() - box.cy;
    const double u = dx * std::cos(a) + dy * std::sin(a);
    const double v = -dx * std::sin(a) + dy * std::cos(a);
    // The reach is 8 widget pixels at every zoom; at a view scale of 0.1 that is 80 scan pixels.
    const double tol = 8.0 / std::max(1e-6, view_scale_);
    const double hw = box.w / 2.0;
    const double hh = box.h / 2.0;
    const bool in_band = std::abs(v) <= tol + hh;
    if (line_mode != PreviewLineMode::box_only && in_band) {
        const double d1 = std::abs(u - (first_line - 0.5) * box.w);
        if (line_mode == PreviewLineMode::gutter_line) {
            if (d1 <= tol) {
                return PreviewHandle::first;
            }
        } else {
            const double d2 = std::abs(u - (second_line - 0.5) * box.w);
            if (d1 <= tol || d2 <= tol) {
                // Lines that coincide, or lie equally far from the pointer, can't be told apart
                // yet. The direction of the first movement decides in mouseMoveEvent.
                if (std::abs(d1 - d2) < 1.0) {
                    return PreviewHandle::both;
                }
                return d1 < d2 ? PreviewHandle::first : PreviewHandle::second;
            }
        }
    }
    if (in_band) {
        if (std::abs(u + hw) <= tol) {
            return PreviewHandle::left_edge;
        }
        if (std::abs(u - hw) <= tol) {
            return PreviewHandle::right_edge;
        }
    }
    if (std::abs(u) <= tol + hw) {
        if (std::abs(v + hh) <= tol) {
            return PreviewHandle::top_edge;
        }
        if (std::abs(v - hh) <= tol) {
            return PreviewHandle::bottom_edge;
        }
    }
    return std::abs(u) < hw && std::abs(v) < hh ? PreviewHandle::body : PreviewHandle::none;
}

void BookScanPreview::set_hover_cursor(QPointF position) {
    const PreviewHandle handle = image_shown() ? hit_test(position) : PreviewHandle::none;
    switch (handle) {
        case PreviewHandle::none:
            setCursor(Qt::ArrowCursor);
            break;
        case PreviewHandle::body:
            setCursor(Qt::SizeAllCursor);
            break;
        case PreviewHandle::top_edge:
        case PreviewHandle::bottom_edge:
            setCursor(Qt::SizeVerCursor);
            break;
        default:
            setCursor(Qt::SizeHorCursor);
            break;
    }
}

QCursor BookScanPreview::interaction_cursor(bool active) const {
    return active ? QCursor(Qt::ClosedHandCursor) : QCursor(Qt::ArrowCursor);
}

// A left press starts an edit, other buttons go to the base class for panning, and neither can
// start while the other is running. on_edit_start runs before the hit test and the copies, so the
// drag starts from whatever the callback leaves in the box. It runs even when the press then hits
// no handle.
void BookScanPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (!image_shown() || panning() || drag_ != PreviewHandle::none) {
            return;
        }
        if (on_edit_start) {
            on_edit_start();
        }
        drag_ = hit_test(event->position());
        press_ = to_scan(event->position());
        start_box_ = box;
        start_first_ = first_line;
        start_second_ = second_line;
        return;
    }
    if (drag_ == PreviewHandle::none && image_shown()) {
        ZoomableImagePreview::mousePressEvent(event);
    } else {
        event->accept();
    }
}

// Qt sends a double click in place of the second press, so without this a quick second grab would
// not start a drag.
void BookScanPreview::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// The drag must be cleared first, or update_view would return early. Spine lines may cross while
// dragged and are put in order here, so 0.6 and 0.5 become 0.5 and 0.6 before on_edited sees them.
// The callback also runs after a press without movement.
void BookScanPreview::end_drag() {
    drag_ = PreviewHandle::none;
    update_view();
    update();
    if (line_mode == PreviewLineMode::spine_lines && first_line > second_line) {
        std::swap(first_line, second_line);
    }
    if (on_edited) {
        on_edited();
    }
}

void BookScanPreview::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ != PreviewHandle::none && !panning()) {
        // The button is no longer down although no release arrived here, so the drag is finished
        // now instead of sticking to the pointer.
        if ((event->buttons() & Qt::LeftButton) == 0) {
            end_drag();
        } else {
            if (defer_widget_drag_move(*this, *event)) {
                event->accept();
                return;
            }
            // The offset is taken from the press point and applied to the starting copies, not to
            // the previous move. Deferred or skipped moves therefore add no error.
            const QPointF d = to_scan(event->position()) - press_;
            const double a = start_box_.angle * kPi / 180.0;
            // The offset in the box's own axes, du along the width and dv along the height, so
            // edges move squarely even when the box is tilted.
            const double du = d.x() * std::cos(a) + d.y() * std::sin(a);
            const double dv = d.y() * std::cos(a) - d.x() * std::sin(a);
            const QPointF r(std::cos(a), std::sin(a));
            const QPointF n(-std::sin(a), std::cos(a));
            const QPointF c0(start_box_.cx, start_box_.cy);
            if (drag_ == PreviewHandle::both) {
                if (std::abs(du) < 1e-9) {
                    event->accept();
                    return;
                }
                // Moving left takes whichever line is further left, moving right the other, so two
                // coinciding lines can be pulled apart in either direction. The choice then holds
                // for the rest of the drag.
                drag_ = (du < 0.0) == (first_line <= second_line) ? PreviewHandle::first : PreviewHandle::second;
            }
            QPointF centre = c0;
            double w = start_box_.w;
            double h = start_box_.h;
            switch (drag_) {
                case PreviewHandle::body:
                    centre = c0 + d;
                    break;
                case PreviewHandle::left_edge:
                    // The centre moves by half the change in width, which keeps the opposite edge
                    // in place. With a width of 1000 and du of 100, the width becomes 900 and the
                    // centre moves 50, so the right edge stays 500 from the old centre. The
                    // minimum of 8 stops the box from turning inside out; the other edges work the
                    // same way.
                    w = std::max(8.0, start_box_.w - du);
                    centre = c0 + r * ((start_box_.w - w) / 2.0);
                    break;
                case PreviewHandle::right_edge:
                    w = std::max(8.0, start_box_.w + du);
                    centre = c0 + r * ((w - start_box_.w) / 2.0);
                    break;
                case PreviewHandle::top_edge:
                    h = std::max(8.0, start_box_.h - dv);
                    centre = c0 + n * ((start_box_.h - h) / 2.0);
                    break;
                case PreviewHandle::bottom_edge:
                    h = std::max(8.0, start_box_.h + dv);
                    centre = c0 + n * ((h - start_box_.h) / 2.0);
                    break;
                case PreviewHandle::first:
                    // Lines are stored as fractions of the box width, so 50 pixels in a box 1000
                    // wide add 0.05. They can't leave the box.
                    first_line = std::clamp(start_first_ + du / start_box_.w, 0.0, 1.0);
                    break;
                case PreviewHandle::second:
                    second_line = std::clamp(start_second_ + du / start_box_.w, 0.0, 1.0);
                    break;
                default:
                    break;
            }
            if (drag_ != PreviewHandle::first && drag_ != PreviewHandle::second) {
                box = OrientedBox{centre.x(), centre.y(), w, h, start_box_.angle};
            }
            update();
            event->accept();
            return;
        }
    }
    ZoomableImagePreview::mouseMoveEvent(event);
    if (!panning() && drag_ == PreviewHandle::none) {
        set_hover_cursor(event->position());
    }
}

void BookScanPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (drag_ != PreviewHandle::none) {
            // Must precede end_drag: a held-back move applied later would find no drag to act on.
            flush_widget_drag_move();
            end_drag();
            set_hover_cursor(event->position());
        }
        return;
    }
    ZoomableImagePreview::mouseReleaseEvent(event);
    if (!panning() && drag_ == PreviewHandle::none) {
        set_hover_cursor(event->position());
    }
}

// Continuous scrolling, as from a touchpad, pans, or zooms with Ctrl or Alt held; a notched wheel
// zooms in steps at the pointer. The event is accepted even when ignored, so a parent doesn't
// scroll instead.
void BookScanPreview::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!image_shown() || drag_ != PreviewHandle::none || panning()) {
        return;
    }
    const QPointF at = event->position();
    if (CanvasWidget::wheel_event_is_continuous_scroll(*event)) {
        if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
            zoom_to(zoom() * CanvasWidget::wheel_zoom_factor(*event), at);
        } else if (!event->pixelDelta().isNull()) {
            pan_by(QPointF(event->pixelDelta()));
        } else {
            // Without pixel deltas the angle is used, in eighths of a degree, so 120 units pan by
            // 15 pixels.
            pan_by(QPointF(event->angleDelta()) * 0.125);
        }
        return;
    }
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0) {
        return;
    }
    // Small deltas add up until they reach a notch of 120, and a change of direction drops the
    // remainder. Three deltas of 50 reach 150, which makes one step and leaves 30; a following -40
    // then starts from -40.
    const int sum = delta + ((delta > 0) == (wheel_sum_ > 0) ? wheel_sum_ : 0);
    wheel_sum_ = sum % 120;
    if (std::abs(sum) < 120) {
        return;
    }
    for (int i = 0, n = std::max(1, std::abs(sum) / 120); i < n; ++i) {
        zoom_step(sum >= 120 ? 1 : -1, at);
    }
}

bool BookScanPreview::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && image_shown() && drag_ == PreviewHandle::none &&
            !panning()) {
            // The gesture reports a relative change, so a value of 0.05 multiplies the zoom by
            // 1.05.
            zoom_to(zoom() * (1.0 + gesture->value()), gesture->position());
        }
        event->accept();
        return true;
    }
    return ZoomableImagePreview::event(event);
}

// Recomputes the logical size only when the pixel ratio really differs from the one last used, so
// it can be called freely from show, screen changes and paint.
void BookScanPreview::follow_pixel_ratio() {
    if (full_size_.width() <= 0 || full_size_.height() <= 0 ||
        std::abs(std::max(0.01, devicePixelRatioF()) - pixel_ratio_) < 1e-9) {
        return;
    }
    update_logical_size();
    update_view();
    update();
}

void BookScanPreview::showEvent(QShowEvent* event) {
    ZoomableImagePreview::showEvent(event);
    // The widget may be shown again in another window, so the old connection is dropped and at
    // most one stays active.
    QObject::disconnect(screen_connection_);
    if (QWindow* handle = window()->windowHandle(); handle != nullptr) {
        // Queued: the widgets learn the new ratio after the window's own signal.
        screen_connection_ = connect(
            handle, &QWindow::screenChanged, this, [this] { follow_pixel_ratio(); }, Qt::QueuedConnection);
    }
    follow_pixel_ratio();
}

void BookScanPreview::hideEvent(QHideEvent* event) {
    // A hidden preview keeps no levels in memory. The first paint after it is shown asks for them
    // again if the zoom still needs them.
    release_detail();
    ZoomableImagePreview::hideEvent(event);
}

void BookScanPreview::paint_backdrop(QPainter& painter) { painter.fillRect(rect(), palette().window()); }

void BookScanPreview::publish_drawn(const QRect& source, double scale) {
    setProperty("bookScanDrawnSource", source);
    setProperty("bookScanDrawnScale", source.isEmpty() ? 0.0 : scale);
}

void BookScanPreview::publish_detail() {
    setProperty("bookScanDetailState", QString::fromLatin1(status_text(status_)));
    setProperty("bookScanDetailScale", status_ == DetailStatus::ready ? detail_scale_ : 0.0);
    qint64 bytes = 0;
    for (const QImage& level : levels_) {
        bytes += level.sizeInBytes();
    }
    setProperty("bookScanDetailBytes", bytes);
    setProperty("bookScanDetailStaleLoads", stale_loads_);
}

// Draws only the visible part of the scan, from the display copy or from the level that suits the
// zoom. The part and scale used are published as properties.
void BookScanPreview::draw_scan(QPainter& painter, const QRectF& image_rect) {
    const QRectF visible = image_rect.intersected(QRectF(rect()));
    if (visible.isEmpty() || !(view_scale_ > 0.0)) {
        publish_drawn(QRect(), 0.0);
        return;
    }
    const double device_scale = view_scale_ * devicePixelRatioF();
    const QImage* chosen = &display_;
    bool exact = false;
    if (status_ == DetailStatus::ready && !levels_.empty() && device_scale > base_scale_ * 1.0005 &&
        detail_scale_ > base_scale_) {
        // Levels run from large to small, and the smallest one that still has a pixel for each
        // device pixel is picked. With scales 0.512, 0.256 and 0.128 and a device scale of 0.2,
        // the third is too coarse, so the second is used. If none is too coarse, the last one
        // stays picked.
        std::size_t pick = levels_.size() - 1;
        for (std::size_t i = 1; i < levels_.size(); ++i) {
            if (static_cast<double>(levels_[i].width()) / full_size_.width() < device_scale) {
                pick = i - 1;
                break;
            }
        }
        chosen = &levels_[pick];
        exact = pick == 0 && detail_scale_ >= 1.0;
    }
    const double image_scale = static_cast<double>(chosen->width()) / full_size_.width();
    const double k = image_scale / view_scale_;
    const QRectF wanted((visible.topLeft() - image_rect.topLeft()) * k, visible.size() * k);
    const QPoint top_left(static_cast<int>(std::floor(wanted.left())), static_cast<int>(std::floor(wanted.top())));
    // QRect includes its last pixel, hence the -1: a span from 10.3 to 20.6 covers pixels 10 to
    // 20. One more pixel on each side gives smooth scaling its neighbours at the border, and the
    // intersection keeps it within the image.
    const QPoint bottom_right(static_cast<int>(std::ceil(wanted.right())) - 1,
                              static_cast<int>(std::ceil(wanted.bottom())) - 1);
    QRect source(top_left, bottom_right);
    source = source.adjusted(-1, -1, 1, 1).intersected(chosen->rect());
    publish_drawn(source, image_scale);
    if (source.isEmpty()) {
        return;
    }
    // The target is worked back from the whole-pixel source, so rounding the source outwards
    // doesn't shift the scan against the box.
    const QRectF target(QPointF(source.topLeft()) / k + image_rect.topLeft(), QSizeF(source.size()) / k);
    const double ratio = device_scale / image_scale;
    // Only the scan's own pixels at 1:1 or at least double size are drawn without smoothing.
    // Between those, nearest-pixel drawing would make some pixels wider than others.
    const bool sharp = exact && (ratio >= 1.999999 || std::abs(ratio - 1.0) <= 0.001);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !sharp);
    painter.drawImage(target, *chosen, QRectF(source));
}

void BookScanPreview::paint_content(QPainter& painter, const QRectF& /*target*/) {
    if (!image_shown()) {
        publish_drawn(QRect(), 0.0);
        return;
    }
    // The size isn't changed in the middle of painting; the update is posted to the event loop.
    if (std::abs(std::max(0.01, devicePixelRatioF()) - pixel_ratio_) >= 1e-9) {
        // The next paint draws at the new logical size.
        QTimer::singleShot(0, this, [this] { follow_pixel_ratio(); });
    }
    request_detail();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF image_rect(view_origin_, QSizeF(full_size_) * view_scale_);
    draw_scan(painter, image_rect);

    const CornerList c = oriented_box_corners(box);
    QPolygonF polygon;
    for (int i = 0; i < 4; ++i) {
        polygon << to_widget(QPointF(c[2 * i], c[2 * i + 1]));
    }
    QPainterPath box_path;
    box_path.addPolygon(polygon);
    box_path.closeSubpath();
    QPainterPath clip;
    // At high zoom the box and image reach far beyond the widget, so the paths are cut to just
    // outside its edges before they are combined.
    clip.addRect(QRectF(rect()).adjusted(-4, -4, 4, 4));
    QPainterPath image_path;
    image_path.addRect(image_rect);
    image_path = image_path.intersected(clip);
    // The part of the box beyond the scan is shown as hatched white, and the part of the scan
    // outside the box is darkened.
    const QPainterPath outside_image = box_path.intersected(clip).subtracted(image_path);
    painter.fillPath(outside_image, Qt::white);
    painter.fillPath(outside_image, QBrush(QColor(0, 0, 0, 90), Qt::BDiagPattern));
    painter.fillPath(image_path.subtracted(box_path), QColor(0, 0, 0, 110));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.drawPolygon(polygon);
    painter.setPen(QPen(Qt::black, 1.0, Qt::DashLine));
    painter.drawPolygon(polygon);

    if (line_mode == PreviewLineMode::box_only) {
        return;
    }
    // The margin as a fraction of the box width, like the lines: 100 pixels in a box 2000 wide
    // give 0.05. An empty box gives no margin.
    const double m = box.w > 0.0 ? margin_width / box.w : 0.0;
    const double a = box.angle * kPi / 180.0;
    const QPointF n(-std::sin(a) * box.h / 2.0, std::cos(a) * box.h / 2.0);
    const auto across = [&](double s, QPointF& top, QPointF& bottom) {
        const QPointF centre = along_box(s);
        top = to_widget(centre - n);
        bottom = to_widget(centre + n);
    };
    const QColor colour = line_mode == PreviewLineMode::gutter_line ? QColor(0, 200, 255) : QColor(255, 200, 0);
    // Shades the strip between two fractions, cut off at the box edges. The flags choose which
    // sides get a dashed line, so a side that coincides with a solid line can be left out.
    const auto band = [&](double s, double t, bool left_edge, bool right_edge) {
        s = std::clamp(s, 0.0, 1.0);
        t = std::clamp(t, 0.0, 1.0);
        QPointF s_top, s_bottom, t_top, t_bottom;
        across(s, s_top, s_bottom);
        across(t, t_top, t_bottom);
        QPolygonF quad;
        quad << s_top << t_top << t_bottom << s_bottom;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawPolygon(quad);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.0, Qt::DashLine));
        if (left_edge) {
            painter.drawLine(s_top, s_bottom);
        }
        if (right_edge) {
            painter.drawLine(t_top, t_bottom);
        }
    };
    const auto line = [&](double s) {
        QPointF top, bottom;
        across(s, top, bottom);
        painter.setPen(QPen(colour, 2.0));
        painter.drawLine(top, bottom);
    };
    const auto label = [&](double s, const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        const QPointF at = to_widget(along_box(s));
        QRectF bounds = painter.fontMetrics().boundingRect(text);
        bounds.setSize(bounds.size() + QSizeF(12.0, 6.0));
        bounds.moveCenter(at);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 170));
        painter.drawRoundedRect(bounds, 4.0, 4.0);
        painter.setPen(Qt::white);
        painter.drawText(bounds, Qt::AlignCenter, text);
    };
    if (line_mode == PreviewLineMode::gutter_line) {
        if (m > 0.0) {
            band(first_line - m, first_line + m, true, true);
        }
        line(first_line);
        return;
    }
    // Sorted here because the lines may be crossed during a drag; end_drag swaps them only
    // afterwards.
    const double lo = std::min(first_line, second_line);
    const double hi = std::max(first_line, second_line);
    if (m > 0.0) {
        band(lo - m, lo, true, false);
        band(hi, hi + m, false, true);
    }
    line(first_line);
    line(second_line);
    // Each label sits midway between its line and the box edge: lines at 0.48 and 0.52 put them at
    // 0.24 and 0.76.
    label(lo / 2.0, left_label);
    label((hi + 1.0) / 2.0, right_label);
}

// Starts at most one load, and only for a visible preview zoomed past what the display copy can
// resolve. For a 6000 pixel scan with a 1600 pixel copy at pixel ratio 2, that is a view scale of
// about 0.133. A failed load isn't retried until release_detail resets the status.
void BookScanPreview::request_detail() {
    if (status_ != DetailStatus::none || path_.isEmpty() || !image_shown() || fit_mode() || !isVisible() ||
        !(base_scale_ * 1.0005 < view_scale_ * devicePixelRatioF())) {
        return;
    }
    status_ = DetailStatus::loading;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(detail_state_->mutex);
        generation = ++detail_state_->generation;
    }
    request_generation_ = generation;
    publish_detail();
    QPointer<BookScanPreview> self(this);
    // The worker gets copies of everything it needs and doesn't touch the widget. The guarded
    // pointer is only tested in the call posted back to the application's thread.
    run_tracked_background_worker([self, state = detail_state_, generation, path = path_, turns = turns_,
                                   base = base_scale_] {
        std::optional<BookScanDetail> detail;
        QByteArray bytes;
        bool read = false;
        {
            // The whole file is read under the lock, so that once
            // release_detail returns no worker is reading a scan file.
            const std::lock_guard lock(state->mutex);
            // A release or newer request in the meantime skips the read. The empty result is still
            // delivered and counted as stale.
            if (state->generation == generation) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) {
                    bytes = file.readAll();
                    read = true;
                }
            }
        }
        if (read) {
            // Decoding runs outside the lock, so release_detail waits for a file read at most and
            // not for the slower decoding.
            detail = load_book_scan_detail(bytes, turns, base, book_scan_detail_budget());
        }
        bytes.clear();
        // Posted to the application object because the widget may be destroyed before the call
        // runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, detail = std::move(detail)]() mutable {
                if (self) {
                    self->deliver_detail(generation, std::move(detail));
                }
            },
            Qt::QueuedConnection);
    });
}

// Takes over a result only if its generation is still the current one. If request 5 is released
// and a new one made, the current number is 7 and the result of 5 is dropped without disturbing
// the newer load. An empty result for the current request marks it as failed, and the display copy
// stays in use.
void BookScanPreview::deliver_detail(std::uint64_t generation, std::optional<BookScanDetail> detail) {
    if (generation != request_generation_) {
        ++stale_loads_;
        publish_detail();
        return;
    }
    if (detail.has_value() && !detail->levels.empty()) {
        levels_ = std::move(detail->levels);
        detail_scale_ = detail->scale;
        status_ = DetailStatus::ready;
    } else {
        status_ = DetailStatus::failed;
    }
    publish_detail();
    update();
}

}  // namespace velmor::ui
