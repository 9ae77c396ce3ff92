/*
 * Converts affine matrices between six doubles and their text form, chains two of them, and strips
 * a layer of its text entries. The conversions use the charconv functions, which ignore the
 * locale, so stored text reads the same everywhere. The stripping looks through const access first
 * and takes mutable access only when there is something to erase, because mutable access moves the
 * layer's revisions.
 */
#include "core/model/layer_text_metadata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "core/model/layer.h"

namespace velmor {

namespace {

// Keys are matched whole, not by prefix, so a text key missing from this list survives the
// clearing. The array size must equal the number of entries, since a larger one would leave null
// pointers at the end.
constexpr std::array<const char*, 35> kTextKeys = {
    "velmor.text.area",
    "velmor.text.path",
    "velmor.text.path_range",
    "velmor.text.geometry_protected",
    "velmor.text",
    "velmor.text.orientation",
    "velmor.text.html",
    "velmor.text.runs",
    "velmor.text.paragraph_runs",
    "velmor.text.flow",
    "velmor.text.box_width",
    "velmor.text.box_height",
    "velmor.text.font",
    "velmor.text.size",
    "velmor.text.color",
    "velmor.text.bold",
    "velmor.text.italic",
    "velmor.text.anti_alias",
    "velmor.text.raster_status",
    "velmor.text.layout",
    "velmor.text.transform",
    "velmor.text.warp",
    "velmor.psd.text.transform",
    "velmor.psd.text.bounds",
    "velmor.psd.text.bounding_box",
    "velmor.psd.text.box_bounds",
    "velmor.psd.text.tail_bounds",
    "velmor.psd.text.index",
    "velmor.text.line_aware_box_preview",
    "velmor.text.first_baseline",
    "velmor.text.box_baseline_inset",
    "velmor.text.auto_leading",
    "velmor.text.raster_top",
    "velmor.text.source_block",
    "velmor.ocr.line",
};

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<LayerAffineTransform> parse_layer_affine_transform(std::string_view text) {
    LayerAffineTransform matrix{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (double& value : matrix) {
        while (at != end && is_space(*at)) {
            ++at;
        }
        // std::from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
        if (at != end && *at == '+') {
            ++at;
        }
        // Empty or exhausted input fails here as an invalid number, which covers fewer than six
        // values. The isfinite test is needed because from_chars also reads "inf" and "nan".
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || !std::isfinite(value)) {
            return std::nullopt;
        }
        at = next;
    }
    return matrix;
}

std::string serialize_layer_affine_transform(const LayerAffineTransform& matrix) {
    std::string text;
    char buffer[32];
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        // Seventeen significant digits bring every finite double back exactly; 0.1 becomes
        // "0.10000000000000001". The longest result, such as "-2.2250738585072014e-308", has 24
        // characters and fits the buffer.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, matrix[i], std::chars_format::general, 17);
        if (i > 0) {
            text.push_back(' ');
        }
        text.append(buffer, written.ptr);
    }
    return text;
}

// The offset of n passes through the linear part of m. With m scaling by 2 and n moving x by 3,
// the x offset is 2 * 3 + 0 = 6, so x = 1 goes to 4 and then 8; swapped, the offset would be 3.
LayerAffineTransform compose_layer_affine_transform(const LayerAffineTransform& m,
                                                    const LayerAffineTransform& n) noexcept {
    return {m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3],
            m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

void clear_layer_text_metadata(Layer& layer) {
    for (const char* key : kTextKeys) {
        if (std::as_const(layer).metadata().count(key) != 0) {
            layer.metadata().erase(key);
        }
    }
    const auto& blocks = std::as_const(layer).unknown_psd_blocks();
    if (std::any_of(blocks.begin(), blocks.end(), [](const UnknownPsdBlock& b) { return b.key == "TySh" || b.key == "tySh"; })) {
        // remove_if keeps the remaining blocks in their order.
        auto& kept = layer.unknown_psd_blocks();
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [](const UnknownPsdBlock& b) { return b.key == "TySh" || b.key == "tySh"; }),
                   kept.end());
    }
}

}  // namespace velmor
