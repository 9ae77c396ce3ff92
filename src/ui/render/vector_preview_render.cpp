// The vector preview render: checks the view and the budget, moves a
// private copy of the scene's nodes into view space and composites the view
// in 256 × 256 tiles, each in a temporary document of the view's size.

#include "ui/render/vector_preview_render.h"

#include <QRect>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "core/model/document.h"
#include "ui/render/document_image.h"
#include "ui/render/vector_preview_render_p.h"

namespace velmor::ui {

namespace {

using vector_preview::RasterBudget;

// Tiles at the right and bottom edges are cut to what is left: a view 600 pixels wide gives
// columns of 256, 256 and 88. The tile size also sets the working set, which is charged at 64
// bytes a pixel, so a full tile without margin reserves 4,194,304 bytes.
constexpr int kTile = 256;
constexpr std::uint64_t kLimit = kVectorPreviewMemoryBudget;

// A type of its own, so that a cancelled render can be told apart from a failed one; the catch-all
// in render_vector_preview would otherwise report it as RenderFailed.
class Cancelled final : public std::exception {};

// Publishes a render's appearances on this thread and restores the previous
// pointer on every way out.
class ViewContextScope {
public:
    // The old pointer is saved in the initialiser list, before the body overwrites it. The context
    // is only pointed to, so it must outlive the scope.
    explicit ViewContextScope(const render_detail::RasterViewContext* context) noexcept
        : previous_(render_detail::raster_view_context) {
        render_detail::raster_view_context = context;
    }
    ~ViewContextScope() { render_detail::raster_view_context = previous_; }
    ViewContextScope(const ViewContextScope&) = delete;
    ViewContextScope& operator=(const ViewContextScope&) = delete;

private:
    const render_detail::RasterViewContext* previous_;
};

[[nodiscard]] bool cancelled(const std::atomic<bool>* cancel) noexcept {
    return cancel != nullptr && cancel->load();
}

[[nodiscard]] bool within_range(double value) noexcept {
    return std::isfinite(value) && std::abs(value) <= vector_preview::kCoordinateLimit;
}

// Returns the finished view or throws: a fallback value, Cancelled, or whatever an allocation
// raises, all of which render_vector_preview turns into a result. The caller must already have
// counted the image's bytes in `budget.used`, because nothing here charges them.
QImage render_tiles(const VectorPreviewScene& scene, const VectorPreviewView& view, RasterBudget& budget,
                    const std::atomic<bool>* cancel) {
    const int width = view.size.width();
    const int height = view.size.height();
    std::vector<VectorPreviewNode> nodes = scene.nodes;
    render_detail::RasterViewContext context;
    context.max_load_factor(1.0f);
    const Rect document_rect{0, 0, scene.document_size.width(), scene.document_size.height()};
    // The margin says how far outside a tile content must still be drawn for the tile itself to
    // come out right.
    const int margin =
        vector_preview::transform_nodes(nodes, view, document_rect, context, budget, scene.patterns, 0);

    // All four edges are tested because zoom multiplies the document's size: 20,000 pixels at
    // scale 64 end at 1,280,000, past the limit, even with an offset of 0. The test comes before
    // the rounding below, so the edges surely fit an int.
    const double left = view.offset.x();
    const double top = view.offset.y();
    const double right = view.offset.x() + view.scale * scene.document_size.width();
    const double bottom = view.offset.y() + view.scale * scene.document_size.height();
    if (!within_range(left) || !within_range(top) || !within_range(right) || !within_range(bottom)) {
        throw VectorPreviewFallback::CoordinateRange;
    }
    // Rounds outwards, so partly covered edge pixels belong to the canvas: left 10.4 and right
    // 99.2 give x = 10 and a width of 90.
    const QRect aligned = QRectF(left, top, right - left, bottom - top).toAlignedRect();
    const Rect canvas_rect{aligned.x(), aligned.y(), aligned.width(), aligned.height()};

    // Declared after `context`, so it is destroyed first and the thread's pointer never outlives
    // what it points to.
    const ViewContextScope scope(&context);
    QImage image(width, height, QImage::Format_RGBA8888);
    // QImage reports a failed allocation as a null image, not as an exception, so it is turned
    // into the memory fallback here.
    if (image.isNull()) {
        throw VectorPreviewFallback::MemoryLimit;
    }
    image.fill(Qt::transparent);
    for (int y = 0; y < height; y += kTile) {
        for (int x = 0; x < width; x += kTile) {
            if (cancelled(cancel)) {
                throw Cancelled();
            }
            const Rect tile{x, y, std::min(kTile, width - x), std::min(kTile, height - y)};
            // With a margin of 10 the tile at the origin works on -10 to 266 in both directions,
            // 276 × 276 pixels.
            const Rect working = outset_rect(tile, margin);
            // Assigned, not raised, so a larger reserve left by the previous tile does not carry
            // over. The casts make the product 64-bit before it can overflow an int.
            budget.reserve = static_cast<std::uint64_t>(working.width) * static_cast<std::uint64_t>(working.height) *
                             64u;
            // `used` is tested first because the unsigned subtraction would wrap around if it were
            // above the limit.
            if (budget.used > kLimit || budget.reserve > kLimit - budget.used) {
                throw VectorPreviewFallback::MemoryLimit;
            }
            budget.peak = std::max(budget.peak, budget.used + budget.reserve);
            // What the tile adds to `used` is taken back below, after the block has destroyed the
            // tile's document. Without this the charges would pile up from tile to tile; those
            // made by transform_nodes stay, as the nodes live on.
            const std::uint64_t used = budget.used;
            {
                Document tile_document(width, height, PixelFormat::rgba8());
                // The tile gets its own store because raster_nodes receives it as writable, while
                // the scene's store must stay unchanged for other renders.
                tile_document.metadata().pattern_store = scene.patterns;
                vector_preview::raster_nodes(nodes, tile_document.layers(), working, view, scene.document_size,
                                             canvas_rect, tile_document.metadata().pattern_store, budget, 0, cancel);
                // A flag raised during rasterisation ends the render here, before an incomplete
                // tile could be flattened and copied.
                if (cancelled(cancel)) {
                    throw Cancelled();
                }
                // Only the tile itself is flattened; the margin was there for its influence and is
                // dropped.
                const QImage part =
                    qimage_from_document_rect(tile_document, QRect(tile.x, tile.y, tile.width, tile.height), true);
                if (part.isNull()) {
                    throw VectorPreviewFallback::MemoryLimit;
                }
                const QImage rgba = part.format() == QImage::Format_RGBA8888
                                        ? part
                                        : part.convertToFormat(QImage::Format_RGBA8888);
                // Copied row by row because the image's rows are longer than the tile's. At four
                // bytes a pixel, a tile at x = 256 starts at byte 1024 of each row.
                for (int row = 0; row < tile.height; ++row) {
                    std::memcpy(image.scanLine(y + row) + static_cast<std::size_t>(x) * 4, rgba.constScanLine(row),
                                static_cast<std::size_t>(tile.width) * 4);
                }
            }
            budget.used = used;
        }
    }
    return image;
}

}  // namespace

VectorPreviewResult render_vector_preview(const VectorPreviewScene& scene, const VectorPreviewView& view,
                                          std::uint64_t retained_bytes, const std::atomic<bool>* cancel) {
    const auto start = std::chrono::steady_clock::now();
    VectorPreviewResult result;
    RasterBudget budget;
    budget.used = retained_bytes;
    budget.peak = retained_bytes;
    // Each outcome except a cancellation leaves through here, so early refusals also report their
    // time and peak.
    const auto finish = [&](VectorPreviewFallback fallback) {
        result.fallback = fallback;
        result.peak_bytes = budget.peak;
        result.elapsed_ms =
            static_cast<double>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                    .count()) /
            1e6;
        return result;
    };
    if (scene.fallback != VectorPreviewFallback::None) {
        return finish(scene.fallback);
    }
    const int width = view.size.width();
    const int height = view.size.height();
    // The scale must be positive because the resamplers divide by it.
    if (width <= 0 || height <= 0 || !std::isfinite(view.scale) || !(view.scale > 0.0) ||
        !std::isfinite(view.offset.x()) || !std::isfinite(view.offset.y())) {
        return finish(VectorPreviewFallback::CoordinateRange);
    }
    // A view of 1920 × 1080 needs 8,294,400 bytes. The size is checked before anything is
    // allocated, and a refusal reports only the retained bytes as peak.
    const std::uint64_t image_bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
    if (retained_bytes > kLimit || image_bytes > kLimit - retained_bytes) {
        return finish(VectorPreviewFallback::MemoryLimit);
    }
    budget.used = retained_bytes + image_bytes;
    budget.peak = budget.used;
    try {
        result.image = render_tiles(scene, view, budget, cancel);
        return finish(VectorPreviewFallback::None);
    } catch (const Cancelled&) {
        // A fresh result also drops the peak and the elapsed time, so a cancelled render reports 0
        // for both.
        return VectorPreviewResult{};
    } catch (const VectorPreviewFallback fallback) {
        result.image = QImage();
        return finish(fallback);
    } catch (const std::bad_alloc&) {
        result.image = QImage();
        return finish(VectorPreviewFallback::MemoryLimit);
    } catch (...) {
        result.image = QImage();
        return finish(VectorPreviewFallback::RenderFailed);
    }
}

}  // namespace velmor::ui
