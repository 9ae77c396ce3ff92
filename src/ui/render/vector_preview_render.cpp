#include "ui/render/vector_preview_render.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/edit/vector_transform.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_format.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

constexpr double kCoordinateLimit = 1 << 29;
constexpr int kMinRowsPerBand = 32;

// The device columns (or rows) [first, last) whose centres fall on document
// pixels [start, start + length), and the document pixel of each.
struct AxisMap {
    int first = 0;
    std::vector<int> source;  // index into the buffer, one per device pixel
};

[[nodiscard]] AxisMap axis_map(int start, int length, double scale, double offset, int device_length) {
    AxisMap map;
    const double lo = std::ceil(start * scale + offset - 0.5);
    const double hi = std::ceil((static_cast<double>(start) + length) * scale + offset - 0.5);
    const int first = static_cast<int>(std::clamp(lo, 0.0, static_cast<double>(device_length)));
    const int last = static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(device_length)));
    map.first = first;
    map.source.reserve(static_cast<std::size_t>(std::max(0, last - first)));
    for (int d = first; d < last; ++d) {
        const int pixel = static_cast<int>(std::floor((d + 0.5 - offset) / scale)) - start;
        map.source.push_back(std::clamp(pixel, 0, length - 1));
    }
    return map;
}

// The buffer covering `bounds` enlarged as the pixel view shows it; the
// device rectangle it covers comes back in `device_bounds`.
[[nodiscard]] PixelBuffer enlarged(const PixelBuffer& pixels, Rect bounds, const VectorPreviewView& view,
                                   Rect& device_bounds) {
    device_bounds = {};
    if (pixels.empty() || bounds.empty()) {
        return {};
    }
    const AxisMap columns = axis_map(bounds.x, bounds.width, view.scale, view.offset.x(), view.pixel_size.width());
    const AxisMap rows = axis_map(bounds.y, bounds.height, view.scale, view.offset.y(), view.pixel_size.height());
    if (columns.source.empty() || rows.source.empty()) {
        return {};
    }
    const int width = static_cast<int>(columns.source.size());
    const int height = static_cast<int>(rows.source.size());
    PixelBuffer out(width, height, pixels.format());
    const std::size_t bpp = bytes_per_pixel(pixels.format());
    const std::size_t source_stride = pixels.stride_bytes();
    const std::size_t target_stride = out.stride_bytes();
    const std::uint8_t* source = pixels.const_bytes().data();
    std::uint8_t* target = out.mutable_bytes().data();
    parallel_for_row_bands(height, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* from = source + static_cast<std::size_t>(rows.source[static_cast<std::size_t>(y)]) *
                                                    source_stride;
            std::uint8_t* to = target + static_cast<std::size_t>(y) * target_stride;
            for (int x = 0; x < width; ++x) {
                std::memcpy(to + static_cast<std::size_t>(x) * bpp,
                            from + static_cast<std::size_t>(columns.source[static_cast<std::size_t>(x)]) * bpp, bpp);
            }
        }
    });
    device_bounds = Rect{columns.first, rows.first, width, height};
    return out;
}

[[nodiscard]] std::int64_t enlarged_bytes(Rect bounds, std::size_t bpp, const VectorPreviewView& view) {
    if (bounds.empty()) {
        return 0;
    }
    const double left = std::clamp(bounds.x * view.scale + view.offset.x(), 0.0, double(view.pixel_size.width()));
    const double right = std::clamp((double(bounds.x) + bounds.width) * view.scale + view.offset.x(), 0.0,
                                    double(view.pixel_size.width()));
    const double top = std::clamp(bounds.y * view.scale + view.offset.y(), 0.0, double(view.pixel_size.height()));
    const double bottom = std::clamp((double(bounds.y) + bounds.height) * view.scale + view.offset.y(), 0.0,
                                     double(view.pixel_size.height()));
    return static_cast<std::int64_t>((std::ceil(right) - std::floor(left) + 1) * (std::ceil(bottom) - std::floor(top) + 1)) *
           static_cast<std::int64_t>(bpp);
}

[[nodiscard]] bool layer_redrawn_at_view_size(const Layer& layer) {
    if (layer.artboard().has_value() || layer.smart_filter_stack() != nullptr ||
        (layer.layer_style().effects_visible && !layer.layer_style().empty())) {
        return false;
    }
    return std::all_of(layer.children().begin(), layer.children().end(),
                       [](const Layer& child) { return layer_redrawn_at_view_size(child); });
}

[[nodiscard]] bool holds_vector_artwork(const std::vector<Layer>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
        return layer.vector_shape() != nullptr || layer.vector_mask() != nullptr || holds_vector_artwork(layer.children());
    });
}

class Cancelled final : public std::exception {};

// Puts every layer of the list into view space; adds the bytes it made.
void place_layers(const Document& view_document, std::vector<Layer>& layers, const VectorPreviewView& view,
                  const std::atomic<bool>* cancel, std::int64_t& bytes) {
    const Rect canvas{0, 0, view.pixel_size.width(), view.pixel_size.height()};
    const std::array<double, 6> m{view.scale, 0.0, 0.0, view.scale, view.offset.x(), view.offset.y()};
    for (Layer& layer : layers) {
        if (cancel != nullptr && cancel->load()) {
            throw Cancelled();
        }
        if (std::optional<LayerMask>& mask = layer.mask(); mask.has_value() && !mask->pixels.empty()) {
            Rect device{};
            PixelBuffer pixels = enlarged(mask->pixels, mask->bounds, view, device);
            bytes += static_cast<std::int64_t>(pixels.byte_size());
            mask->pixels = std::move(pixels);
            mask->bounds = device;
            mask->feather *= view.scale;
        }
        const bool vector = layer.vector_shape() != nullptr;
        if (!vector && !std::as_const(layer).pixels().empty()) {
            Rect device{};
            PixelBuffer pixels = enlarged(std::as_const(layer).pixels(), layer.bounds(), view, device);
            bytes += static_cast<std::int64_t>(pixels.byte_size());
            layer.set_pixels(std::move(pixels));
            layer.set_bounds(device);
        }
        if (vector || layer.vector_mask() != nullptr) {
            transform_layer_vector_data(view_document, layer, m, canvas, view.scale);
            bytes += static_cast<std::int64_t>(std::as_const(layer).pixels().byte_size());
        }
        if (layer.kind() == LayerKind::group) {
            place_layers(view_document, layer.children(), view, cancel, bytes);
        }
    }
}

// What the layers will need in view space, counted before anything is made.
[[nodiscard]] std::int64_t expected_bytes(const std::vector<Layer>& layers, const VectorPreviewView& view) {
    const std::int64_t view_bytes =
        static_cast<std::int64_t>(view.pixel_size.width()) * view.pixel_size.height() * 4;
    std::int64_t bytes = 0;
    for (const Layer& layer : layers) {
        if (layer.mask().has_value() && !layer.mask()->pixels.empty()) {
            bytes += enlarged_bytes(layer.mask()->bounds, bytes_per_pixel(layer.mask()->pixels.format()), view);
        }
        if (layer.vector_shape() != nullptr) {
            bytes += view_bytes;
        } else if (!layer.pixels().empty()) {
            bytes += enlarged_bytes(layer.bounds(), bytes_per_pixel(layer.pixels().format()), view);
        }
        bytes += expected_bytes(layer.children(), view);
    }
    return bytes;
}

}  // namespace

std::shared_ptr<const VectorPreviewScene> build_vector_preview_scene(const Document& document) {
    auto scene = std::make_shared<VectorPreviewScene>();
    scene->document_size = QSize(document.width(), document.height());
    scene->has_vector_artwork = holds_vector_artwork(document.layers());
    const PixelFormat format = document.format();
    if (document.palette_editing().has_value() || format.color_model != ColorMode::rgb ||
        format.depth != BitDepth::u8) {
        scene->fallback = VectorPreviewFallback::Unsupported;
    } else if (!std::all_of(document.layers().begin(), document.layers().end(),
                            [](const Layer& layer) { return layer_redrawn_at_view_size(layer); })) {
        // Effects, smart filters and artboards are sized in document pixels:
        // enlarged as they are they would not match the pixel view.
        scene->fallback = VectorPreviewFallback::UnsupportedContent;
    }
    if (scene->fallback == VectorPreviewFallback::None && scene->has_vector_artwork) {
        scene->document = std::make_shared<const Document>(document);
    }
    return scene;
}

VectorPreviewResult render_vector_preview(const VectorPreviewScene& scene, const VectorPreviewView& view,
                                          std::int64_t held_bytes, const std::atomic<bool>* cancel) {
    QElapsedTimer clock;
    clock.start();
    VectorPreviewResult result;
    const auto finish = [&](VectorPreviewFallback fallback) {
        result.fallback = fallback;
        result.milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        return result;
    };
    if (scene.fallback != VectorPreviewFallback::None) {
        return finish(scene.fallback);
    }
    if (view.pixel_size.isEmpty() || !std::isfinite(view.scale) || view.scale <= 0.0 ||
        !std::isfinite(view.offset.x()) || !std::isfinite(view.offset.y()) || scene.document == nullptr) {
        return finish(VectorPreviewFallback::EmptyView);
    }
    const Document& source = *scene.document;
    if (std::abs(view.offset.x()) > kCoordinateLimit || std::abs(view.offset.y()) > kCoordinateLimit ||
        std::abs(source.width() * view.scale) > kCoordinateLimit ||
        std::abs(source.height() * view.scale) > kCoordinateLimit) {
        return finish(VectorPreviewFallback::CoordinateRange);
    }
    const std::int64_t view_bytes = static_cast<std::int64_t>(view.pixel_size.width()) * view.pixel_size.height() * 4;
    if (held_bytes + 2 * view_bytes + expected_bytes(source.layers(), view) > kVectorPreviewMemoryBudget) {
        return finish(VectorPreviewFallback::MemoryLimit);
    }
    try {
        Document placed(source);
        placed.metadata().flat_composite.reset();
        placed.resize_canvas(view.pixel_size.width(), view.pixel_size.height());
        std::int64_t bytes = 0;
        place_layers(placed, placed.layers(), view, cancel, bytes);
        if (cancel != nullptr && cancel->load()) {
            return finish(VectorPreviewFallback::None);
        }
        const QImage composite = qimage_from_document_rect(
            placed, QRect(0, 0, view.pixel_size.width(), view.pixel_size.height()), true);
        if (composite.isNull()) {
            return finish(VectorPreviewFallback::RenderFailed);
        }
        result.image = composite.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        result.bytes_used = bytes + 2 * static_cast<std::int64_t>(result.image.sizeInBytes());
        return finish(VectorPreviewFallback::None);
    } catch (const Cancelled&) {
        return finish(VectorPreviewFallback::None);
    } catch (const std::bad_alloc&) {
        result.image = QImage();
        return finish(VectorPreviewFallback::MemoryLimit);
    } catch (const std::runtime_error&) {
        // Vector data beyond the drawable range at this scale.
        result.image = QImage();
        return finish(VectorPreviewFallback::CoordinateRange);
    } catch (const std::exception&) {
        result.image = QImage();
        return finish(VectorPreviewFallback::RenderFailed);
    }
}

QString vector_preview_fallback_text(VectorPreviewFallback fallback) {
    switch (fallback) {
        case VectorPreviewFallback::None:
            return {};
        case VectorPreviewFallback::CoordinateRange:
            return QCoreApplication::translate("VectorPreview",
                                               "Pixel view: vector coordinates exceed the preview range at this zoom.");
        case VectorPreviewFallback::MemoryLimit:
            return QCoreApplication::translate("VectorPreview",
                                               "Pixel view: Dynamic Vector Preview reached its memory limit.");
        case VectorPreviewFallback::RenderFailed:
            return QCoreApplication::translate("VectorPreview",
                                               "Pixel view: Dynamic Vector Preview could not render this view.");
        default:
            return QCoreApplication::translate("VectorPreview",
                                               "Dynamic Vector Preview: using the document's pixel view.");
    }
}

}  // namespace velmor::ui
