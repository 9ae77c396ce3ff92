#pragma once

// The inline editor's live preview drawn off the window thread. A job holds
// copies of everything the drawing reads; each editor has one worker, which
// draws the newest job posted while it was busy (older ones are dropped)
// and hands every raster back to the window thread, where the preview shown
// until then is replaced. Requests are numbered per editor so that a raster
// never replaces what a later request has shown (a preview drawn in place,
// or none at all). The drawing functions run on any thread; the rest is
// window-thread only.

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "ui/text/text_pixel_render.h"
#include "ui/text/text_tool_settings.h"

class QTextEdit;

namespace velmor::ui {

// Text of at least this many characters is drawn on the worker: shorter
// text draws in a few milliseconds, and in place it shows at once.
inline constexpr int kTextPreviewOnWorkerCharacters = 400;

// How the upright raster goes into the document.
struct TextPreviewPlacement {
    std::optional<QTransform> transform;  // none: placed upright by the editor's position
    bool anchored = false;                // placed upright by the visible anchor despite the transform
    bool psd_placed = false;              // PSD-placed text without the editor's own transform
    // Area and path text are converted to the document's depth.
    std::optional<BitDepth> target_depth;
};

struct TextPreviewJob {
    TextToolSettings settings;
    QColor color;
    QString paragraph_runs;
    QString runs;
    std::optional<QRectF> render_local_rect;
    double metric_scale = 1.0;
    double display_scale = 1.0;
    TextPreviewPlacement placement;
};

struct TextPreviewRaster {
    RenderedTextPixels rendered;      // upright
    std::optional<Rect> placed_rect;  // set when the pixels went through the transform
    PixelBuffer pixels;               // what the preview layer shows
};

// The upright raster of the job.
[[nodiscard]] RenderedTextPixels render_text_preview_upright(const TextPreviewJob& job);
// Through the job's placement: sharp through the transform where the text
// allows it, else resampled; then converted to the target depth.
void place_text_preview(const TextPreviewJob& job, TextPreviewRaster& raster);
[[nodiscard]] TextPreviewRaster render_text_preview(const TextPreviewJob& job);

// Called on the window thread with each raster, while its editor stands.
using TextPreviewLanding = std::function<void(QTextEdit& editor, std::uint64_t request, TextPreviewRaster raster)>;

// One editor's requests and its worker, a child of the editor.
class TextPreviewWorker : public QObject {
public:
    explicit TextPreviewWorker(QTextEdit& editor);
    ~TextPreviewWorker() override;

    // The next request's number.
    [[nodiscard]] std::uint64_t begin_request() noexcept { return ++requested_; }
    // Marks what `request` has shown; false when a later request has shown
    // something already (the raster of `request` must then be dropped).
    bool show(std::uint64_t request) noexcept;
    // Queues the job as the newest one and starts the worker unless it is
    // drawing; false when no thread can be started (nothing is queued).
    bool post(std::uint64_t request, TextPreviewJob job, TextPreviewLanding landing);
    // A posted job's raster has not been shown yet.
    [[nodiscard]] bool rendering() const noexcept { return posted_ > shown_; }

    struct Queue;

private:
    QTextEdit& editor_;
    std::shared_ptr<Queue> queue_;
    std::uint64_t requested_ = 0;
    std::uint64_t posted_ = 0;
    std::uint64_t shown_ = 0;
};

// The editor's worker, made on first use.
[[nodiscard]] TextPreviewWorker& text_preview_worker(QTextEdit& editor);
// True while a posted preview has not landed on the editor.
[[nodiscard]] bool text_editor_preview_rendering(const QTextEdit& editor);

}  // namespace velmor::ui
