/*
 * Builds one-page documents from the top-level artboards or groups of a layered document. Each
 * page starts as a full copy of the const source, loses the top-level layers that don't belong to
 * it, takes over the page's PDF source entry, is cropped to its rectangle and is unwrapped from
 * its container where that container adds nothing. The functions that return a list call the
 * single-page builders once per chosen artboard or group. The predicates here decide what counts
 * as a page and when a container may be dropped.
 */
#include "ui/pdf/pdf_page_documents.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/edit/artboard_plain_groups.h"
#include "core/edit/artboards.h"
#include "core/edit/document_crop.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/layer_tree.h"
#include "ui/pdf/recognized_text_lines.h"

namespace velmor::ui {

namespace {

constexpr const char* kPageRectKey = "velmor.pdf.page_rect";

// Both unwrapping steps rely on this: a container that passes can give way to its children.
// Pass-through is accepted only for containers, while a pixel layer has to be in normal mode.
[[nodiscard]] bool plain_blending(const Layer& layer, bool pass_through_allowed) {
    const bool mode = layer.blend_mode() == BlendMode::normal ||
                      (pass_through_allowed && layer.blend_mode() == BlendMode::pass_through);
    return mode && layer.opacity() >= 1.0f && layer.fill_opacity() >= 1.0f && !layer.mask().has_value() &&
           layer.vector_mask() == nullptr && layer.layer_style().empty();
}

// A visible plain pixel layer whose opaque pixels cover the whole canvas.
[[nodiscard]] bool covers_canvas_opaquely(const Layer& layer, int width, int height) {
    if (layer.kind() != LayerKind::pixel || !layer.visible() || !plain_blending(layer, false)) {
        return false;
    }
    const Rect bounds = layer.bounds();
    const PixelBuffer& pixels = layer.pixels();
    // The bounds must reach all four canvas edges: x = -10 with width 120 covers a canvas 100
    // wide, since -10 + 120 = 110. The buffer size test keeps the scan below inside the pixel
    // rows.
    if (bounds.x > 0 || bounds.y > 0 || bounds.x + bounds.width < width || bounds.y + bounds.height < height ||
        pixels.width() < bounds.width || pixels.height() < bounds.height) {
        return false;
    }
    const int channels = pixels.format().channel_count;
    if (channels <= 3) {
        return true;
    }
    // Alpha is only scanned at 8 bits. For other depths the answer is no, which merely keeps the
    // artboard's background.
    if (pixels.format().depth != BitDepth::u8) {
        return false;
    }
    // Runs over the canvas in layer coordinates: with bounds.y = -10 and height 100, rows 10 to
    // 109 are read.
    for (int y = -bounds.y; y < height - bounds.y; ++y) {
        const auto row = pixels.row(y);
        for (int x = -bounds.x; x < width - bounds.x; ++x) {
            if (row[static_cast<std::size_t>(x) * channels + 3] != 255) {
                return false;
            }
        }
    }
    return true;
}

// Parses "x,y,width,height", so "0,20,300,400" gives a 300 by 400 rectangle at (0, 20). Missing or
// malformed text gives nothing.
[[nodiscard]] std::optional<Rect> page_rect_of(const Layer& layer) {
    const auto found = layer.metadata().find(kPageRectKey);
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    std::string_view text = found->second;
    int parts[4] = {};
    for (int index = 0; index < 4; ++index) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        // A comma must follow the first three numbers and not the fourth: "1,2,3" fails at index
        // 2, "1,2,3,4,5" at index 3.
        if ((comma == std::string_view::npos) != (index == 3)) {
            return std::nullopt;
        }
        const auto result = std::from_chars(part.data(), part.data() + part.size(), parts[index]);
        // from_chars stops quietly at the first character it can't use, so "5px" is caught only by
        // comparing the end pointer. Overflow shows up in ec.
        if (part.empty() || result.ec != std::errc() || result.ptr != part.data() + part.size()) {
            return std::nullopt;
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    if (parts[2] < 1 || parts[3] < 1) {
        return std::nullopt;
    }
    return Rect{parts[0], parts[1], parts[2], parts[3]};
}

// Looks the layer up in the source document and stores its entry as the page's single PDF source,
// or null when it has none. The copied per-layer map is then cleared.
void take_page_source(const Document& source, Document& page, std::uint64_t layer_id) {
    const auto& sources = source.metadata().pdf_page_sources;
    const auto found = sources.find(layer_id);
    page.metadata().pdf_source_page = found == sources.end() ? nullptr : found->second;
    page.metadata().pdf_page_sources.clear();
}

// Has to come last, because the unwrapping before it still needs to tell artboards from groups.
// The active layer is chosen again since the copied one may have been erased.
void finish_page_document(Document& page) {
    convert_artboards_to_plain_groups(page);
    if (const auto id = default_non_group_layer_id(page.layers())) {
        page.set_active_layer(*id);
    }
}

}  // namespace

// Adds the note at most once to a list, even over several calls with the same list. Null documents
// are skipped.
void note_hidden_recognized_text(const std::vector<const Document*>& documents, bool searchable_text,
                                 std::vector<std::string>* notes) {
    if (notes == nullptr || !searchable_text) {
        return;
    }
    const bool hidden = std::any_of(documents.begin(), documents.end(), [](const Document* document) {
        return document != nullptr && document_has_hidden_recognized_text(*document);
    });
    static const std::string note =
        "Hidden recognized text was left out: a PDF with editable layers holds only the text it shows";
    if (hidden && std::find(notes->begin(), notes->end(), note) == notes->end()) {
        notes->push_back(note);
    }
}

bool layer_is_page_group(const Layer& layer) {
    return layer.kind() == LayerKind::group && !layer_is_artboard(layer) && !layer_is_recognized_text_group(layer);
}

bool document_has_page_groups(const Document& document) {
    return std::any_of(document.layers().begin(), document.layers().end(), layer_is_page_group);
}

// Only the key's presence counts: a group whose rectangle can't be parsed still matches, and its
// page then keeps the full canvas size.
bool document_has_imported_page_groups(const Document& document) {
    return std::any_of(document.layers().begin(), document.layers().end(), [](const Layer& layer) {
        return layer.kind() == LayerKind::group && layer.metadata().contains(kPageRectKey);
    });
}

Document document_for_artboard(const Document& document, std::uint64_t artboard_id, bool keep_others) {
    Document page = document;
    auto& layers = page.layers();
    std::optional<Rect> artboard_bounds;
    std::erase_if(layers, [&](const Layer& layer) {
        if (layer.id() == artboard_id && layer_is_artboard(layer)) {
            artboard_bounds = layer.artboard()->bounds;
            return false;
        }
        return !(keep_others && layer.visible() && !layer_is_artboard(layer));
    });
    // The id matched no top-level artboard, so the page goes back uncropped.
    if (!artboard_bounds) {
        return page;
    }
    take_page_source(document, page, artboard_id);
    crop_document(page, *artboard_bounds, EditColor{0, 0, 0, 0});
    for (std::size_t index = 0; index < layers.size(); ++index) {
        Layer& layer = layers[index];
        if (!layer_is_artboard(layer)) {
            continue;
        }
        LayerArtboard record = *layer.artboard();
        // An opaque child over the whole page hides the background, so dropping it changes nothing
        // visible and may allow the unwrapping below. The test compares with the page size and
        // therefore needs the crop done first.
        if (record.background != ArtboardBackground::transparent &&
            std::any_of(layer.children().begin(), layer.children().end(), [&](const Layer& child) {
                return covers_canvas_opaquely(child, page.width(), page.height());
            })) {
            record.background = ArtboardBackground::transparent;
            layer.set_artboard(record);
        }
        if (record.background == ArtboardBackground::transparent && layers.size() == 1 && layer.visible() &&
            plain_blending(layer, true)) {
            // The children move to a local vector first, since assigning to layers destroys the
            // artboard that owns them. The loop must then stop because layer no longer refers to a
            // live object.
            std::vector<Layer> children = std::move(layer.children());
            layers = std::move(children);
            break;
        }
    }
    finish_page_document(page);
    return page;
}

std::vector<Document> documents_for_artboards(const Document& document, bool keep_others) {
    std::vector<Document> pages;
    for (const Layer* artboard : document_artboards(document)) {
        if (artboard->visible()) {
            pages.push_back(document_for_artboard(document, artboard->id(), keep_others));
        }
    }
    return pages;
}

Document document_for_page_group(const Document& document, std::uint64_t group_id, bool draw_ungrouped) {
    Document page = document;
    auto& layers = page.layers();
    std::erase_if(layers, [&](const Layer& layer) {
        if (layer.id() == group_id) {
            return false;
        }
        // Recognized-text groups count as ungrouped content, so they can be drawn on each group's
        // page.
        const bool ungrouped = layer.kind() != LayerKind::group || layer_is_recognized_text_group(layer);
        return !(draw_ungrouped && layer.visible() && ungrouped);
    });
    std::optional<Rect> page_rect;
    for (Layer& layer : layers) {
        if (layer.id() == group_id) {
            // A hidden group is switched on, otherwise its page would come out without its
            // content.
            layer.set_visible(true);
            page_rect = page_rect_of(layer);
        }
    }
    take_page_source(document, page, group_id);
    if (page_rect) {
        if (*page_rect != Rect::from_size(page.width(), page.height())) {
            crop_document(page, *page_rect, EditColor{0, 0, 0, 0});
        }
        if (layers.size() == 1 && layers.front().kind() == LayerKind::group && layers.front().children().size() == 1 &&
            !layer_is_artboard(layers.front()) && plain_blending(layers.front(), true)) {
            std::vector<Layer> children = std::move(layers.front().children());
            layers = std::move(children);
            // Without this, a lone child that was hidden would leave the page blank.
            layers.front().set_visible(true);
        }
    }
    finish_page_document(page);
    return page;
}

std::vector<Document> documents_for_top_level_groups(const Document& document, bool draw_ungrouped,
                                                     bool include_hidden) {
    std::vector<Document> pages;
    const auto& layers = document.layers();
    // Walks the list backwards: groups A, B, C give pages C, B, A.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (layer_is_page_group(*layer) && (include_hidden || layer->visible())) {
            pages.push_back(document_for_page_group(document, layer->id(), draw_ungrouped));
        }
    }
    return pages;
}

// Gives nothing for an unknown id. Other top-level layers are left out of the page in both cases.
std::optional<Document> document_for_imported_page(const Document& document, std::uint64_t layer_id) {
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr) {
        return std::nullopt;
    }
    if (layer_is_artboard(*layer)) {
        return document_for_artboard(document, layer_id, false);
    }
    return document_for_page_group(document, layer_id, false);
}

}  // namespace velmor::ui
