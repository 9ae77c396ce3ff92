// libFuzzer target for the whole SVG import: the reader entry, the element
// walk with its references and budgets, path data, basic shapes as shape
// layers, fill rules and the renders over each shape's bounds, paints,
// gradients and pattern tiles, clip paths and masks, embedded pictures and
// their data URIs, text layers, markers with their vertices, instances,
// clips, cycles and budgets (marker content walks the same road again, under
// its own limits, so hostile nesting must stay bounded), then the composite of small
// documents and the expansion count the open road uses. Every input must end
// in a document that keeps the import's budgets and the forms of its paints,
// masks and text, or in a std::runtime_error. svg_import_fuzz.dict holds the
// names of the paint, mask, marker and text syntax (-dict=fuzz/svg_import_fuzz.dict).

#include "formats/flatten.h"
#include "formats/svg/svg_reader.h"

#include "core/model/layer_locks.h"
#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Tally {
    std::uint64_t layers = 0;
    std::uint64_t pixels = 0;  // of every layer's rendered box
};

// Aborts on a pattern fill whose tile is not in the store as RGBA of at
// most 4096 px a side, or whose scale leaves 0.01..100; on a gradient whose
// stops are unsorted or out of range, or whose scale leaves the range the
// import keeps it in.
void check_paint(const velmor::VectorFill& fill, const velmor::PatternStore& patterns) {
    if (fill.kind == velmor::VectorFillKind::pattern) {
        const velmor::PatternResource* tile = patterns.find(fill.pattern_id);
        if (tile == nullptr || tile->pixels.format() != velmor::PixelFormat::rgba8() || tile->pixels.width() < 1 ||
            tile->pixels.width() > 4096 || tile->pixels.height() < 1 || tile->pixels.height() > 4096 ||
            !(fill.pattern_scale >= 0.01 && fill.pattern_scale <= 100) || fill.pattern_linked) {
            std::abort();
        }
        return;
    }
    if (fill.kind != velmor::VectorFillKind::gradient) {
        return;
    }
    const velmor::LayerStyleGradient& g = fill.gradient;
    const auto& colors = g.definition.color_stops;
    const auto& alphas = g.definition.alpha_stops;
    if (colors.empty() || colors.size() != alphas.size() || !(g.scale >= 0.01f && g.scale <= 10.0f)) {
        std::abort();
    }
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!(colors[i].location >= 0 && colors[i].location <= 1) || !(alphas[i].opacity >= 0 && alphas[i].opacity <= 1) ||
            (i > 0 && colors[i].location < colors[i - 1].location)) {
            std::abort();
        }
    }
}

// Aborts on a raster mask that is not gray of its bounds' size within the canvas.
void check_masks(const velmor::Layer& layer, const velmor::Rect& canvas) {
    if (const auto& mask = layer.mask()) {
        if (mask->pixels.format() != velmor::PixelFormat::gray8() || velmor::intersect_rect(mask->bounds, canvas) != mask->bounds ||
            mask->pixels.width() != mask->bounds.width || mask->pixels.height() != mask->bounds.height) {
            std::abort();
        }
    }
    if (const velmor::LayerVectorMask* clip = layer.vector_mask()) {
        std::int32_t last = 0;
        for (const velmor::PathSubpath& subpath : clip->path.subpaths) {
            if (subpath.shape_group < last || subpath.operation != velmor::PathCombineOp::unite) {
                std::abort();
            }
            last = subpath.shape_group;
        }
    }
}

// Aborts on a text layer with blank ends, no size or pixels of its own.
void check_text(const velmor::Layer& layer) {
    const auto& metadata = layer.metadata();
    const auto text = metadata.find("velmor.text");
    const auto size = metadata.find("velmor.text.size");
    if (text == metadata.end() || text->second.empty() || text->second.front() == ' ' || text->second.back() == ' ' ||
        size == metadata.end() || std::atoi(size->second.c_str()) < 1 || !layer.pixels().empty()) {
        std::abort();
    }
}

// Aborts on a shape whose groups are not numbered in list order, and on a
// picture layer that holds pixels before it is decoded.
void check(const std::vector<velmor::Layer>& layers, Tally& tally, const velmor::Rect& canvas,
           const velmor::PatternStore& patterns) {
    for (const velmor::Layer& layer : layers) {
        if (layer.metadata().contains("velmor.svg.pending_image") &&
            (!layer.pixels().empty() || layer.bounds().width < 1 || layer.bounds().height < 1)) {
            std::abort();
        }
        check_masks(layer, canvas);
        if (velmor::layer_is_text(layer)) {
            check_text(layer);
        }
        ++tally.layers;
        if (layer.kind() == velmor::LayerKind::group) {
            check(layer.children(), tally, canvas, patterns);
            continue;
        }
        const velmor::Rect bounds = layer.bounds();
        tally.pixels += static_cast<std::uint64_t>(std::max(bounds.width, 0)) *
                        static_cast<std::uint64_t>(std::max(bounds.height, 0));
        if (const velmor::VectorShapeContent* shape = layer.vector_shape()) {
            check_paint(shape->fill, patterns);
            check_paint(shape->stroke.paint, patterns);
            std::int32_t last = 0;
            for (const velmor::PathSubpath& subpath : shape->path.subpaths) {
                if (subpath.shape_group < last) {
                    std::abort();
                }
                last = subpath.shape_group;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::vector<std::string> notices;
    try {
        const velmor::Document document = velmor::svg::DocumentIo::read(bytes, &notices);
        Tally tally;
        check(document.layers(), tally, velmor::Rect::from_size(document.width(), document.height()),
              document.metadata().pattern_store);
        // The import's budgets of made layers and rendered pixels.
        if (tally.layers > 20000 || tally.pixels > (std::uint64_t{1} << 30)) {
            std::abort();
        }
        if (static_cast<std::uint64_t>(document.width()) * static_cast<std::uint64_t>(document.height()) <=
            512u * 512u) {
            const velmor::PixelBuffer composite = velmor::flatten_document_rgba8(document);
            if (composite.width() != document.width() || composite.height() != document.height()) {
                std::abort();
            }
        }
    } catch (const std::runtime_error&) {
    }
    for (std::size_t i = 0; i < notices.size(); ++i) {
        for (std::size_t j = i + 1; j < notices.size(); ++j) {
            if (notices[i] == notices[j]) {
                std::abort();  // each notice once
            }
        }
    }
    // The input as a data URI: a picture, when one comes, is RGBA within 4096 px a side.
    const std::string uri(reinterpret_cast<const char*>(data), size);
    if (const auto picture = velmor::svg::decode_data_uri_image(uri)) {
        if (picture->format() != velmor::PixelFormat::rgba8() || picture->width() < 1 || picture->width() > 4096 ||
            picture->height() < 1 || picture->height() > 4096) {
            std::abort();
        }
    }
    try {
        (void)velmor::svg::expanded_element_count(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
