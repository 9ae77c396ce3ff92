#pragma once

// A sharp picture of a magnified view: the document's vector shapes and
// vector masks drawn again at the view's own resolution, its pixel layers and
// raster masks enlarged as the pixel view shows them, composited as the
// document is. The scene is an immutable copy of the document made on the
// GUI thread; the render runs on any thread and only reads it.

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmor {
class Document;
}

namespace velmor::ui {

// Why a view shows the pixel view instead; 0 when the scene renders.
enum class VectorPreviewFallback : int {
    None = 0,
    Unsupported = 1,        // palette editing, or not 8-bit RGB
    EmptyView = 2,          // no pixels, or a scale or offset that is not finite
    UnsupportedContent = 3,  // effects, smart filters or artboards drawn at document size
    CoordinateRange = 6,
    MemoryLimit = 7,
    RenderFailed = 8,
};

// The view a preview is rendered for, in device pixels.
struct VectorPreviewView {
    QSize pixel_size;
    double scale = 1.0;  // document pixel to device pixel
    QPointF offset;      // device position of the document origin
    bool smooth = false;

    // Sizes and scales exactly; offsets each coordinate within 1e-12 when
    // either is 0, else relatively within 1e-12.
    friend bool operator==(const VectorPreviewView& a, const VectorPreviewView& b) {
        const auto near = [](double p, double q) {
            return (p == 0.0 || q == 0.0) ? qFuzzyIsNull(p - q) : qFuzzyCompare(p, q);
        };
        return a.pixel_size == b.pixel_size && a.scale == b.scale && near(a.offset.x(), b.offset.x()) &&
               near(a.offset.y(), b.offset.y()) && a.smooth == b.smooth;
    }
};

struct VectorPreviewScene {
    std::shared_ptr<const Document> document;
    QSize document_size;
    bool has_vector_artwork = false;
    VectorPreviewFallback fallback = VectorPreviewFallback::None;
};

struct VectorPreviewResult {
    QImage image;  // premultiplied ARGB in device pixels of the view; null on a fallback
    VectorPreviewFallback fallback = VectorPreviewFallback::None;
    std::int64_t bytes_used = 0;
    double milliseconds = 0.0;
};

// Budget of one render, the image the caller already holds included.
inline constexpr std::int64_t kVectorPreviewMemoryBudget = 128LL << 20;

[[nodiscard]] std::shared_ptr<const VectorPreviewScene> build_vector_preview_scene(const Document& document);
// Never throws: failures come back as fallback reasons. A set cancel flag
// ends the render early with a null image.
[[nodiscard]] VectorPreviewResult render_vector_preview(const VectorPreviewScene& scene, const VectorPreviewView& view,
                                                        std::int64_t held_bytes, const std::atomic<bool>* cancel);
// The text a fallback reason shows; empty for none.
[[nodiscard]] QString vector_preview_fallback_text(VectorPreviewFallback fallback);

}  // namespace velmor::ui
