// The display pyramids of the canvas: halved copies of the render cache and
// of the move base image, built at paint time as far as the zoom needs, and
// kept current when rectangles of the cache are patched. GUI thread only,
// apart from the free helpers.

#include <QPixmap>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "core/process/environment.h"
#include "core/process/worker_threads.h"
#include "ui/canvas/canvas_display_mips_p.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/canvas_zoom_trace_p.h"
#include "ui/canvas/display_mip.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

// Halves images step by step into a vector whose entry i holds i + 1 halvings of the source; the
// source itself counts as level 0 and is not stored. The zoom accessors pick a level, grow the
// vector only that far and return a reference to the source or a stored level. The render cache's
// levels are matched to their image by size alone, so a rewrite of its pixels must be followed by
// a patch or an invalidation. The keyed pyramids compare QImage cache keys instead and start over
// by themselves when their source changes.
[[nodiscard]] bool is_single_pixel(const QImage& image) noexcept { return image.width() == 1 && image.height() == 1; }

// Appends halvings of the last level (or `source`) until `levels` holds
// `wanted` or a 1 × 1 level is reached; `threads` 0 halves on this thread.
void grow_levels(const QImage& source, std::vector<QImage>& levels, int wanted, int threads) {
    while (static_cast<int>(levels.size()) < wanted) {
        // This may refer into the vector, so it must not be used after the push_back below, which
        // can reallocate.
        const QImage& last = levels.empty() ? source : levels.back();
        if (last.isNull() || is_single_pixel(last)) {
            return;
        }
        QImage next = threads > 0 ? halved_display_mip(last, threads) : halved_display_mip(last);
        // A failed halving keeps the levels built so far; level_or_source then settles for the
        // coarsest of them.
        if (next.isNull()) {
            return;
        }
        levels.push_back(std::move(next));
    }
}

[[nodiscard]] const QImage& level_or_source(const QImage& source, const std::vector<QImage>& levels, int wanted) {
    // With two levels stored, wanted 3 is clamped to index 2 and gives levels[1], while wanted 0
    // gives the source. A negative value would turn huge in the cast, so callers return before
    // this for levels of zero or less.
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(wanted), levels.size());
    return index == 0 ? source : levels[index - 1];
}

}  // namespace

QImage downscaled_to_mip_level(QImage image, int level) {
    for (int i = 0; i < level && !image.isNull() && !is_single_pixel(image); ++i) {
        image = halved_display_mip(image);
    }
    return image;
}

void extend_display_mips(const QImage& image, std::vector<QImage>& levels, int wanted) {
    // At least 1, because grow_levels takes 0 as the request to halve on the calling thread
    // without bands.
    grow_levels(image, levels, wanted, std::max(1, max_blocking_fanout_workers(hardware_worker_threads())));
}

void patch_display_mip_levels(const QImage& image, std::vector<QImage>& levels, const QRect& rect) {
    QRect r = rect.intersected(image.rect());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        r = halved_display_mip_rect(r);
        if (!r.isValid()) {
            return;
        }
        // Fine to coarse is the required order: each level is recomputed from the one before it,
        // which must already hold the new pixels.
        refresh_halved_display_mip(i == 0 ? image : levels[i - 1], levels[i], r);
    }
}

bool display_mip_patching_from_setting(const char* value) noexcept {
    if (value == nullptr) {
        return true;
    }
    std::int64_t number = 0;
    const char* last = value + std::strlen(value);
    // The whole text must parse: "1" and "-3" keep patching on, while "0", "1x", " 1" and a number
    // too large for 64 bits turn it off.
    const auto [end, error] = std::from_chars(value, last, number);
    return error == std::errc() && end == last && number != 0;
}

void CanvasWidget::invalidate_display_mip_cache() {
    display_mip_levels_.clear();
    // No image has a negative size, so the stored size cannot match until a pyramid is started
    // again.
    display_mips_source_size_ = QSize(-1, -1);
    tiling_tile_pixmap_ = QPixmap();
    tiling_tile_key_ = ~std::uint64_t{0};
}

const QImage& CanvasWidget::display_image_for_zoom() {
    const ZoomTraceScope trace("display_mips", zoom_);
    if (display_image_.isNull() || zoom_ >= 1.0) {
        return display_image_;
    }
    // Only the size is compared here, so new pixels in an image of the same size go unnoticed
    // unless the writer patches or invalidates.
    if (display_mip_levels_.empty() || display_mips_source_size_ != display_image_.size()) {
        display_mip_levels_.clear();
        display_mips_source_size_ = display_image_.size();
    }
    const int wanted = display_mip_level_for_zoom(view_zoom());
    if (wanted <= 0) {
        return display_image_;
    }
    // Counts pyramids started from nothing; deepening one from level 1 to level 2 on a later zoom
    // out is not counted.
    if (display_mip_levels_.empty()) {
        ++render_diagnostics_.display_mip_builds;
    }
    grow_levels(display_image_, display_mip_levels_, wanted, 0);
    return level_or_source(display_image_, display_mip_levels_, wanted);
}

const QImage& CanvasWidget::keyed_display_image_for_zoom(const QImage& source, std::vector<QImage>& levels,
                                                         qint64& key, int threads) {
    if (source.isNull() || zoom_ >= 1.0) {
        return source;
    }
    // Replacing the source or writing to its pixels gives it another cache key, which discards the
    // old levels without an explicit invalidation.
    if (levels.empty() || key != source.cacheKey()) {
        levels.clear();
        key = source.cacheKey();
    }
    const int wanted = display_mip_level_for_zoom(view_zoom());
    if (wanted <= 0) {
        return source;
    }
    grow_levels(source, levels, wanted, threads);
    return level_or_source(source, levels, wanted);
}

const QImage& CanvasWidget::curves_clipping_display_image_for_zoom() {
    return keyed_display_image_for_zoom(curves_clipping_image_, curves_clipping_mips_, curves_clipping_mips_key_,
                                        std::max(1, max_blocking_fanout_workers(hardware_worker_threads())));
}

const QImage& CanvasWidget::move_base_display_image_for_zoom() {
    // A base rendered from a reduced document is already small.
    if (move_base_level_ > 0) {
        return move_base_cache_;
    }
    return keyed_display_image_for_zoom(move_base_cache_, move_base_mips_, move_base_mips_key_, 0);
}

const QImage& CanvasWidget::display_source_for_zoom(const QImage& image) {
    if (zoom_ >= 1.0) {
        return image;
    }
    // The match is by address, not by content: a copy of one of these members falls through to the
    // end and comes back at full size.
    if (&image == &display_image_) {
        return display_image_for_zoom();
    }
    if (&image == &curves_clipping_image_) {
        return curves_clipping_display_image_for_zoom();
    }
    if (&image == &move_base_cache_) {
        return move_base_display_image_for_zoom();
    }
    if (&image == &transform_base_image_) {
        return transform_base_display_image_for_zoom();
    }
    return image;
}

QImage CanvasWidget::render_document_image() const {
    return has_document() ? render_whole_document(*document_, {}) : QImage();
}

void CanvasWidget::patch_display_mip_cache(const std::vector<RenderedDocumentPatch>& patches) {
    // Read once, on the first call; changing the variable later in the same process has no effect.
    static const bool patching = [] {
        const std::optional<std::string> value = environment_variable("VELMOR_DISPLAY_MIP_PATCH");
        return display_mip_patching_from_setting(value ? value->c_str() : nullptr);
    }();
    // The display image must already hold the patched pixels. With no levels, or levels of another
    // size, there is nothing to patch, so all is dropped and the next paint that needs levels
    // builds them.
    if (patching && !display_mip_levels_.empty() && display_image_.size() == display_mips_source_size_) {
        tiling_tile_pixmap_ = QPixmap();
        tiling_tile_key_ = ~std::uint64_t{0};
        for (const RenderedDocumentPatch& patch : patches) {
            patch_display_mip_levels(display_image_, display_mip_levels_, patch.rect);
        }
        return;
    }
    invalidate_display_mip_cache();
}

int CanvasWidget::display_mip_levels_for_testing() const { return static_cast<int>(display_mip_levels_.size()); }

bool CanvasWidget::display_mips_match_rebuild_for_testing() const {
    // Each level is checked against a halving of the stored level before it, so equality all the
    // way down means the chain equals a full rebuild. An empty pyramid matches.
    const QImage* previous = &display_image_;
    for (const QImage& level : display_mip_levels_) {
        if (halved_display_mip(*previous) != level) {
            return false;
        }
        previous = &level;
    }
    return true;
}

}  // namespace velmor::ui
