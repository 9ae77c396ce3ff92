/*
 * Turns the visible part of a filter dialog's preview into a full-resolution render and lays it
 * over the widget. Frame, view and settings changes restart one short timer; when it fires,
 * request_now works out the rectangle in document pixels and starts a job or leaves it pending.
 * The worker calls render_filter_detail, and complete brings the result back through the
 * application's event loop to apply. A generation number, raised on each settings change and
 * mirrored in the shared State, decides whether a job or its result still counts. State is shared
 * with running workers, so it can outlive the preview object.
 */
#include "ui/filters/filter_detail_preview.h"

#include <QCoreApplication>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/model/sample_access.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// Slightly below 1, so a zoom of 0.9995 left by rounding still counts as full size.
constexpr double kDetailZoom = 0.999;
constexpr std::int64_t kMaxMargin = 1'048'576;

QRect qrect(Rect r) { return {r.x, r.y, r.width, r.height}; }

// An empty inner rectangle is never contained, so an empty one cannot pass for a detail that is
// already covered.
bool rect_contains(Rect outer, Rect inner) {
    return !inner.empty() && intersect_rect(outer, inner) == inner;
}

}  // namespace

// The result has the size of rect even where the pixels do not reach; that part stays transparent.
// A zero or negative size gives a null image.
QImage crop_render_to_image(const PixelBuffer& pixels, Rect origin, Rect rect) {
    QImage image(std::max(rect.width, 0), std::max(rect.height, 0), QImage::Format_RGBA8888);
    if (image.isNull()) {
        return image;
    }
    image.fill(Qt::transparent);
    const Rect placed{origin.x, origin.y, pixels.width(), pixels.height()};
    const Rect covered = intersect_rect(rect, placed);
    if (covered.empty() || pixels.empty()) {
        return image;
    }
    // The copy takes buffer coordinates, so the document position of the buffer is subtracted
    // first. Copying before the depth conversion means only the covered pixels are converted.
    PixelBuffer rows = copy_buffer_rect(pixels, {covered.x - placed.x, covered.y - placed.y, covered.width,
                                                 covered.height});
    if (rows.format().depth != BitDepth::u8) {
        rows = convert_pixel_buffer_depth(rows, BitDepth::u8, SampleKind::color);
    }
    const int channels = rows.format().channel_count;
    for (int y = 0; y < covered.height; ++y) {
        const std::uint8_t* in = rows.pixel(0, y);
        // With rect.x 5 and covered.x 10, writing starts 5 pixels, or 20 bytes, into the row; the
        // bytes before it keep the transparent fill.
        uchar* out = image.scanLine(covered.y - rect.y + y) + static_cast<std::ptrdiff_t>(covered.x - rect.x) * 4;
        for (int x = 0; x < covered.width; ++x, in += channels, out += 4) {
            const bool colour = channels >= 3;
            out[0] = in[0];
            out[1] = colour ? in[1] : in[0];
            out[2] = colour ? in[2] : in[0];
            // Four or more channels take alpha from the fourth, two take it from the second, and
            // one or three are opaque.
            out[3] = channels >= 4 ? in[3] : (channels == 2 ? in[1] : 255);
        }
    }
    return image;
}

FilterDetailRender render_filter_detail(const PixelBuffer& source, Rect source_rect, const FilterSelection& selection,
                                        const FilterRegistry& registry, const FilterInvocation& invocation,
                                        Rect detail_rect, std::shared_ptr<const FilterRenderResult> cached,
                                        const FilterProgress* progress) {
    FilterDetailRender result;
    result.rect = detail_rect;
    if (detail_rect.empty() || source.empty()) {
        return result;
    }
    FilterPreviewSettings settings;
    settings.preview_enabled = true;
    settings.invocation = invocation;
    if (!cached) {
        const Rect whole{source_rect.x, source_rect.y, source.width(), source.height()};
        if (const std::optional<int> support = registry.translation_invariant_support(invocation)) {
            // Multiplied in 64 bits and capped before narrowing, so a huge support cannot overflow
            // int. A support of 10 gives a margin of 70: a detail at x 100, 200 wide, grows to x
            // 30, 340 wide, before it is clipped to the source.
            const int margin = static_cast<int>(std::min<std::int64_t>(std::int64_t{7} * *support, kMaxMargin));
            const Rect grown{detail_rect.x - margin, detail_rect.y - margin, detail_rect.width + 2 * margin,
                             detail_rect.height + 2 * margin};
            const Rect work = intersect_rect(grown, whole);
            if (work.empty()) {
                result.image = crop_render_to_image(PixelBuffer{}, detail_rect, detail_rect);
                return result;
            }
            const PixelBuffer part =
                copy_buffer_rect(source, {work.x - whole.x, work.y - whole.y, work.width, work.height});
            // Starts as the input rectangle and is passed by pointer; the crop below uses the
            // bounds it holds after the call, not work itself. This branch leaves exact null, as a
            // partial render cannot serve other rectangles.
            Rect out = work;
            const PixelBuffer filtered =
                build_filter_preview_pixels(part, selection, work, registry, settings, progress, &out);
            result.image = crop_render_to_image(filtered, out, detail_rect);
            return result;
        }
        Rect out = whole;
        PixelBuffer filtered = build_filter_preview_pixels(source, selection, whole, registry, settings, progress, &out);
        cached = std::make_shared<const FilterRenderResult>(FilterRenderResult{std::move(filtered), out});
    }
    result.image = crop_render_to_image(cached->pixels, cached->bounds, detail_rect);
    // Must follow the crop, because the move empties cached. A render passed in by the caller is
    // handed back here too.
    result.exact = std::move(cached);
    return result;
}

// ---- the scheduler ----

namespace {

struct Completion {
    FilterDetailRender render;
    bool ready = false;
};

// Runs on the application's thread, where the plain fields of State are used. running is cleared
// first, and the pending step comes last whether or not the result was delivered, so a failed or
// outdated job does not block the next one.
void complete(const std::shared_ptr<FilterDialogDetailPreview::State>& state, std::uint64_t generation,
              Completion& completion) {
    state->running = false;
    if (!state->closed && completion.ready && state->generation.load() == generation && state->deliver) {
        // Called through a copy, so the function stays alive if the callback leads to close, which
        // clears state->deliver.
        const auto deliver = state->deliver;
        deliver(std::move(completion.render), generation);
    }
    start_pending_preview(state);
}

}  // namespace

FilterDialogDetailPreview::FilterDialogDetailPreview(ZoomableImagePreview& preview,
                                                     std::shared_ptr<const PixelBuffer> source, Rect source_rect,
                                                     FilterSelection selection,
                                                     std::shared_ptr<const FilterRegistry> registry)
    : preview_(&preview),
      source_(std::move(source)),
      source_rect_(source_rect),
      selection_(std::move(selection)),
      registry_(std::move(registry)),
      state_(std::make_shared<State>()) {
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { request_now(); });
    preview.setProperty("filterDialogDetailRect", QRect());
    preview.setProperty("filterDialogDetailReady", false);
    state_->deliver = [this](FilterDetailRender render, std::uint64_t generation) {
        apply(std::move(render), generation);
    };
    // State owns this function, so capturing a shared pointer to it would form a cycle that keeps
    // State alive.
    std::weak_ptr<State> weak = state_;
    state_->start = [weak, source = source_, registry = registry_, source_rect](State::Work work) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) {
            return;
        }
        state->running = true;
        QPointer<QCoreApplication> application(QCoreApplication::instance());
        auto shared_work = std::make_shared<State::Work>(std::move(work));
        try {
            run_tracked_background_worker([state, application, source, source_rect, registry, shared_work] {
                auto completion = std::make_shared<Completion>();
                const std::uint64_t generation = shared_work->generation;
                // Polled on the worker thread, which is why generation is atomic; the worker
                // touches no other field of State. It returns false once the settings change or
                // close stores 0.
                const FilterProgress progress{
                    [state, generation](int, int, FilterProgressStage) { return state->generation.load() == generation; }};
                // A job that waited while the settings changed carries an old generation and is
                // skipped here, but its completion is still posted so that running gets cleared.
                if (state->generation.load() == generation) {
                    try {
                        completion->render =
                            render_filter_detail(*source, source_rect, shared_work->selection, *registry,
                                                 shared_work->invocation, shared_work->rect, shared_work->cached,
                                                 &progress);
                        completion->ready = true;
                    } catch (const std::exception&) {
                        completion->ready = false;
                    }
                }
                if (application) {
                    QMetaObject::invokeMethod(
                        application.data(), [state, generation, completion] { complete(state, generation, *completion); },
                        Qt::QueuedConnection);
                }
            });
        } catch (const std::system_error&) {
            // No thread: nothing runs, so nothing may stay marked as running.
            state->running = false;
        }
    };
}

FilterDialogDetailPreview::~FilterDialogDetailPreview() {
    close();
    if (preview_) {
        preview_->set_view_changed_callback({});
    }
}

void FilterDialogDetailPreview::close() {
    timer_.stop();
    state_->closed = true;
    // No job carries generation 0, since set_invocation raises the count before a request can be
    // made. Storing 0 therefore outdates every job still running.
    state_->generation.store(0);
    state_->pending.reset();
    state_->start = nullptr;
    state_->deliver = nullptr;
}

void FilterDialogDetailPreview::restart_timer() {
    if (!state_->closed) {
        // Starting an active timer begins its interval again, so a burst of changes leads to one
        // request, after the last of them.
        timer_.start();
    }
}

// The detail's rectangle is kept in document pixels, so an existing image only needs placing
// again. The generation stays the same and a cached whole-source render remains usable.
void FilterDialogDetailPreview::set_frame(Rect frame) {
    frame_ = frame;
    place_detail();
    restart_timer();
}

void FilterDialogDetailPreview::view_changed() { restart_timer(); }

void FilterDialogDetailPreview::set_invocation(FilterInvocation invocation) {
    invocation_ = std::move(invocation);
    settings_changed();
}

void FilterDialogDetailPreview::set_selection(FilterSelection selection) {
    selection_ = std::move(selection);
    settings_changed();
}

// The old detail stays on screen, marked not ready, until a new one replaces it or clear_detail
// removes it.
void FilterDialogDetailPreview::settings_changed() {
    ++generation_;
    if (!state_->closed) {
        state_->generation.store(generation_);
    }
    cached_render_.reset();
    if (preview_) {
        preview_->setProperty("filterDialogDetailReady", false);
    }
    restart_timer();
}

void FilterDialogDetailPreview::clear_detail() {
    // Done before the early return, so a waiting job is dropped even when no detail is shown yet.
    state_->pending.reset();
    if (detail_image_.isNull()) {
        return;
    }
    detail_image_ = QImage();
    detail_rect_ = {0, 0, 0, 0};
    if (preview_) {
        preview_->set_detail_image(QImage(), QRectF());
        preview_->setProperty("filterDialogDetailRect", QRect());
        preview_->setProperty("filterDialogDetailReady", false);
    }
}

void FilterDialogDetailPreview::request_now() {
    if (state_->closed || !preview_) {
        return;
    }
    if (!invocation_ || frame_.empty() || preview_->zoom() < kDetailZoom) {
        clear_detail();
        return;
    }
    const QRectF visible = preview_->visible_logical_rect();
    // Written as a negated comparison so that NaN sizes are rejected as well.
    if (!(visible.width() > 0) || !(visible.height() > 0)) {
        return;
    }
    // Rounds outwards to whole pixels: x 10.4 with width 5.2 runs from 10 to 16, giving a width of
    // 6, so partly visible pixels are included.
    const double x0 = std::floor(visible.x());
    const double y0 = std::floor(visible.y());
    const Rect wanted{source_rect_.x + frame_.x + static_cast<int>(x0), source_rect_.y + frame_.y + static_cast<int>(y0),
                      std::max(1, static_cast<int>(std::ceil(visible.x() + visible.width()) - x0)),
                      std::max(1, static_cast<int>(std::ceil(visible.y() + visible.height()) - y0))};
    const Rect frame_in_document{source_rect_.x + frame_.x, source_rect_.y + frame_.y, frame_.width, frame_.height};
    const Rect clipped = intersect_rect(wanted, frame_in_document);
    if (clipped.empty()) {
        return;
    }
    // The margin added below pays off here: a small pan that stays inside the current detail needs
    // no new render.
    if (detail_generation_ == generation_ && !detail_image_.isNull() && rect_contains(detail_rect_, clipped)) {
        return;
    }
    // A clipped view of 400 by 200 gets margins of 100 and 50, so 600 by 300 is requested unless
    // the frame cuts it short.
    const int mx = clipped.width / 4;
    const int my = clipped.height / 4;
    const Rect request = intersect_rect({clipped.x - mx, clipped.y - my, clipped.width + 2 * mx, clipped.height + 2 * my},
                                        frame_in_document);
    State::Work work{generation_, *invocation_, selection_, request,
                     cached_generation_ == generation_ ? cached_render_ : nullptr};
    if (state_->running) {
        // Replaces any job already waiting, so only the newest view is rendered next.
        state_->pending = std::move(work);
    } else if (state_->start) {
        const auto start = state_->start;
        start(std::move(work));
    }
}

void FilterDialogDetailPreview::place_detail() {
    if (!preview_ || detail_image_.isNull()) {
        return;
    }
    // Reverses the offset added in request_now: with the source at x 100 and the frame at x 20, a
    // detail at document x 150 lands at logical x 30.
    preview_->set_detail_image(
        detail_image_, QRectF(detail_rect_.x - source_rect_.x - frame_.x, detail_rect_.y - source_rect_.y - frame_.y,
                              detail_rect_.width, detail_rect_.height));
}

void FilterDialogDetailPreview::apply(FilterDetailRender render, std::uint64_t generation) {
    // Comes before the zoom check, so a whole-source render that finishes after zooming out is
    // still kept for later requests.
    if (render.exact && generation == generation_) {
        cached_render_ = render.exact;
        cached_generation_ = generation;
        // A pan during the first whole-source render queues a job without a cache; handing it this
        // result saves filtering the whole source again.
        if (state_->pending && state_->pending->generation == generation && !state_->pending->cached) {
            state_->pending->cached = render.exact;
        }
    }
    if (!preview_ || preview_->zoom() < kDetailZoom) {
        return;
    }
    detail_image_ = std::move(render.image);
    detail_rect_ = render.rect;
    detail_generation_ = generation;
    place_detail();
    preview_->setProperty("filterDialogDetailRect", qrect(detail_rect_));
    preview_->setProperty("filterDialogDetailReady", generation == generation_);
}

}  // namespace velmor::ui
