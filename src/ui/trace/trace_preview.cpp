/*
 * Keeps one background trace running at a time and paints its outcome in a zoomable widget. Each
 * request takes a new generation number and either starts or replaces the single pending request;
 * the worker traces, renders an image, gathers the anchors and queues a completion to the GUI
 * thread. There a completion with an outdated number is dropped, and the pending request starts
 * either way. Comparing the atomic generation with a work item's own number is how both threads
 * tell that a trace has been overtaken. Closing raises the number too, so it ends a running trace
 * the same way.
 */
#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <cstring>
#include <system_error>

#include "ui/shell/background_workers.h"
#include "ui/shell/theme_palette.h"
#include "ui/trace/trace_preview_p.h"

namespace velmor::ui {

void request_trace_preview(TracePreviewState& state, const ImageTraceOptions& options, bool palette_from_layer) {
    if (state.closed || !state.start_work) {
        return;
    }
    const std::uint64_t generation = ++state.generation;
    TracePreviewState::Work work{generation, options, palette_from_layer};
    // The new number has already made the running trace stale. If requests 5, 6 and 7 arrive while
    // 4 runs, 5 and 6 are overwritten here and only 7 is traced.
    if (state.running) {
        state.pending = work;
        state.has_pending = true;
        return;
    }
    state.start_work(work);
}

void start_trace_preview_worker(const std::shared_ptr<TracePreviewState>& state, TracePreviewState::Work work) {
    // Set before the work begins, so a request arriving meanwhile is parked;
    // deliver_trace_completion clears it.
    state->running = true;
    QObject* receiver = QCoreApplication::instance();
    try {
        run_tracked_background_worker([state, work, receiver] { run_trace_preview_work(state, work, receiver); });
    } catch (const std::system_error&) {
        // Without a thread the preview still has to arrive, or the dialog would wait for ever.
        run_trace_preview_work(state, work, receiver);
    }
}

void run_trace_preview_work(const std::shared_ptr<TracePreviewState>& state, const TracePreviewState::Work& work,
                            QObject* receiver) {
    const PixelBuffer* colours = work.palette_from_layer ? state->whole_layer.get() : nullptr;
    const std::uint64_t generation = work.generation;
    // True as soon as a newer request or a close has changed the number; trace_image gets it as
    // its cancel test.
    const std::function<bool()> stale = [&state, generation] { return state->generation.load() != generation; };
    auto result =
        std::make_shared<const ImageTraceResult>(trace_image(*state->source, work.options, stale, 0, colours));
    TracePreviewState::Completion completion{generation, result, QImage(), {}};
    // A stale trace skips the rendering but still posts a completion, because only its delivery
    // clears `running` and starts the pending request.
    if (!stale()) {
        const PixelBuffer raster = render_image_trace(*result, state->source->width(), state->source->height());
        if (!raster.empty()) {
            QImage image(raster.width(), raster.height(), QImage::Format_ARGB32);
            for (int y = 0; y < raster.height(); ++y) {
                const std::uint8_t* src = raster.row(y).data();
                auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < raster.width(); ++x) {
                    const std::uint8_t* p = src + 4 * x;
                    // qRgba packs the four source bytes into the value QImage expects for ARGB32,
                    // whatever the machine's byte order.
                    dst[x] = qRgba(p[0], p[1], p[2], p[3]);
                }
            }
            completion.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        completion.anchors.reserve(result->anchor_count);
        for (const ImageTraceLayer& layer : result->layers) {
            for (const PathSubpath& subpath : layer.path.subpaths) {
                for (const PathAnchor& anchor : subpath.anchors) {
                    completion.anchors.emplace_back(anchor.x, anchor.y);
                }
            }
        }
    }
    if (receiver != nullptr) {
        // Queued even when the fallback runs on the GUI thread, so on_completion is not called
        // from inside the request. The captured pointer keeps the state alive until delivery.
        QMetaObject::invokeMethod(
            receiver,
            [state, completion = std::move(completion)]() mutable {
                deliver_trace_completion(*state, std::move(completion));
            },
            Qt::QueuedConnection);
    }
}

void deliver_trace_completion(TracePreviewState& state, TracePreviewState::Completion completion) {
    state.running = false;
    if (state.closed) {
        return;
    }
    // Checked again here because a newer request may have come after the worker's last test.
    if (completion.generation == state.generation.load() && state.on_completion) {
        state.on_completion(std::move(completion));
    }
    // on_completion may have closed the state, so `closed` and the starter are tested after it.
    if (state.has_pending && state.start_work && !state.closed) {
        const TracePreviewState::Work next = state.pending;
        state.has_pending = false;
        state.start_work(next);
    }
}

void close_trace_preview(TracePreviewState& state) {
    state.closed = true;
    // Turns the running trace stale; emptying the two functions below also releases what they
    // captured.
    ++state.generation;
    state.has_pending = false;
    state.start_work = nullptr;
    state.on_completion = nullptr;
}

TracePreviewWidget::TracePreviewWidget(QWidget* parent) : ZoomableImagePreview(parent) {}

TracePreviewWidget::~TracePreviewWidget() = default;

void TracePreviewWidget::set_trace_image(QImage image) {
    image_ = std::move(image);
    publish_state();
    update();
}

void TracePreviewWidget::set_anchors(std::vector<QPointF> anchors) {
    anchors_ = std::move(anchors);
    if (show_anchors_) {
        update();
    }
}

void TracePreviewWidget::set_show_anchors(bool on) {
    if (on != show_anchors_) {
        show_anchors_ = on;
        update();
    }
}

void TracePreviewWidget::set_busy(bool on) {
    if (on != busy_) {
        busy_ = on;
        setCursor(interaction_cursor(panning()));
    }
}

void TracePreviewWidget::paint_backdrop(QPainter& painter) { painter.fillRect(rect(), theme().canvas_backdrop); }

void TracePreviewWidget::paint_content(QPainter& painter, const QRectF& target) {
    const double z = zoom();
    if (z <= 0.0) {
        return;
    }
    painter.save();
    painter.setClipRect(target);
    painter.fillRect(target, QColor(200, 200, 200));
    const int left = static_cast<int>(std::floor(target.left()));
    const int top = static_cast<int>(std::floor(target.top()));
    const QColor light(240, 240, 240);
    int row = 0;
    // Squares of 8 widget pixels that do not grow with the zoom; odd rows start 8 further right.
    // Starting from the floored corner covers a fractional edge, and the intersection trims the
    // overhang.
    for (int y = top; y < target.bottom(); y += 8, ++row) {
        for (int x = left + (row % 2 == 1 ? 8 : 0); x < target.right(); x += 16) {
            painter.fillRect(QRectF(x, y, 8, 8).intersected(target), light);
        }
    }
    painter.restore();
    if (!image_.isNull()) {
        // Smoothing only when shrinking; from 100% up the pixels keep hard edges.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0);
        painter.drawImage(target, image_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    if (show_anchors_ && !anchors_.empty()) {
        painter.save();
        painter.setClipRect(target);
        // Anchors are in source pixels: at zoom 4, anchor (10, 5) lands 40 right and 20 below the
        // corner. The cosmetic pens stay 5 and 3 pixels wide at every zoom.
        painter.translate(target.topLeft());
        painter.scale(z, z);
        QPen rim(QColor(30, 34, 40), 5.0, Qt::SolidLine, Qt::SquareCap);
        rim.setCosmetic(true);
        painter.setPen(rim);
        painter.drawPoints(anchors_.data(), static_cast<int>(anchors_.size()));
        QPen mark(QColor(116, 192, 255), 3.0, Qt::SolidLine, Qt::SquareCap);
        mark.setCosmetic(true);
        painter.setPen(mark);
        painter.drawPoints(anchors_.data(), static_cast<int>(anchors_.size()));
        painter.restore();
    }
    painter.setPen(QPen(theme().canvas_document_border));
    painter.setBrush(Qt::NoBrush);
    // The frame lies just outside the image: a target at x 20, 100 wide, gets its lines at 19 and
    // 120.
    painter.drawRect(QRectF(target.left() - 1, target.top() - 1, target.width() + 1, target.height() + 1));
}

QCursor TracePreviewWidget::interaction_cursor(bool panning) const {
    if (busy_) {
        return QCursor(Qt::BusyCursor);
    }
    return panning ? QCursor(Qt::ClosedHandCursor) : QCursor(Qt::OpenHandCursor);
}

}  // namespace velmor::ui
