/*
 * Turns a rectangle of a document into a display image. A request is normalised and clipped to the
 * document, offered to the native renderer when the depth is 8 bits, sent to the deep renderer for
 * other depths, and otherwise composited here. That last path makes one pass over the whole clip
 * or cuts it into strips on threads, which share one style-mask provider and are stitched back in
 * order. Flattening over white and the print resolution come last, on the finished image. The only
 * state kept between renders is a pair of atomic counters.
 */
#include "ui/render/document_rect_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <iostream>
#include <new>
#include <optional>

#include "core/model/document.h"
#include "core/process/environment.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "render/native_renders.h"
#include "render/render_bounds.h"
#include "render/style_mask_provider.h"
#include "ui/render/deep_rect_renderer.h"
#include "ui/render/document_layer_compositing.h"
#include "ui/render/style_mask_cache_p.h"

namespace velmor::ui {

namespace {

constexpr long long kStripMinimumArea = 4000000;
// Together with the strip limit above this gives three cases: a clip of 600 x 600 stays whole, one
// of 1000 x 1000 is cut only if patch strips are allowed, and one of 2500 x 1600 is cut whenever
// threads are. document_render_schedule.cpp holds its own copies of both limits, so they must
// change together.
constexpr long long kPatchStripMinimumArea = 500000;
constexpr int kMaximumStrips = 16;
constexpr int kRowsPerStrip = 128;
constexpr double kDefaultPpi = 300.0;

// Each counted render adds to just one of the two, so the total is their sum.
std::atomic<std::uint64_t> g_patch_strip_renders{0};
std::atomic<std::uint64_t> g_patch_strip_fallbacks{0};

[[nodiscard]] Rect document_bounds(const Document& document) noexcept {
    return Rect::from_size(document.width(), document.height());
}

[[nodiscard]] QImage new_working_image(int width, int height, bool has_alpha) {
    QImage image(width, height, has_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // QImage signals a failed allocation by a null image. It becomes an exception here because
    // callers read a null result as nothing to draw.
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    // A new QImage holds undefined pixels. The opaque format starts out white, so layers
    // composited straight onto it need no flattening afterwards.
    image.fill(has_alpha ? Qt::transparent : Qt::white);
    return image;
}

// Decides whether the working image carries alpha even when the caller wants white. Underlying
// blend-if and knockouts depend on what lies beneath a layer, and an image prefilled with white
// cannot tell empty from painted white.
[[nodiscard]] bool needs_alpha_for(const Document& document, bool preserve_alpha,
                                   const render_detail::LayerBoundsOverrides* overrides) {
    if (preserve_alpha || render_detail::layers_have_rendered_underlying_blend_if(document.layers())) {
        return true;
    }
    return std::any_of(document.layers().begin(), document.layers().end(),
                       [&](const Layer& layer) { return layer_has_visible_knockout(layer, overrides); });
}

}  // namespace

int dots_per_meter_from_ppi(double ppi) noexcept {
    if (!std::isfinite(ppi) || !(ppi > 0.0)) {
        ppi = kDefaultPpi;
    }
    // At 300 ppi this gives 300 / 0.0254 = 11811.02, rounded to 11811. The clamp comes before the
    // cast because converting a double beyond the range of int is undefined.
    const double dpm = std::min(std::max(std::round(ppi / 0.0254), 1.0), 1000000.0);
    return static_cast<int>(dpm);
}

void set_document_dots_per_meter(QImage& image, const Document& document) {
    if (image.isNull()) {
        return;
    }
    image.setDotsPerMeterX(dots_per_meter_from_ppi(document.print_settings().horizontal_resolution));
    image.setDotsPerMeterY(dots_per_meter_from_ppi(document.print_settings().vertical_resolution));
}

QImage flatten_rgba8888_over_white(const QImage& image) {
    QImage out(image.width(), image.height(), QImage::Format_RGB888);
    if (out.isNull()) {
        throw std::bad_alloc();
    }
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* s = image.constScanLine(y);
        std::uint8_t* d = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x, s += 4, d += 3) {
            const unsigned a = s[3];
            // Adding 127 before the division by 255 rounds to the nearest value. With alpha 128
            // and a colour of 100, white is 127 * 255 + 127 = 32512 and the result (32512 + 12800)
            // / 255 = 177. Alpha 0 gives 255, and alpha 255 returns the colour unchanged.
            const unsigned white = (255 - a) * 255 + 127;
            d[0] = static_cast<std::uint8_t>((white + s[0] * a) / 255);
            d[1] = static_cast<std::uint8_t>((white + s[1] * a) / 255);
            d[2] = static_cast<std::uint8_t>((white + s[2] * a) / 255);
        }
    }
    return out;
}

int rect_render_workers(int clip_height) {
    // A clip of 1000 rows on 16 hardware threads asks for 1000 / 128 = 7 workers; one under 256
    // rows asks for a single worker.
    int workers =
        std::min(kMaximumStrips, std::max(1, std::min(hardware_worker_threads(), clip_height / kRowsPerStrip)));
    workers = max_blocking_fanout_workers(workers);
    // A render on a band or pool thread must not fan out again.
    const int budget = current_blocking_fanout_budget();
    // A negative budget sets no limit. A budget of 0 makes the result 0, which
    // render_document_rect, asking for at least 2, treats as no strips.
    if (budget >= 0) {
        workers = std::min(workers, budget);
    }
    return workers;
}

std::vector<Rect> rect_render_strips(Rect clip, int workers) {
    std::vector<Rect> strips;
    if (clip.empty()) {
        return strips;
    }
    const int n = std::max(workers, 1);
    // Rounded up so that the strips cover the clip: 1000 rows for 7 workers give six strips of 143
    // and a last one of 142. There can be fewer strips than workers, as 9 rows for 4 workers make
    // three strips of 3.
    const int rows = (clip.height + n - 1) / n;
    for (int offset = 0; offset < clip.height; offset += rows) {
        strips.push_back({clip.x, clip.y + offset, clip.width, std::min(rows, clip.height - offset)});
    }
    return strips;
}

QImage render_strips_stitched(Rect clip, const std::vector<Rect>& strips, const std::function<QImage(Rect)>& job) {
    std::vector<QImage> pieces;
    pieces.reserve(strips.size());
    {
        // Futures of std::async wait for their strip when destroyed, so
        // every started strip has finished before an exception leaves.
        std::vector<std::future<QImage>> jobs;
        jobs.reserve(strips.size());
        for (const Rect& strip : strips) {
            jobs.push_back(async_or_deferred([&job, strip] {
                const ThreadFanoutBudgetScope no_nested_fanout(0);
                return job(strip);
            }));
        }
        // Collected in the order of starting, so pieces[k] belongs to strips[k] whichever strip
        // finishes first.
        for (std::future<QImage>& piece : jobs) {
            pieces.push_back(piece.get());
        }
    }
    if (pieces.empty() || pieces.front().isNull()) {
        return {};
    }
    // The other pieces must share this format and the clip's width, since rows are copied as raw
    // bytes.
    QImage image(clip.width, clip.height, pieces.front().format());
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    // Counts pixel bytes only. QImage pads scan lines to 4 bytes, so an RGB888 row of 5 pixels
    // fills 15 bytes of a 16-byte line.
    const std::size_t row_bytes = static_cast<std::size_t>(clip.width) * image.depth() / 8;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const Rect& strip = strips[k];
        for (int i = 0; i < strip.height; ++i) {
            std::memcpy(image.scanLine(strip.y - clip.y + i), pieces[k].constScanLine(i), row_bytes);
        }
    }
    return image;
}

bool rect_area_fits_patch_strips(long long area) noexcept {
    return area >= kPatchStripMinimumArea && area < kStripMinimumArea;
}

bool rect_render_uses_strips(long long area, bool parallel_allowed, bool patch_strips) noexcept {
    return parallel_allowed && (area >= kStripMinimumArea || patch_strips);
}

std::uint64_t patch_strip_renders() noexcept { return g_patch_strip_renders.load(); }
std::uint64_t patch_strip_fallbacks() noexcept { return g_patch_strip_fallbacks.load(); }

void count_patch_strip_render(bool fell_back) noexcept {
    (fell_back ? g_patch_strip_fallbacks : g_patch_strip_renders).fetch_add(1);
}

bool patch_strips_allowed(const Document& document, Rect rect, const StrokePatchWindows& windows) {
    // These cheap tests come first, so the walk over the layer tree below runs only when they all
    // pass.
    if (t_rect_pool_worker || !windows.layer_ids.empty() || !windows.group_bases.empty() ||
        render_detail::raster_view_context != nullptr || !DocumentStyleMaskProvider::enabled()) {
        return false;
    }
    // The window is the whole document, so a rectangle is also refused when the effects of a layer
    // it meets reach past the canvas edge.
    return !clip_reads_windowed_effect_masks(document.layers(), rect, document_bounds(document));
}

// Composites onto what the image already holds, so callers pass a freshly filled one of the area's
// size.
void composite_document_into(QImage& image, bool has_alpha, const Document& document, Rect area,
                             const render_detail::LayerBoundsOverrides* overrides,
                             render_detail::StyleMaskProvider* provider, RenderProfile* profile) {
    QImageCompositeTarget target(&image, has_alpha ? 1 : 0, area.x, area.y);
    composite_document_layers(target, document.layers(), area, overrides, provider, profile,
                              &document.metadata().pattern_store);
}

QImage render_document_rect(const Document& document, const QRect& rect, bool preserve_alpha,
                            const render_detail::LayerBoundsOverrides* overrides, const StrokePatchWindows& windows) {
    const QRect normalized = rect.normalized();
    const Rect requested{normalized.x(), normalized.y(), normalized.width(), normalized.height()};
    const Rect clip = intersect_rect(requested, document_bounds(document));

    // Documents that keep native CMYK, duotone or Lab data show their own samples.
    if (document.color_state().depth == BitDepth::u8 && !clip.empty()) {
        // An empty result falls through to the compositor. A native render returns before tracing
        // and profiling are set up, so neither reports it.
        if (std::optional<PixelBuffer> native = render_detail::native_render_rgba8(document, clip, overrides)) {
            QImage image = new_working_image(clip.width, clip.height, true);
            for (int y = 0; y < clip.height; ++y) {
                std::memcpy(image.scanLine(y), native->row(y).data(), static_cast<std::size_t>(clip.width) * 4);
            }
            if (!preserve_alpha) {
                image = flatten_rgba8888_over_white(image);
            }
            set_document_dots_per_meter(image, document);
            return image;
        }
    }

    if (document.color_state().depth != BitDepth::u8) {
        if (clip.empty()) {
            return {};
        }
        return render_document_rect_deep(document, clip, preserve_alpha, overrides, windows);
    }

    const bool trace = render_trace_enabled();
    const bool profiling = render_profile_enabled();
    const bool timing = trace || profiling;
    RenderTraceStats stats;
    if (trace) {
        for (const Layer& layer : document.layers()) {
            collect_render_trace_stats(layer, clip, overrides, stats);
        }
    }
    // Started after the walk for the trace statistics, which is therefore not part of the reported
    // time.
    const auto start = std::chrono::steady_clock::now();
    if (clip.empty()) {
        return {};
    }

    const bool needs_alpha = needs_alpha_for(document, preserve_alpha, overrides);
    const bool flatten_afterwards = needs_alpha && !preserve_alpha;
    QImage image;

    const int workers = rect_render_workers(clip.height);
    const bool nested = render_detail::raster_view_context != nullptr;
    // A profile record belongs to one thread, so timing keeps the whole render on the calling
    // thread.
    const bool parallel = !nested && !timing && workers >= 2 &&
                          !environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED");

    // Strips share this provider through a plain pointer, so it must stay in this scope until they
    // have finished.
    std::optional<DocumentStyleMaskProvider> provider;
    if (!nested && DocumentStyleMaskProvider::enabled()) {
        provider.emplace(document_bounds(document), windows);
    }
    render_detail::StyleMaskProvider* const provider_ptr = provider ? &*provider : nullptr;
    const long long area = static_cast<long long>(clip.width) * clip.height;
    const bool patch_strips =
        provider && parallel && rect_area_fits_patch_strips(area) && patch_strips_allowed(document, clip, windows);

    RenderProfile profile;
    RenderProfile* const profile_ptr = profiling ? &profile : nullptr;
    // Each call must follow a new working image; a second pass over the same pixels would
    // composite every layer twice.
    auto whole_pass = [&] {
        composite_document_into(image, needs_alpha, document, clip, overrides, provider_ptr, profile_ptr);
    };

    if (rect_render_uses_strips(area, parallel, patch_strips)) {
        image = render_strips_stitched(clip, rect_render_strips(clip, workers),
                                       [&document, overrides, provider_ptr, needs_alpha](Rect strip) {
                                           QImage piece = new_working_image(strip.width, strip.height, needs_alpha);
                                           composite_document_into(piece, needs_alpha, document, strip, overrides,
                                                                   provider_ptr, nullptr);
                                           return piece;
                                       });
        if (patch_strips) {
            // Read after stitching, when all strips have finished. If the flag is set, the
            // stitched image is dropped and the clip composited again in one pass with the same
            // provider.
            const bool fell_back = provider->strip_fallback.load();
            count_patch_strip_render(fell_back);
            if (fell_back) {
                image = new_working_image(clip.width, clip.height, needs_alpha);
                whole_pass();
            }
        }
    } else {
        image = new_working_image(clip.width, clip.height, needs_alpha);
        whole_pass();
    }

    if (flatten_afterwards) {
        image = flatten_rgba8888_over_white(image);
    }
    // Must come after stitching and flattening, which copy pixels into new images but not the
    // resolution.
    set_document_dots_per_meter(image, document);

    if (timing) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        const double elapsed_ms = static_cast<double>(ns) / 1e6;
        if (trace) {
            write_render_trace(std::cerr, clip, preserve_alpha, stats, elapsed_ms);
        }
        if (profiling) {
            print_render_profile(clip, preserve_alpha, profile, elapsed_ms);
        }
    }
    return image;
}

}  // namespace velmor::ui
