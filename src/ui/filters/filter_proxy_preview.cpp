/*
 * Shrinks a layer and its selection to a small proxy, filters that on a background worker and
 * hands back the newest outcome. make_filter_preview_proxy builds the proxy; render_filter_proxy
 * filters it with scaled parameters, while exact_render_to_proxy shrinks a full-size result into
 * the same coordinates. For scheduling, enqueue_filter_proxy_preview numbers each request, the
 * start callback runs one worker at a time, and complete() delivers the outcome and starts the
 * waiting request. The worker reads only `generation` from the shared state; the other fields
 * belong to the thread that enqueues and completes.
 */
#include "ui/filters/filter_proxy_preview.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/model/sample_access.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

FilterPreviewProxy empty_proxy() { return FilterPreviewProxy{}; }

// Rounds before clamping, with halves going away from zero: 254.5 gives 255, 260 gives 255 and -3
// gives 0.
std::uint8_t clamp_byte(double value) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
}

Rect full_rect(const PixelBuffer& pixels) { return {0, 0, pixels.width(), pixels.height()}; }

// The answer when no filter can or should run: the proxy as it is. The same bounds are repeated
// once per step, so callers can still index step_bounds by recipe entry; an empty proxy gives a
// null image and empty bounds.
FilterProxyRender unfiltered(const FilterPreviewProxy& proxy, std::size_t steps) {
    FilterProxyRender render;
    render.image = image_from_pixels(proxy.pixels);
    render.bounds = proxy.pixels.empty() ? Rect{} : full_rect(proxy.pixels);
    render.step_bounds.assign(steps, render.bounds);
    return render;
}

// Tells a selection that lies beside the layer from no selection. It has to be tested before
// rendering, because build_filter_preview_pixels takes an empty region as no selection and would
// filter the whole proxy.
bool selection_misses_proxy(const FilterPreviewProxy& proxy) {
    return proxy.has_selection && proxy.selection.region.isEmpty();
}

// Maps a document region to proxy pixels. Left and top round down, right and bottom round up, so a
// thin selection does not vanish: at a factor of 0.25, columns 5 and 6 span 1.25 to 1.75 and
// become the one proxy column 1.
QRegion map_region(const QRegion& region, Rect source_rect, int source_width, int source_height, double fx,
                   double fy) {
    QRegion mapped;
    const QRegion inside = region.intersected(QRect(source_rect.x, source_rect.y, source_width, source_height));
    for (const QRect& r : inside) {
        const double x = r.x() - source_rect.x;
        const double y = r.y() - source_rect.y;
        const int left = static_cast<int>(std::floor(x * fx));
        const int top = static_cast<int>(std::floor(y * fy));
        const int right = static_cast<int>(std::ceil((x + r.width()) * fx));
        const int bottom = static_cast<int>(std::ceil((y + r.height()) * fy));
        mapped += QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
    }
    return mapped;
}

// Averages the selection mask over the block of source pixels behind each proxy pixel. With 10
// source columns and 4 proxy columns, proxy column 1 covers source columns 2 to 4. Proxy pixels
// whose block does not meet the mask keep the cleared value 0.
PixelBuffer map_mask(const FilterSelection& selection, Rect source_rect, int source_width, int source_height,
                     int proxy_width, int proxy_height) {
    PixelBuffer mask(proxy_width, proxy_height, PixelFormat::gray8());
    mask.clear(0);
    const PixelBuffer& source_mask = selection.mask;
    // Mask origin relative to the layer; negative when the mask starts left of or above it, which
    // the clipping to x0 and y0 below allows for.
    const int mx = selection.mask_bounds.x - source_rect.x;
    const int my = selection.mask_bounds.y - source_rect.y;
    const int mw = source_mask.width();
    const int mh = source_mask.height();
    for (int py = 0; py < proxy_height; ++py) {
        // The product is taken in 64 bits because proxy row times source height can exceed an int.
        // The lower limit of sy0 + 1 keeps each block at least one row high, so the area divided
        // by later is not zero.
        const std::int64_t sy0 = std::int64_t{py} * source_height / proxy_height;
        const std::int64_t sy1 = std::max(std::int64_t{py + 1} * source_height / proxy_height, sy0 + 1);
        std::uint8_t* out = mask.row(py).data();
        for (int px = 0; px < proxy_width; ++px) {
            const std::int64_t sx0 = std::int64_t{px} * source_width / proxy_width;
            const std::int64_t sx1 = std::max(std::int64_t{px + 1} * source_width / proxy_width, sx0 + 1);
            const std::int64_t x0 = std::max<std::int64_t>(sx0, mx);
            const std::int64_t x1 = std::min<std::int64_t>(sx1, std::int64_t{mx} + mw);
            const std::int64_t y0 = std::max<std::int64_t>(sy0, my);
            const std::int64_t y1 = std::min<std::int64_t>(sy1, std::int64_t{my} + mh);
            if (x0 >= x1 || y0 >= y1) {
                continue;
            }
            std::uint64_t sum = 0;
            for (std::int64_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = source_mask.row(static_cast<int>(y - my)).data();
                for (std::int64_t x = x0; x < x1; ++x) {
                    sum += row[x - mx];
                }
            }
            // Divides by the whole block, not just the part inside the mask, so pixels beyond the
            // mask count as unselected. In a 2 by 2 block with two samples of 255 inside, the sum
            // is 510 and (510 + 2) / 4 gives 128; half the area is added to round to nearest.
            const std::uint64_t area = static_cast<std::uint64_t>((sx1 - sx0) * (sy1 - sy0));
            out[px] = static_cast<std::uint8_t>((sum + area / 2) / area);
        }
    }
    return mask;
}

}  // namespace

// Resamples with four weighted source pixels per output pixel, weighting colour by alpha when
// there is an alpha channel. The source must be non-empty, 8 bits per channel and have at least
// three channels, since samples are read as bytes and three colours are read from each pixel. An
// unchanged size returns the pixels untouched; a zero or negative size gives an empty buffer.
PixelBuffer make_proxy_pixels(const PixelBuffer& source, int width, int height) {
    if (width == source.width() && height == source.height()) {
        return source;
    }
    PixelBuffer result(std::max(width, 0), std::max(height, 0), source.format());
    if (width <= 0 || height <= 0) {
        return result;
    }
    const int channels = source.format().channel_count;
    const int sw = source.width();
    const int sh = source.height();
    struct Tap {
        int i0, i1;
        double f;
    };
    const auto taps = [](int source_size, int size) {
        std::vector<Tap> list(static_cast<std::size_t>(size));
        const double ratio = static_cast<double>(source_size) / size;
        for (int i = 0; i < size; ++i) {
            // Pixel centres are matched, not corners, so the picture does not shift. From 8 to 4
            // pixels the ratio is 2 and output 1 maps to 2 * 1.5 - 0.5 = 2.5: source pixels 2 and
            // 3, half each.
            const double t = ratio * (i + 0.5) - 0.5;
            const int i0 = std::clamp(static_cast<int>(std::floor(t)), 0, source_size - 1);
            list[static_cast<std::size_t>(i)] = {i0, std::min(i0 + 1, source_size - 1),
                                                 std::clamp(t - std::floor(t), 0.0, 1.0)};
        }
        return list;
    };
    const std::vector<Tap> columns = taps(sw, width);
    const std::vector<Tap> rows = taps(sh, height);
    for (int i = 0; i < height; ++i) {
        const Tap& ty = rows[static_cast<std::size_t>(i)];
        for (int j = 0; j < width; ++j) {
            const Tap& tx = columns[static_cast<std::size_t>(j)];
            const std::uint8_t* s[4] = {source.pixel(tx.i0, ty.i0), source.pixel(tx.i1, ty.i0),
                                        source.pixel(tx.i0, ty.i1), source.pixel(tx.i1, ty.i1)};
            const double w[4] = {(1 - tx.f) * (1 - ty.f), tx.f * (1 - ty.f), (1 - tx.f) * ty.f, tx.f * ty.f};
            std::uint8_t* out = result.pixel(j, i);
            if (channels < 4) {
                const double total = w[0] + w[1] + w[2] + w[3];
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        sum += w[k] * s[k][c];
                    }
                    out[c] = total > 0 ? clamp_byte(sum / total) : 0;
                }
                continue;
            }
            // Weighting by alpha keeps the hidden colour of transparent pixels out of the edges.
            // Mixing an opaque pixel of red 255 and a fully transparent black one half and half
            // gives a total of 0.5, red 127.5 / 0.5 = 255 and alpha 128; unweighted, red would
            // fall to 128. If all four are transparent the colour is set to 0.
            double wa[4];
            double total = 0;
            for (int k = 0; k < 4; ++k) {
                wa[k] = w[k] * s[k][3] / 255.0;
                total += wa[k];
            }
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += wa[k] * s[k][c];
                }
                out[c] = total > 0 ? clamp_byte(sum / total) : 0;
            }
            out[3] = clamp_byte(255.0 * total);
        }
    }
    return result;
}

// Builds the proxy with its longest side at most `limit`; a smaller layer is not enlarged. Empty
// sources and those with fewer than three channels give an empty proxy, which render_filter_proxy
// answers without filtering.
FilterPreviewProxy make_filter_preview_proxy(const PixelBuffer& source, Rect source_rect,
                                             const FilterSelection& selection, int limit) {
    // The resampling reads bytes, so deeper pixels are converted first. The nested call sees 8-bit
    // pixels and does not come back here.
    if (!source.empty() && source.format().depth != BitDepth::u8) {
        return make_filter_preview_proxy(convert_pixel_buffer_depth(source, BitDepth::u8, SampleKind::color),
                                         source_rect, selection, limit);
    }
    if (source.empty() || source.format().channel_count < 3) {
        return empty_proxy();
    }
    FilterPreviewProxy proxy;
    const int longest = std::max(source.width(), source.height());
    // A 4000 by 3000 layer with a limit of 1000 gets scale 0.25 and a 1000 by 750 proxy. The lower
    // limit of 1 below matters for thin layers: 4000 by 1 would otherwise round to a height of 0.
    proxy.scale = longest > limit ? static_cast<double>(limit) / longest : 1.0;
    const int width = std::max(1, static_cast<int>(std::lround(source.width() * proxy.scale)));
    const int height = std::max(1, static_cast<int>(std::lround(source.height() * proxy.scale)));
    proxy.pixels = make_proxy_pixels(source, width, height);
    // Taken from the document's region, not the mapped one, so that a selection beside the layer
    // stays known after its mapped region turns out empty.
    proxy.has_selection = !selection.region.isEmpty();
    if (!proxy.has_selection) {
        return proxy;
    }
    // The factors come from the rounded sizes, not from `scale`. A 1001 by 333 layer with a limit
    // of 500 becomes 500 by 166, so fy is about 0.4985 while `scale` is about 0.4995.
    const double fx = static_cast<double>(width) / source.width();
    const double fy = static_cast<double>(height) / source.height();
    // Rounding up can put an edge one pixel past the proxy, so the mapped region is cut to it.
    proxy.selection.region = map_region(selection.region, source_rect, source.width(), source.height(), fx, fy)
                                 .intersected(QRect(0, 0, width, height));
    if (!selection.mask.empty()) {
        // The mapped mask covers the whole proxy, so its coordinates equal proxy pixels. An empty
        // source mask is left empty and the region alone describes the selection.
        proxy.selection.mask_bounds = {0, 0, width, height};
        proxy.selection.mask = map_mask(selection, source_rect, source.width(), source.height(), width, height);
    }
    return proxy;
}

// Expects 8-bit pixels with at least three channels; pixels without alpha become opaque. Empty
// pixels give a null image.
QImage image_from_pixels(const PixelBuffer& pixels) {
    if (pixels.empty()) {
        return {};
    }
    QImage image(pixels.width(), pixels.height(), QImage::Format_RGBA8888);
    const int channels = pixels.format().channel_count;
    for (int y = 0; y < pixels.height(); ++y) {
        uchar* out = image.scanLine(y);
        const std::uint8_t* in = pixels.pixel(0, y);
        for (int x = 0; x < pixels.width(); ++x, in += channels, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = channels >= 4 ? in[3] : 255;
        }
    }
    return image;
}

// Cuts or pads the original to `rect`, given in the image's own pixels, so it can be compared with
// a filtered result of those bounds. For a 100 by 100 image and {-5, -5, 110, 110} the original
// lands at (5, 5) with a transparent border of 5 pixels.
QImage align_original_to_bounds(const QImage& image, Rect rect) {
    if (image.isNull() || rect.width <= 0 || rect.height <= 0) {
        return image.copy();
    }
    QImage aligned(rect.width, rect.height, QImage::Format_RGBA8888);
    // A new QImage holds uninitialised memory, so the border has to be cleared before drawing.
    aligned.fill(Qt::transparent);
    QPainter painter(&aligned);
    painter.drawImage(QPoint(-rect.x, -rect.y), image);
    return aligned;
}

// Throws when the result, proxy or source rectangle is empty or the result's pixels do not match
// its bounds; the worker turns that into an error text. step_bounds stays empty on this path.
FilterProxyRender exact_render_to_proxy(const std::shared_ptr<const FilterRenderResult>& result, Rect source_rect,
                                        const FilterPreviewProxy& proxy) {
    if (!result || result->pixels.empty() || result->bounds.empty() || proxy.pixels.empty() ||
        source_rect.width <= 0 || source_rect.height <= 0 || result->pixels.width() != result->bounds.width ||
        result->pixels.height() != result->bounds.height) {
        throw std::invalid_argument("Invalid exact visual-filter render result");
    }
    const double fx = static_cast<double>(proxy.pixels.width()) / source_rect.width;
    const double fy = static_cast<double>(proxy.pixels.height()) / source_rect.height;
    const Rect b = result->bounds;
    // Bounds are taken relative to the layer and rounded outwards, so left and top go negative
    // when the result grew. At a factor of 0.25, a result starting 6 pixels left of the layer and
    // 1012 wide runs from floor(-1.5) = -2 to ceil(251.5) = 252, a width of 254.
    const int left = static_cast<int>(std::floor((b.x - source_rect.x) * fx));
    const int top = static_cast<int>(std::floor((b.y - source_rect.y) * fy));
    const int right = static_cast<int>(std::ceil((static_cast<double>(b.x) + b.width - source_rect.x) * fx));
    const int bottom = static_cast<int>(std::ceil((static_cast<double>(b.y) + b.height - source_rect.y) * fy));
    const int width = std::max(1, right - left);
    const int height = std::max(1, bottom - top);
    const PixelBuffer eight = result->pixels.format().depth == BitDepth::u8
                                  ? result->pixels
                                  : convert_pixel_buffer_depth(result->pixels, BitDepth::u8, SampleKind::color);
    FilterProxyRender render;
    render.image = image_from_pixels(make_proxy_pixels(eight, width, height));
    render.bounds = {left, top, width, height};
    // The full-size result is shared, not copied, so the receiver can use it without rendering
    // again.
    render.exact = result;
    return render;
}

FilterProxyRender render_filter_proxy(const FilterPreviewProxy& proxy, const FilterRegistry& registry,
                                      const FilterInvocation& invocation, const FilterProgress* progress) {
    if (proxy.pixels.empty() || selection_misses_proxy(proxy)) {
        return unfiltered(proxy, 0);
    }
    // The parameters are scaled by the proxy's factor so that the effect suits the smaller
    // picture. When the registry gives no scaled version, the unfiltered proxy is shown.
    const std::optional<FilterInvocation> scaled = registry.scale(invocation, proxy.scale);
    if (!scaled) {
        return unfiltered(proxy, 0);
    }
    FilterPreviewSettings settings;
    settings.preview_enabled = true;
    settings.invocation = *scaled;
    FilterProxyRender render;
    // The area starts at (0, 0), which matches the proxy coordinates of the mapped selection. The
    // call also fills render.bounds.
    render.image = image_from_pixels(build_filter_preview_pixels(proxy.pixels, proxy.selection, full_rect(proxy.pixels),
                                                                 registry, settings, progress, &render.bounds));
    return render;
}

FilterProxyRender render_filter_proxy(const FilterPreviewProxy& proxy, const FilterRegistry& registry,
                                      const FilterRecipe& recipe, const FilterProgress* progress) {
    const std::size_t steps = recipe.entries.size();
    if (proxy.pixels.empty() || steps == 0 || selection_misses_proxy(proxy)) {
        return unfiltered(proxy, steps);
    }
    const std::optional<FilterRecipe> scaled = registry.scale(recipe, proxy.scale);
    if (!scaled) {
        return unfiltered(proxy, steps);
    }
    FilterProxyRender render;
    // Under a selection the result keeps the proxy's rectangle, so each step gets that same
    // rectangle.
    if (proxy.has_selection) {
        render.image = image_from_pixels(build_filter_preview_pixels(
            proxy.pixels, proxy.selection, full_rect(proxy.pixels), registry, *scaled, progress, &render.bounds));
        render.step_bounds.assign(steps, full_rect(proxy.pixels));
        return render;
    }
    // The registry is called directly here because build_filter_preview_pixels has no way to
    // return the trace with each entry's bounds.
    FilterRecipeRenderTrace trace;
    FilterRenderResult result = registry.render(*scaled, proxy.pixels, full_rect(proxy.pixels), true, progress, &trace);
    render.image = image_from_pixels(result.pixels);
    render.bounds = result.bounds;
    render.step_bounds = std::move(trace.entry_bounds);
    return render;
}

// ---- scheduling ----

namespace {

// Filled by the worker and read by complete() only after the queued call arrives, so it needs no
// lock.
struct Outcome {
    FilterProxyRender render;
    QString error;
    bool cancelled = false;
};

// Delivers an outcome only if it is still wanted: results of closed, cancelled or outdated
// requests are dropped without a word. `running` is cleared before the callbacks, so one that
// enqueues a new request starts it at once instead of leaving it pending.
void complete(const std::shared_ptr<FilterProxyPreviewState>& state, FilterProxyPreviewState::Work work,
              Outcome& outcome) {
    state->running = false;
    if (!state->closed && work.generation == state->generation.load() && !outcome.cancelled) {
        if (!outcome.error.isEmpty()) {
            if (state->on_error) {
                state->on_error(outcome.error);
            }
        } else if (state->on_result) {
            state->on_result(std::move(outcome.render), std::move(work.recipe), std::move(work.step_ids),
                             work.item_id, work.label);
        }
    }
    // Reached for dropped outcomes too; otherwise a request that was waiting for this worker would
    // be left there.
    start_pending_preview(state);
}

}  // namespace

std::function<void(FilterProxyPreviewState::Work)> make_filter_proxy_render_start(
    std::shared_ptr<FilterProxyPreviewState> state, std::shared_ptr<const FilterRegistry> registry,
    FilterPreviewProxy proxy, Rect source_rect, ExactFilterRender exact_render) {
    // The state is held weakly here: the start callback lives inside the state.
    std::weak_ptr<FilterProxyPreviewState> weak_state = state;
    return [weak_state, registry = std::move(registry), proxy = std::move(proxy), source_rect,
            exact_render = std::move(exact_render)](FilterProxyPreviewState::Work work) {
        const std::shared_ptr<FilterProxyPreviewState> state = weak_state.lock();
        if (!state) {
            return;
        }
        // Set before the worker starts, so a request enqueued from now on goes to `pending`
        // instead of starting a second worker.
        state->running = true;
        auto outcome = std::make_shared<Outcome>();
        // The outcome is posted to the application object, not to a dialog, so a dialog closed
        // meanwhile does no harm. If the application is gone, nothing is posted.
        QPointer<QCoreApplication> application(QCoreApplication::instance());
        auto shared_work = std::make_shared<FilterProxyPreviewState::Work>(std::move(work));
        try {
            run_tracked_background_worker([state, registry, proxy, source_rect, exact_render, shared_work, outcome,
                                           application] {
                const std::uint64_t generation = shared_work->generation;
                // Answers false as soon as a newer request, a cancel or a close has raised the
                // generation, which makes the running filter give up at its next report.
                FilterProgress progress{[state, generation](int, int, FilterProgressStage) {
                    return state->generation.load() == generation;
                }};
                try {
                    // The exact renderer is optional and may also answer with no value; both cases
                    // fall back to filtering the proxy.
                    std::optional<FilterRenderResult> exact;
                    if (exact_render) {
                        exact = exact_render(shared_work->recipe, &progress);
                    }
                    if (exact) {
                        auto result = std::make_shared<const FilterRenderResult>(std::move(*exact));
                        outcome->render = exact_render_to_proxy(result, source_rect, proxy);
                    } else {
                        report_filter_progress(&progress, 0, 1, FilterProgressStage::Filtering);
                        outcome->render = render_filter_proxy(proxy, *registry, shared_work->recipe, &progress);
                    }
                } catch (const FilterCancelled&) {
                    outcome->cancelled = true;
                } catch (const std::exception& error) {
                    outcome->error = QString::fromUtf8(error.what());
                } catch (...) {
                    outcome->error = QStringLiteral("The preview failed.");
                }
                if (application) {
                    // Queued, so complete() and the callbacks run on the application object's
                    // thread and not on the worker.
                    QMetaObject::invokeMethod(
                        application.data(),
                        [state, shared_work, outcome] { complete(state, std::move(*shared_work), *outcome); },
                        Qt::QueuedConnection);
                }
            });
        } catch (const std::system_error&) {
            // No thread: the request is dropped and the next one may start.
            state->running = false;
        }
    };
}

void enqueue_filter_proxy_preview(const std::shared_ptr<FilterProxyPreviewState>& state, FilterRecipe recipe,
                                  std::vector<std::uint64_t> step_ids, std::uint64_t item_id, std::string label) {
    if (!state || state->closed || !state->start) {
        return;
    }
    // fetch_add returns the old value, so adding 1 gives this request's own number. Raising it
    // also outdates the running worker, whose next progress report is refused.
    const std::uint64_t generation = state->generation.fetch_add(1) + 1;
    FilterProxyPreviewState::Work work{generation, std::move(recipe), std::move(step_ids), item_id,
                                       std::move(label)};
    // There is one waiting place, and a newer request replaces the one in it. If A runs while B
    // and then C arrive, B is never rendered; C starts once A has completed.
    if (state->running) {
        state->pending = std::move(work);
    } else {
        state->start(std::move(work));
    }
}

// Leaves `running` alone, because the worker may still be busy; its completion clears the flag and
// drops the outdated outcome.
void cancel_filter_proxy_preview(const std::shared_ptr<FilterProxyPreviewState>& state) {
    if (!state || state->closed) {
        return;
    }
    state->generation.fetch_add(1);
    state->pending.reset();
}

void close_filter_proxy_preview(const std::shared_ptr<FilterProxyPreviewState>& state) {
    if (!state) {
        return;
    }
    // The worker may keep the state alive past this call, so `closed` blocks delivery and later
    // requests. Clearing the callbacks releases what they captured, among it the proxy and
    // registry held by `start`.
    state->closed = true;
    state->generation.fetch_add(1);
    state->pending.reset();
    state->start = nullptr;
    state->on_result = nullptr;
    state->on_error = nullptr;
}

}  // namespace velmor::ui
