// libFuzzer target for the whole SVG import: the reader entry, the element
// walk with its references and budgets, path data, basic shapes as shape
// layers, fill rules and the renders over each shape's bounds, then the
// composite of small documents and the expansion count the open road uses.
// Every input must end in a document that keeps the import's budgets, or in
// a std::runtime_error.

#include "formats/flatten.h"
#include "formats/svg/svg_reader.h"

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

// Aborts on a shape whose groups are not numbered in list order.
void check(const std::vector<velmor::Layer>& layers, Tally& tally) {
    for (const velmor::Layer& layer : layers) {
        ++tally.layers;
        if (layer.kind() == velmor::LayerKind::group) {
            check(layer.children(), tally);
            continue;
        }
        const velmor::Rect bounds = layer.bounds();
        tally.pixels += static_cast<std::uint64_t>(std::max(bounds.width, 0)) *
                        static_cast<std::uint64_t>(std::max(bounds.height, 0));
        if (const velmor::VectorShapeContent* shape = layer.vector_shape()) {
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
        check(document.layers(), tally);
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
    try {
        (void)velmor::svg::expanded_element_count(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
