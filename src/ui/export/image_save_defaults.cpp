/*
 * Prepares the save options for a document and stores them after use. The stored defaults are
 * loaded first, then the document's palette, pages, icon layers and text entries override single
 * fields. Persisting goes the other way: loop counts return to the document under the keys they
 * are read from, and the options become the new stored defaults.
 */
#include "ui/export/image_save_defaults.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/edit/artboards.h"
#include "formats/dds/dds_writer.h"
#include "formats/ico/ico_codec.h"
#include "formats/vntex/vntex_codec.h"
#include "ui/pdf/pdf_page_documents.h"
#include "ui/pdf/recognized_text_lines.h"

namespace velmor::ui {

namespace {

// The pointer leads into the document's own entry and must not be used after that entry is
// removed.
const std::string* entry(const Document& document, const char* key) {
    const auto& entries = document.metadata().text_entries;
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

// A stored loop count replaces the default only when it is a whole number the formats can hold.
void read_loop_count(const Document& document, const char* key, int& loop_count) {
    const std::string* text = entry(document, key);
    if (text == nullptr) {
        return;
    }
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, value);
    // The whole text must be consumed, so "12x" and an empty text are ignored. "-1" and "70000"
    // parse but fail the range, and 0 is accepted.
    if (error == std::errc() && last == end && value >= 0 && value <= 65535) {
        loop_count = value;
    }
}

void apply_palette(const Document& document, ImageSaveOptions& options) {
    if (!document.palette_editing() || document.palette_editing()->colors.empty()) {
        return;
    }
    const std::size_t colors = document.palette_editing()->colors.size();
    // Picks the smallest of these three encodings that fits: 4 colours use indexed2, 5 use
    // indexed4 and 17 use indexed8.
    options.bmp_encoding = colors <= 4    ? bmp::BmpEncoding::indexed2
                           : colors <= 16 ? bmp::BmpEncoding::indexed4
                                          : bmp::BmpEncoding::indexed8;
    options.bmp_palette_mode = bmp::BmpPaletteMode::exact;
}

void apply_pdf(const Document& document, ImageSaveOptions& options) {
    options.pdf_original_images_available =
        document.metadata().pdf_source_page != nullptr || !document.metadata().pdf_page_sources.empty();
    options.pdf_recognized_text_available = document_has_recognized_text(document);
    options.pdf_document_has_artboards = document_has_artboards(document);
    options.pdf_document_has_page_groups = document_has_page_groups(document);
    // Artboards win over imported page groups. The flat writer later turns this token back into a
    // page source.
    options.pdf_pages = options.pdf_document_has_artboards           ? QStringLiteral("artboards")
                        : document_has_imported_page_groups(document) ? QStringLiteral("groups")
                                                                      : QStringLiteral("canvas");
}

void apply_icons(const Document& document, ImageSaveOptions& options) {
    const int largest_side = std::max(document.width(), document.height());
    std::vector<int> fitting;
    // Drops sizes that would need enlarging: of 16, 32 and 48, a 40 x 30 document keeps 16 and 32.
    // If none fits, the first stored size remains, so a list that had sizes does not become empty.
    std::copy_if(options.ico_sizes.begin(), options.ico_sizes.end(), std::back_inserter(fitting),
                 [&](int size) { return size <= largest_side; });
    if (fitting.empty() && !options.ico_sizes.empty()) {
        fitting.push_back(options.ico_sizes.front());
    }
    options.ico_sizes = std::move(fitting);
    const std::map<int, const Layer*> icons = ico::icon_size_layers(document);
    if (icons.empty()) {
        return;
    }
    // Existing size layers replace the list entirely, in ascending order because the map is sorted
    // by size.
    options.ico_sizes.clear();
    for (const auto& [size, layer] : icons) {
        options.ico_sizes.push_back(size);
    }
    // The last map element is the largest icon, and its hotspot fills the dialog-wide values,
    // limited to 0 to 255.
    if (const auto hotspot = ico::cursor_hotspot(*icons.rbegin()->second)) {
        options.cur_hotspot_x = std::clamp(hotspot->first, 0, 255);
        options.cur_hotspot_y = std::clamp(hotspot->second, 0, 255);
        options.cur_hotspot_from_layers = true;
    }
}

void apply_texture(const Document& document, ImageSaveOptions& options) {
    if (const std::string* encoding = entry(document, "velmor.vntex.encoding")) {
        if (const auto parsed = vntex::encoding_from_token(*encoding)) {
            options.vntex_encoding = *parsed;
        }
    }
    if (const std::string* policy = entry(document, "velmor.vntex.powerOfTwo"); policy != nullptr && *policy == "none") {
        options.vntex_power_of_two = vntex::PowerOfTwo::none;
    }
    if (const std::string* compressed = entry(document, "velmor.vntex.compressed")) {
        // Any stored value decides here, so anything but "1" turns compression off; the alpha
        // entry below can only turn its option on.
        options.vntex_compress = *compressed == "1";
    }
    if (const std::string* alpha = entry(document, "velmor.vntex.forceAlpha"); alpha != nullptr && *alpha == "1") {
        options.vntex_force_alpha = true;
    }
}

}  // namespace

ImageSaveOptions image_save_defaults_for(const Document* document) {
    ImageSaveOptions options = load_image_save_option_defaults();
    // Without a document the stored defaults are returned as they are.
    if (document == nullptr) {
        return options;
    }
    read_loop_count(*document, "webp.loop_count", options.webp_loop_count);
    read_loop_count(*document, "jxl.loop_count", options.jxl_loop_count);
    read_loop_count(*document, "apng.loop_count", options.png_loop_count);
    apply_palette(*document, options);
    apply_pdf(*document, options);
    apply_icons(*document, options);
    apply_texture(*document, options);
    options.dds_source_shape = dds::source_shape_from_metadata(document->metadata().text_entries);
    return options;
}

void persist_image_save_defaults_for(Document* document, const ImageSaveOptions& options) {
    ImageSaveOptions copy = options;
    if (document != nullptr) {
        auto& entries = document->metadata().text_entries;
        // A loop count is recorded only for a format saved with animation, so saving a WebP leaves
        // the JPEG XL and APNG entries alone.
        if (options.webp_animate) {
            entries["webp.loop_count"] = std::to_string(options.webp_loop_count);
        }
        if (options.jxl_animate) {
            entries["jxl.loop_count"] = std::to_string(options.jxl_loop_count);
        }
        if (options.png_animate) {
            entries["apng.loop_count"] = std::to_string(options.png_loop_count);
        }
        // For a document with a palette, the BMP choices may come from apply_palette. Putting the
        // stored values back keeps them from becoming the defaults for other documents.
        if (document->palette_editing()) {
            const ImageSaveOptions stored = load_image_save_option_defaults();
            copy.bmp_encoding = stored.bmp_encoding;
            copy.bmp_palette_mode = stored.bmp_palette_mode;
            copy.bmp_palette_path = stored.bmp_palette_path;
        }
    }
    save_image_save_option_defaults(copy);
}

}  // namespace velmor::ui
