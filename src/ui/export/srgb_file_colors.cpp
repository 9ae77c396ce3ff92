/*
 * Makes converted copies of a document for file writers that have no place for a colour profile.
 * Both copy makers first check whether the embedded profile needs conversion and return nothing if
 * it does not. Otherwise they convert, append a note on the outcome and return a new document: one
 * flattens first and converts the single picture, the other converts a full copy with its layers.
 * A missing result means either "not needed" or "failed", and only the note tells the two apart.
 */
#include "ui/export/srgb_file_colors.h"

#include <utility>

#include "core/color/rgb_profile.h"
#include "formats/flatten.h"
#include "render/compositor.h"

namespace velmor::ui {

namespace {

// The empty second profile stands for sRGB, as it does in layers_in_srgb. Keep the intent and the
// flag equal in both places, or the palette colours there would be converted differently from the
// pixels.
[[nodiscard]] std::optional<RgbProfileTransform> to_srgb(std::span<const std::uint8_t> profile) {
    return RgbProfileTransform::create(profile, {}, RenderingIntent::relative_colorimetric, true);
}

void add(std::vector<std::string>* notes, std::string note) {
    if (notes != nullptr) {
        notes->push_back(std::move(note));
    }
}

void convert_palettes(Document& document, const RgbProfileTransform& transform) {
    if (document.palette_editing()) {
        for (RgbColor& color : document.palette_editing()->colors) {
            color = transform.convert_color(color);
        }
    }
    if (document.indexed_palette()) {
        for (RgbColor& color : document.indexed_palette()->colors) {
            color = transform.convert_color(color);
        }
    }
}

}  // namespace

bool document_needs_srgb_file_colors(const Document& document) {
    return rgb_profile_needs_conversion(document.color_state().icc_profile);
}

std::string srgb_file_colors_note(std::string_view files, std::span<const std::uint8_t> profile,
                                  bool converted) {
    const std::string name = document_rgb_profile_name(profile);
    if (converted) {
        return std::string(files) + " hold sRGB colors: converted from the color profile " + name + ".";
    }
    return "The color profile " + name + " could not be converted to sRGB, so this file takes the colors as sRGB.";
}

std::optional<Document> flattened_in_srgb(const Document& document, std::string_view files,
                                          std::vector<std::string>* notes) {
    if (!document_needs_srgb_file_colors(document)) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
    const std::optional<RgbProfileTransform> transform = to_srgb(profile);
    // Flattening comes before the conversion, so the layers blend in the document's own colour
    // numbers. Depths other than 8 bits take the deep path and are not cut down to 8 bits first.
    PixelBuffer flat = document.color_state().depth == BitDepth::u8 ? flatten_document_rgba8(document)
                                                                     : Compositor{}.flatten_rgba_deep(document);
    // The conversion changes the flattened pixels in place; on failure they are dropped with this
    // scope, so no half-converted picture gets out.
    if (!transform || !transform->convert(flat)) {
        add(notes, srgb_file_colors_note(files, profile, false));
        return std::nullopt;
    }
    // The size and format must be read here, because the next line moves the pixels away.
    Document out(flat.width(), flat.height(), flat.format());
    out.add_pixel_layer("Background", std::move(flat));
    out.print_settings() = document.print_settings();
    out.file_info() = document.file_info();
    out.palette_editing() = document.palette_editing();
    out.indexed_palette() = document.indexed_palette();
    convert_palettes(out, *transform);
    add(notes, srgb_file_colors_note(files, profile, true));
    return out;
}

std::optional<Document> layers_in_srgb(const Document& document, std::string_view files,
                                       std::vector<std::string>* notes) {
    if (!document_needs_srgb_file_colors(document)) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
    Document copy = document;
    const std::optional<RgbProfileConversion> converted = convert_document_rgb_profile(
        copy, {}, RenderingIntent::relative_colorimetric, true, TextRasters::convert_text_pixels);
    if (!converted) {
        add(notes, srgb_file_colors_note(files, profile, false));
        return std::nullopt;
    }
    // The conversion leaves the palette-editing state, which the indexed writers read.
    if (copy.palette_editing()) {
        // The profile is taken from the source document, since the converted copy no longer
        // carries it.
        if (const std::optional<RgbProfileTransform> transform = to_srgb(profile)) {
            for (RgbColor& color : copy.palette_editing()->colors) {
                color = transform->convert_color(color);
            }
        }
    }
    add(notes, srgb_file_colors_note(files, profile, true));
    if (converted->kept_stored_colors) {
        add(notes, "Colors stored in text, shape, fill and adjustment layers and in layer styles keep their "
                   "values; only pixels were converted to sRGB.");
    }
    return copy;
}

}  // namespace velmor::ui
