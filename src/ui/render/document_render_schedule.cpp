/*
 * Splits the drawing of document areas into horizontal bands and decides which of them render at
 * once. Regions are clipped to the document, cut and rendered through render_document_rect, either
 * one by one on the calling thread or on a short-lived pool whose workers claim bands by index.
 * Each image stays at the index of its band until the end, when the images become patches or are
 * joined into one. Threads are used at one level only: a band on the pool is not cut further,
 * while one on the calling thread may still cut itself into strips.
 */
#include "ui/render/document_render_schedule.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <new>

#include "core/model/document.h"
#include "core/process/environment.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "ui/render/document_rect_renderer.h"
#include "ui/render/render_profile.h"

namespace velmor::ui {

namespace {

constexpr long long kBandMinimumArea = 400000;
constexpr long long kParallelMinimumArea = 1000000;
// This range must equal that of rect_area_fits_patch_strips: bands inside it are kept off the pool
// because render_document_rect is expected to cut them into patch strips.
constexpr long long kPatchStripMinimumArea = 500000;
constexpr long long kStripMinimumArea = 4000000;
constexpr int kMaximumBands = 16;

[[nodiscard]] long long area_of(const QRect& r) noexcept {
    // Widened before multiplying, since the product of two ints can overflow.
    return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height();
}

// What a fan-out site may use: its wish through the worker budget, narrowed
// by the calling thread's budget so that pool and band threads never fan out.
[[nodiscard]] int fanout_workers(int requested) noexcept {
    int workers = max_blocking_fanout_workers(requested);
    const int budget = current_blocking_fanout_budget();
    // The result can be 0 on a thread without budget, so callers raise it to 1 or test for at
    // least 2 before they start threads.
    if (budget >= 0) {
        workers = std::min(workers, budget);
    }
    return workers;
}

[[nodiscard]] int hardware_thread_limit() noexcept {
    return std::max(1, fanout_workers(hardware_worker_threads()));
}

[[nodiscard]] bool render_switches_allow_threads() {
    // Each render writes its own trace or profile report, so with either switched on the bands run
    // one after another.
    return !environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED") && !render_trace_enabled() &&
           !render_profile_enabled();
}

[[nodiscard]] QRect document_rect_of(const Document& document) {
    return QRect(0, 0, std::max(document.width(), 0), std::max(document.height(), 0));
}

// Restores the pool flag of the thread on every way out.
struct PoolWorkerScope {
    // Members are initialised before the constructor body runs, so this saves the old value and
    // not the raised one. Restoring it matters if a worker runs deferred, on the thread that waits
    // for it.
    bool previous = t_rect_pool_worker;
    PoolWorkerScope() noexcept { t_rect_pool_worker = true; }
    ~PoolWorkerScope() { t_rect_pool_worker = previous; }
    PoolWorkerScope(const PoolWorkerScope&) = delete;
    PoolWorkerScope& operator=(const PoolWorkerScope&) = delete;
};

// Expects one image for each band at the same index and moves the images out, so they are spent
// afterwards. A null image, meaning nothing was drawn, leaves no patch.
std::vector<RenderedDocumentPatch> patches_from(const std::vector<QRect>& bands, std::vector<QImage>& images) {
    std::vector<RenderedDocumentPatch> patches;
    patches.reserve(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (!images[i].isNull()) {
            patches.push_back({bands[i], std::move(images[i])});
        }
    }
    return patches;
}

// The caller must have sized images to the number of bands. Rendering here keeps the calling
// thread's own fan-out budget, so a large band can still be cut into strips.
void render_serially(const Document& document, const std::vector<QRect>& bands, std::vector<QImage>& images,
                     bool preserve_alpha, const render_detail::LayerBoundsOverrides* overrides,
                     const StrokePatchWindows& windows) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
        images[i] = render_document_rect(document, bands[i], preserve_alpha, overrides, windows);
    }
}

}  // namespace

std::vector<QRect> cut_into_bands(const QRect& rect, int bands) {
    std::vector<QRect> out;
    if (rect.isEmpty()) {
        return out;
    }
    const int n = std::max(bands, 1);
    // Rounded up: 1000 rows in 3 bands give 334, 334 and 332. Fewer bands than asked can come out,
    // as 5 rows in 4 bands give 2, 2 and 1, so callers must count the result.
    const int rows = (rect.height() + n - 1) / n;
    for (int offset = 0; offset < rect.height(); offset += rows) {
        out.emplace_back(rect.x(), rect.y() + offset, rect.width(), std::min(rows, rect.height() - offset));
    }
    return out;
}

// A rectangle of 1000 x 600 has 600 / 96 = 6 possible bands, and a fanout of 4 cuts that to 4. One
// of 1000 x 300 lies below the minimum area and stays whole.
int region_render_band_count(int width, int height, int fanout) noexcept {
    if (static_cast<long long>(width) * height < kBandMinimumArea) {
        return 1;
    }
    return std::min(kMaximumBands, std::max(1, std::min(height / 96, fanout)));
}

// Goes by height alone, with no minimum area: 200 rows and a fanout of 8 give 200 / 64 = 3 bands.
int banded_region_band_count(int height, int fanout) noexcept {
    return std::min(kMaximumBands, std::max(1, std::min(height / 64, fanout)));
}

int banded_rect_thread_count(int height, int hardware_threads) noexcept {
    if (height < 32) {
        return 1;
    }
    return std::min({kMaximumBands, hardware_threads, height / 32});
}

// Bands follow the order of the region's rectangles. Those outside the document leave none, so the
// schedule can be empty, and it is then not parallel.
RegionRenderSchedule schedule_document_region(const QRegion& region, const QRect& document_rect, bool concurrent,
                                              int band_fanout, int thread_limit) {
    RegionRenderSchedule schedule;
    for (const QRect& r : region) {
        const QRect clipped = r.intersected(document_rect);
        if (clipped.isEmpty()) {
            continue;
        }
        const int n = region_render_band_count(clipped.width(), clipped.height(), band_fanout);
        // One rectangle cut in two or more is enough to lift the minimum total area below.
        schedule.split = schedule.split || n >= 2;
        schedule.total_area += area_of(clipped);
        const std::vector<QRect> bands = cut_into_bands(clipped, n);
        schedule.bands.insert(schedule.bands.end(), bands.begin(), bands.end());
    }
    const int band_count = static_cast<int>(std::min<std::size_t>(schedule.bands.size(), 1 << 30));
    schedule.threads = max_blocking_fanout_workers(band_count == 0 ? 1 : std::min(thread_limit, band_count));
    // Two uncut rectangles of 800 x 800 total 1,280,000 pixels and qualify by area. A single one
    // of 1000 x 600 falls short of the area but qualifies once it has been cut into bands. Both
    // still need concurrent and two threads.
    schedule.parallel = (schedule.total_area >= kParallelMinimumArea || schedule.split) && band_count >= 2 &&
                        concurrent && schedule.threads >= 2;
    return schedule;
}

std::vector<QImage> render_document_rects_parallel(const Document& document, const std::vector<QRect>& rects,
                                                   bool preserve_alpha,
                                                   const render_detail::LayerBoundsOverrides* overrides,
                                                   int requested_threads, const StrokePatchWindows& windows) {
    std::vector<QImage> images(rects.size());
    if (rects.empty()) {
        return images;
    }
    const std::size_t threads = std::min(rects.size(), static_cast<std::size_t>(std::max(1, requested_threads)));
    // Workers use these and images by reference. All are declared before the pool, so they outlive
    // it even when starting a thread throws.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        // Without budget rect_render_workers returns 0, so every rectangle of the pool is rendered
        // whole on its own worker.
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        const PoolWorkerScope pool_worker;
        try {
            // fetch_add hands each index to one worker, so no two write the same slot, and the
            // vector, which is not resized meanwhile, needs no lock. After a failure the others
            // finish the rectangle they are on and then stop.
            for (std::size_t i = next.fetch_add(1); i < rects.size() && !failed.load(); i = next.fetch_add(1)) {
                images[i] = render_document_rect(document, rects[i], preserve_alpha, overrides, windows);
            }
        } catch (...) {
            failed.store(true);
            throw;
        }
    };
    // Futures of std::async wait for their thread when destroyed, so every
    // pool thread has finished before an exception leaves.
    std::vector<std::future<void>> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        pool.push_back(async_or_deferred(worker));
    }
    // Every future is waited for before anything is thrown. The exception kept is the first in
    // pool order, which need not be the first in time.
    std::exception_ptr first_failure;
    for (std::future<void>& thread : pool) {
        try {
            thread.get();
        } catch (...) {
            if (!first_failure) {
                first_failure = std::current_exception();
            }
        }
    }
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
    return images;
}

std::vector<RenderedDocumentPatch> render_document_region(const Document& document, const QRegion& region,
                                                          bool preserve_alpha,
                                                          const render_detail::LayerBoundsOverrides* overrides,
                                                          const StrokePatchWindows& windows) {
    if (region.isEmpty()) {
        return {};
    }
    const bool concurrent = render_switches_allow_threads();
    int fanout = 1;
    if (concurrent && !windows.layer_ids.empty()) {
        // Rectangles are cut here only when layer windows are given, and then into at most a
        // quarter of the usable workers: 16 allow 4 bands. With a fanout of 1 they stay whole.
        fanout = std::max(1, fanout_workers(hardware_worker_threads()) / 4);
    }
    const QRect document_rect = document_rect_of(document);
    const RegionRenderSchedule schedule =
        schedule_document_region(region, document_rect, concurrent, fanout, hardware_thread_limit());
    const std::vector<QRect>& bands = schedule.bands;
    std::vector<QImage> images(bands.size());

    // A lone rectangle of 4,000,000 pixels, left uncut, ends up here as one band;
    // render_document_rect can then cut it into strips.
    if (!schedule.parallel) {
        render_serially(document, bands, images, preserve_alpha, overrides, windows);
        return patches_from(bands, images);
    }

    const auto mid_sized = [](const QRect& band) {
        const long long a = area_of(band);
        return a >= kPatchStripMinimumArea && a < kStripMinimumArea;
    };
    // Pool threads never cut patch strips, so mid-sized bands stay off the pool if they may use
    // them. One check over the bounding rectangle answers for all bands, and render_document_rect
    // repeats it for each clip.
    const bool mixed = !schedule.split && std::any_of(bands.begin(), bands.end(), mid_sized) &&
                       patch_strips_allowed(document, [&] {
                           const QRect bounding = region.boundingRect().intersected(document_rect);
                           return Rect{bounding.x(), bounding.y(), bounding.width(), bounding.height()};
                       }(), windows);
    if (!mixed) {
        images = render_document_rects_parallel(document, bands, preserve_alpha, overrides, schedule.threads, windows);
        return patches_from(bands, images);
    }

    // Mid-sized bands cut themselves into patch strips; the others share the pool.
    std::vector<std::size_t> queued;
    long long queued_area = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (mid_sized(bands[i])) {
            images[i] = render_document_rect(document, bands[i], preserve_alpha, overrides, windows);
        } else {
            queued.push_back(i);
            queued_area += area_of(bands[i]);
        }
    }
    // Three bands of 700 x 700 total 1,470,000 pixels and go to the pool. Two total 980,000 and
    // are rendered in turn.
    if (queued.size() >= 2 && queued_area >= kParallelMinimumArea) {
        std::vector<QRect> queue_rects;
        queue_rects.reserve(queued.size());
        for (const std::size_t i : queued) {
            queue_rects.push_back(bands[i]);
        }
        const int threads = std::min(schedule.threads, static_cast<int>(queued.size()));
        std::vector<QImage> queue_images =
            render_document_rects_parallel(document, queue_rects, preserve_alpha, overrides, threads, windows);
        // queue_images follows the order of queued, so queued[k] leads back to the band's own
        // index.
        for (std::size_t k = 0; k < queued.size(); ++k) {
            images[queued[k]] = std::move(queue_images[k]);
        }
    } else {
        for (const std::size_t i : queued) {
            images[i] = render_document_rect(document, bands[i], preserve_alpha, overrides, windows);
        }
    }
    return patches_from(bands, images);
}

// Takes neither overrides nor stroke windows, and starts a pool for any two bands whatever their
// area.
std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_banded(const Document& document,
                                                                             const QRegion& region,
                                                                             bool preserve_alpha) {
    const int fanout = fanout_workers(hardware_worker_threads());
    const QRect document_rect = document_rect_of(document);
    std::vector<QRect> bands;
    for (const QRect& r : region) {
        const QRect clipped = r.intersected(document_rect);
        if (clipped.isEmpty()) {
            continue;
        }
        const std::vector<QRect> cut = cut_into_bands(clipped, banded_region_band_count(clipped.height(), fanout));
        bands.insert(bands.end(), cut.begin(), cut.end());
    }
    std::vector<QImage> images;
    if (bands.size() > 1 && fanout >= 2 && !environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
        const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(fanout), bands.size()));
        images = render_document_rects_parallel(document, bands, preserve_alpha, nullptr, threads,
                                                kNoStrokePatchWindows);
    }
    // none_of is true for an empty vector, so this covers both the case where no pool ran and the
    // one where it drew nothing.
    const bool none = std::none_of(images.begin(), images.end(), [](const QImage& i) { return !i.isNull(); });
    if (none) {
        // render_serially writes by index, and images may still be empty here.
        images.assign(bands.size(), QImage());
        render_serially(document, bands, images, preserve_alpha, nullptr, kNoStrokePatchWindows);
    }
    return patches_from(bands, images);
}

QImage render_document_rect_banded(const Document& document, const QRect& rect, bool preserve_alpha,
                                   const render_detail::LayerBoundsOverrides& overrides) {
    // An empty list is passed on as null, the same as having no overrides.
    const render_detail::LayerBoundsOverrides* list = overrides.empty() ? nullptr : &overrides;
    const int height = rect.height();
    // Each thread gets one band: 100 rows on 8 hardware threads give 100 / 32 = 3 bands of 34, 34
    // and 32 rows. A smaller budget means fewer, taller bands.
    const int threads = height >= 32 ? fanout_workers(banded_rect_thread_count(height, hardware_worker_threads())) : 1;
    if (threads > 1 && render_switches_allow_threads()) {
        const std::vector<QRect> bands = cut_into_bands(rect, threads);
        const std::vector<QImage> images = render_document_rects_parallel(
            document, bands, preserve_alpha, list, threads, kNoStrokePatchWindows);
        const QImage::Format format = preserve_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
        const bool complete = std::all_of(images.begin(), images.end(), [&](const QImage& i) {
            return !i.isNull() && i.format() == format && i.width() == rect.width();
        });
        if (complete) {
            QImage image(rect.width(), rect.height(), format);
            if (image.isNull()) {
                throw std::bad_alloc();
            }
            // Leaves out the padding that QImage may add at the end of an RGB888 line.
            const std::size_t row_bytes = static_cast<std::size_t>(rect.width()) * (preserve_alpha ? 4 : 3);
            for (std::size_t k = 0; k < bands.size(); ++k) {
                // Bands are in document coordinates, while rows of the image count from the top of
                // rect.
                const int offset = bands[k].y() - rect.y();
                for (int i = 0; i < bands[k].height(); ++i) {
                    std::memcpy(image.scanLine(offset + i), images[k].constScanLine(i), row_bytes);
                }
            }
            // The joined image is new and holds only copied pixels, so the resolution of the band
            // images is lost without this.
            set_document_dots_per_meter(image, document);
            return image;
        }
    }
    // Reached for low rectangles, without threads, or when the band images do not fit together.
    // This call runs on the calling thread and may still cut strips of its own.
    return render_document_rect(document, rect, preserve_alpha, list, kNoStrokePatchWindows);
}

}  // namespace velmor::ui
