#pragma once

// The live preview behind the Trace Image to Shapes dialog: the state shared
// between the dialog and its one background trace at a time, and the
// zoomable widget that shows the newest traced image. Private to the dialog
// and its tests.

#include <QImage>
#include <QObject>
#include <QPointF>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/retouch/image_trace.h"
#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {

struct TracePreviewState {
    struct Work {
        std::uint64_t generation = 0;
        ImageTraceOptions options;
        bool palette_from_layer = false;
    };
    struct Completion {
        std::uint64_t generation = 0;
        std::shared_ptr<const ImageTraceResult> result;  // never null
        QImage image;                                    // premultiplied ARGB; null when already stale
        std::vector<QPointF> anchors;                    // in source pixels; empty when stale
    };

    std::shared_ptr<const PixelBuffer> source;
    std::shared_ptr<const PixelBuffer> whole_layer;
    // All fields but `generation` belong to the GUI thread.
    bool closed = false;
    bool running = false;
    std::atomic<std::uint64_t> generation{0};
    Work pending;
    bool has_pending = false;
    std::function<void(Work)> start_work;
    std::function<void(Completion)> on_completion;
};

// Numbers the request and starts it, or keeps it as the one pending request
// while a trace runs; nothing once closed or without a starter.
void request_trace_preview(TracePreviewState& state, const ImageTraceOptions& options, bool palette_from_layer);
// The starter the dialog installs: the work runs on a tracked background
// worker and its completion comes back to the GUI thread by a queued call.
void start_trace_preview_worker(const std::shared_ptr<TracePreviewState>& state, TracePreviewState::Work work);
// The worker body; posts its completion to `receiver` when there is one.
void run_trace_preview_work(const std::shared_ptr<TracePreviewState>& state, const TracePreviewState::Work& work,
                            QObject* receiver);
// On the GUI thread: hands the newest completion to the dialog, then starts
// the pending request.
void deliver_trace_completion(TracePreviewState& state, TracePreviewState::Completion completion);
// For good: running traces turn stale, late completions are dropped.
void close_trace_preview(TracePreviewState& state);

class TracePreviewWidget : public ZoomableImagePreview {
public:
    explicit TracePreviewWidget(QWidget* parent = nullptr);
    ~TracePreviewWidget() override;

    void set_trace_image(QImage image);
    [[nodiscard]] const QImage& trace_image() const { return image_; }
    void set_anchors(std::vector<QPointF> anchors);
    [[nodiscard]] const std::vector<QPointF>& anchors() const { return anchors_; }
    void set_show_anchors(bool on);
    [[nodiscard]] bool show_anchors() const { return show_anchors_; }
    void set_busy(bool on);
    [[nodiscard]] bool busy() const { return busy_; }

protected:
    void paint_backdrop(QPainter& painter) override;
    void paint_content(QPainter& painter, const QRectF& target) override;
    [[nodiscard]] QCursor interaction_cursor(bool panning) const override;

private:
    QImage image_;
    std::vector<QPointF> anchors_;
    bool show_anchors_ = false;
    bool busy_ = false;
};

}  // namespace velmor::ui
