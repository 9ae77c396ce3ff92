/*
 * Flattens a layered document to RGBA8 and maps RGBA8 pictures to palette indices. An 8-bit
 * document goes through a native render, then a single-layer shortcut, then the general
 * compositor, and the first that answers wins; other depths are composited deep and converted.
 * Both indexing routes check the picture, build a look-up table, fill in the result's size and
 * palette, and end in fill_indices. The table has to be built before the transparent entry is
 * appended, so that opaque black can't be matched to that entry.
 */
#include "formats/flatten.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_lut.h"
#include "core/retouch/palette_quantize.h"
#include "render/compositor.h"
#include "render/native_renders.h"
#include "render/render_bounds.h"
#include "render/render_tree.h"

namespace velmor {

namespace {

PixelBuffer deep_flatten_rgba8(const Document& document) {
    return convert_pixel_buffer_depth(Compositor{}.flatten_rgba_deep(document), BitDepth::u8, SampleKind::color);
}

// fill_indices reads three single bytes per pixel, so deeper samples would be misread and a
// picture with fewer channels would run into the next pixel.
void require_rgb8_picture(const PixelBuffer& picture) {
    if (picture.format().depth != BitDepth::u8 || picture.format().channel_count < 3) {
        throw std::invalid_argument("Indexed mapping needs an 8-bit RGB or RGBA picture");
    }
}

[[nodiscard]] bool has_pixel_below(const PixelBuffer& picture, std::uint8_t alpha_threshold) {
    const std::size_t step = picture.format().channel_count;
    // Without a fourth channel there is no alpha, and an unsigned byte can't be below 0, so a
    // threshold of 0 turns transparency off.
    if (step < 4 || alpha_threshold == 0 || picture.empty()) {
        return false;
    }
    const std::span<const std::uint8_t> bytes = picture.data();
    // Byte 3 is the first pixel's alpha. With a threshold of 128, alpha 127 counts and 128 does
    // not; the scan stops at the first hit.
    for (std::size_t i = 3; i < bytes.size(); i += step) {
        if (bytes[i] < alpha_threshold) {
            return true;
        }
    }
    return false;
}

// Transparent pixels take the transparent entry when there is one; the others
// their exact palette index, else the table's nearest entry.
void fill_indices(IndexedFlattenResult& result, const PixelBuffer& picture, const PaletteLut& lut,
                  std::uint8_t alpha_threshold) {
    const std::size_t step = picture.format().channel_count;
    // Without an entry to take, pixels below the threshold are mapped by their colour like the
    // opaque ones.
    const bool transparent_entry = result.transparent_index >= 0 && step >= 4;
    // An index of -1 turns into 255 here, which does no harm because the value is used only when
    // transparent_entry holds.
    const auto transparent = static_cast<std::uint8_t>(result.transparent_index);
    // Widened before multiplying: 50000 × 50000 would overflow an int. Negative sides count as 0.
    const std::size_t pixel_count = static_cast<std::size_t>(std::max(picture.width(), 0)) *
                                    static_cast<std::size_t>(std::max(picture.height(), 0));
    result.indices.resize(pixel_count);
    if (pixel_count == 0 || picture.empty()) {
        return;
    }
    const std::uint8_t* p = picture.data().data();
    for (std::size_t i = 0; i < pixel_count; ++i, p += step) {
        // The test order matters: p[3] is read only when the pixel has a fourth channel.
        if (transparent_entry && p[3] < alpha_threshold) {
            result.indices[i] = transparent;
            continue;
        }
        const int exact = lut.exact_index(p[0], p[1], p[2]);
        result.indices[i] = static_cast<std::uint8_t>(exact >= 0 ? exact : lut.index_for(p[0], p[1], p[2]));
    }
}

// Added at the end so that the indices of the other colours stay valid: four colours become five,
// with transparent_index 4. Black may then occur twice in the palette.
void append_transparent_entry(IndexedFlattenResult& result) {
    result.palette.push_back(RgbColor{0, 0, 0});
    result.transparent_index = static_cast<std::int32_t>(result.palette.size() - 1);
}

}  // namespace

PixelBuffer flatten_document_rgba8(const Document& document) {
    const int width = document.width();
    const int height = document.height();
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("Cannot flatten an empty document");
    }
    if (document.color_state().depth != BitDepth::u8) {
        return deep_flatten_rgba8(document);
    }
    // An empty optional means this route does not apply, and the next one is tried.
    if (std::optional<PixelBuffer> native = render_detail::native_render_rgba8(document, Rect::from_size(width, height))) {
        return std::move(*native);
    }
    // The shortcut is not even asked when some layer has a rendered blend-if; such documents go on
    // to the compositor.
    if (!render_detail::layers_have_rendered_blend_if(document.layers())) {
        if (auto single_layer = document_alpha_rgba8(document)) {
            return std::move(*single_layer);
        }
    }
    return render_detail::composite_document_rgba8(document, Rect::from_size(width, height));
}

PixelBuffer flatten_document_rgba8_rect(const Document& document, Rect rect) {
    const Rect canvas = Rect::from_size(document.width(), document.height());
    const Rect area = intersect_rect(rect, canvas);
    // Returning here also keeps an empty document away from flatten_document_rgba8, which would
    // throw.
    if (area.empty()) {
        return PixelBuffer();
    }
    // Full coverage is handed over so that it gets the single-layer shortcut too, which the
    // partial path below does not try.
    if (area == canvas) {
        return flatten_document_rgba8(document);
    }
    if (document.color_state().depth == BitDepth::u8) {
        if (std::optional<PixelBuffer> native = render_detail::native_render_rgba8(document, area)) {
            return std::move(*native);
        }
        return render_detail::composite_document_rgba8(document, area);
    }
    const PixelBuffer whole = deep_flatten_rgba8(document);
    PixelBuffer out(area.width, area.height, PixelFormat::rgba8());
    const std::size_t row_bytes = static_cast<std::size_t>(area.width) * 4;
    for (int y = 0; y < area.height; ++y) {
        // For an area at x 10, y 5, output row 0 comes from row 5, starting at byte 40. The clip
        // to the canvas keeps these reads inside the whole picture.
        const std::uint8_t* from = whole.row(area.y + y).data() + static_cast<std::size_t>(area.x) * 4;
        std::memcpy(out.row(y).data(), from, row_bytes);
    }
    return out;
}

PixelBuffer deep_flatten_display_rgba8(const Document& document) { return deep_flatten_rgba8(document); }

IndexedFlattenResult indexed_rgba8_with_palette(const PixelBuffer& picture, std::span<const RgbColor> palette,
                                                std::uint8_t alpha_threshold) {
    if (palette.empty()) {
        throw std::runtime_error("Indexed mapping needs a palette");
    }
    require_rgb8_picture(picture);
    // The table's exact look-up gives the first of repeated colours, as the
    // indices need; it only knows the first 256 entries, so every index fits a byte.
    PaletteLut lut;
    // Built from the caller's palette alone, so the transparent entry added below is unknown to
    // the table.
    lut.build(palette);
    IndexedFlattenResult result;
    result.width = picture.width();
    result.height = picture.height();
    result.palette.assign(palette.begin(), palette.end());
    // With 256 colours an added entry would have index 256, which wraps to 0 in a byte. Such a
    // palette stays as it is and transparent_index stays -1.
    if (palette.size() <= 255 && has_pixel_below(picture, alpha_threshold)) {
        append_transparent_entry(result);
    }
    fill_indices(result, picture, lut, alpha_threshold);
    return result;
}


IndexedFlattenResult indexed_flatten_for_palette_mode(const Document& document) {
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    // Checked before flattening, so a document outside palette mode costs no compositing.
    if (!editing || editing->colors.empty()) {
        throw std::runtime_error("Document is not in palette mode");
    }
    return indexed_rgba8_with_palette(flatten_document_rgba8(document), editing->colors, editing->alpha_threshold);
}


IndexedFlattenResult indexed_rgba8_quantized(const PixelBuffer& picture, std::uint8_t alpha_threshold,
                                             const QuantizeOptions& options) {
    require_rgb8_picture(picture);
    // More than 256 colours would not fit byte indices.
    const std::size_t max_colors = std::clamp<std::size_t>(options.max_colors, 1, 256);
    const bool transparent = has_pixel_below(picture, alpha_threshold);
    // One place is kept for the transparent entry: 256 becomes 255 colours plus that entry, so the
    // highest index is 255. A limit of 1 keeps its single colour, and the entry comes on top of
    // it.
    const std::size_t wanted = transparent && max_colors > 1 ? max_colors - 1 : max_colors;

    std::vector<RgbColor> palette = quantize_to_palette(picture, wanted, alpha_threshold).colors;
    // Happens, for example, when every pixel is below the threshold. The table and the writers
    // need at least one colour.
    if (palette.empty()) {
        palette.push_back(RgbColor{0, 0, 0});
    }
    PaletteLut lut;
    lut.build(palette);

    // The caller's picture is read-only, so dithering works on a copy, made only when needed. The
    // copy is declared out here because working may point to it until the indices are filled.
    PixelBuffer dithered;
    const PixelBuffer* working = &picture;
    if (options.dither && options.dither_amount > 0) {
        dithered = picture;
        apply_palette_to_pixels(dithered, lut, PaletteDither::floyd_steinberg, alpha_threshold, options.dither_amount);
        working = &dithered;
    }

    IndexedFlattenResult result;
    result.width = picture.width();
    result.height = picture.height();
    // The table was built and the dithering done by now, so the palette can be moved instead of
    // copied.
    result.palette = std::move(palette);
    if (transparent) {
        append_transparent_entry(result);
    }
    fill_indices(result, *working, lut, alpha_threshold);
    return result;
}

IndexedFlattenResult indexed_rgba8_quantized(const PixelBuffer& picture, std::size_t max_colors,
                                             std::uint8_t alpha_threshold) {
    // With dithering off, the amount of 100 has no effect.
    return indexed_rgba8_quantized(picture, alpha_threshold, QuantizeOptions{max_colors, false, 100});
}

IndexedFlattenResult indexed_flatten_quantized(const Document& document, std::uint8_t alpha_threshold,
                                               const QuantizeOptions& options) {
    return indexed_rgba8_quantized(flatten_document_rgba8(document), alpha_threshold, options);
}

IndexedFlattenResult indexed_flatten_quantized(const Document& document, std::size_t max_colors,
                                               std::uint8_t alpha_threshold) {
    return indexed_rgba8_quantized(flatten_document_rgba8(document), max_colors, alpha_threshold);
}

}  // namespace velmor
