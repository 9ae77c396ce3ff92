#pragma once

// A sharp picture of a magnified view: the document's vector shapes, vector
// masks, pattern paints and layer effects drawn again at the view's own
// resolution, its pixel layers and raster masks resampled from document
// pixels, composited as the document is. The scene is an immutable snapshot
// of the layer tree made on the GUI thread; a render copies its nodes, moves
// them into view space and composites the view in 256 × 256 tiles, each in a
// small document whose coordinates are device pixels. Renders may run on any
// thread, several at once over one scene, and never throw: failures come
// back as a fallback reason with its text.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

// Why a view shows the pixel view instead; thrown inside a render, stored in
// scenes and results. Values 2 to 5 are never produced.
enum class VectorPreviewFallback : int {
    None = 0,
    UnsupportedDocument = 1,  // palette editing, or not 8-bit RGB
    CoordinateRange = 6,      // a view coordinate not finite or beyond ±1,000,000
    MemoryLimit = 7,          // the 128 MiB budget or an allocation
    RenderFailed = 8,
};

// The view a preview is rendered for: document point (x, y) lands on device
// pixel (x · scale + offset.x, y · scale + offset.y).
struct VectorPreviewView {
    QSize size;          // device pixels
    double scale = 1.0;  // device pixels per document pixel
    QPointF offset;      // device position of the document origin
    bool smooth = false;  // pixel content shown with smooth interpolation

    // Sizes and scales exactly; offsets each coordinate within 1e-12 when
    // either is 0, else relatively within 1e-12.
    friend bool operator==(const VectorPreviewView& a, const VectorPreviewView& b) {
        const auto near = [](double p, double q) {
            return (p == 0.0 || q == 0.0) ? qFuzzyIsNull(p - q) : qFuzzyCompare(p, q);
        };
        return a.size == b.size && a.scale == b.scale && near(a.offset.x(), b.offset.x()) &&
               near(a.offset.y(), b.offset.y()) && a.smooth == b.smooth;
    }
};

// One pattern tile to bring into view space and register under `view_id`.
struct VectorPreviewPattern {
    std::string view_id;  // "velmor-view-pattern:<layer id>:<role>"
    std::string source_id;
    float scale = 1.0f;
    float angle_degrees = 0.0f;
    bool linked = false;
    float phase_x = 0.0f;
    float phase_y = 0.0f;
    bool from_vector_paint = false;  // a fill or stroke paint, not a pattern overlay
};

// One layer of the scene. Values: copying copies everything deeply, pixel
// storage shared.
struct VectorPreviewNode {
    Layer layer;  // a reduced copy: no name, children, smart filters or vector content
    Rect bounds{};  // document pixels
    std::optional<VectorShapeContent> shape;  // when drawn as vectors
    bool expanded_compound = false;  // compound parts expanded into `children`
    bool use_layer_pixels = false;
    std::optional<QRectF> extent;  // document pixels in a scene, view pixels once moved
    Rect fill_paint_bounds{};
    Rect stroke_paint_bounds{};
    std::vector<VectorPreviewPattern> patterns;
    QPointF effects_reference_point;
    std::vector<VectorPreviewNode> children;

    VectorPreviewNode() : layer(0, std::string(), LayerKind::pixel) {}
};

struct VectorPreviewScene {
    std::vector<VectorPreviewNode> nodes;  // one per top-level layer, index 0 at the bottom
    PatternStore patterns;                 // empty when `fallback` is set
    QSize document_size;
    bool has_vector_content = false;
    VectorPreviewFallback fallback = VectorPreviewFallback::None;
};

struct VectorPreviewResult {
    QImage image;  // RGBA8888 of the view's size; null after a fallback or a cancellation
    VectorPreviewFallback fallback = VectorPreviewFallback::None;
    std::uint64_t peak_bytes = 0;
    double elapsed_ms = 0.0;
};

// The fixed budget of one render, the caller's retained image included.
inline constexpr std::uint64_t kVectorPreviewMemoryBudget = 134217728;

// Exceptions of copying (out of memory) reach the caller.
[[nodiscard]] VectorPreviewScene build_vector_preview_scene(const Document& document);
// Never throws. A set cancel flag ends the render with a null image and
// fallback None; `retained_bytes` are the bytes the caller keeps alive.
[[nodiscard]] VectorPreviewResult render_vector_preview(const VectorPreviewScene& scene,
                                                        const VectorPreviewView& view,
                                                        std::uint64_t retained_bytes,
                                                        const std::atomic<bool>* cancel);
// The translated text of a fallback; a null string for None and values
// outside 1 to 8.
[[nodiscard]] QString vector_preview_fallback_text(VectorPreviewFallback fallback);

}  // namespace velmor::ui
