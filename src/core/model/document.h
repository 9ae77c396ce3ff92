#pragma once

// The document value that the whole program edits: canvas size, pixel
// format, colour state, document-wide metadata, print and file information,
// palette, grid, guides, layer tree, extra channels and paths.
//
// Copying a document copies every record, but pixel storage and the heavy
// shared records (smart-object bytes, cached smart-filter results, PSD
// colour spaces, PDF pages) are shared copy-on-write, so undo snapshots,
// previews and worker copies are cheap. A document is not synchronised: one
// thread edits it at a time. Every check comes before any change, so a call
// that throws leaves the document as it was.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document_channel.h"
#include "core/model/document_neighbours.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_object_store.h"

namespace velmor {

struct DocumentColorState {
    ColorMode mode = ColorMode::rgb;
    BitDepth depth = BitDepth::u8;
    std::vector<std::uint8_t> icc_profile;  // as embedded in files; empty means none
    // Stops: a deep document is shown with linear values times 2^exposure.
    float display_exposure = 0.0f;
};

// The settings of the PSD document artboard block. Defaults are those used
// when the settings are created because a document has none.
struct DocumentArtboardSettings {
    double origin_x = 0.0;
    double origin_y = 0.0;
    double auto_expand_offset_x = 0.0;
    double auto_expand_offset_y = 0.0;
    bool auto_expand_enabled = true;
    bool auto_nest_enabled = true;
    bool auto_position_enabled = true;
    bool shrinkwrap_on_save_enabled = true;
    RgbColor default_background_color{255, 255, 255};  // of new artboards
    std::uint8_t default_background_type = 1;           // of new artboards
};

struct DocumentMetadata {
    GlobalLight global_light;
    // Document-level settings other parts keep under their own keys.
    std::map<std::string, std::string> text_entries;
    // Document-level PSD blocks written back unchanged.
    std::vector<UnknownPsdBlock> preserved_psd_blocks;
    SmartObjectStore smart_object_store;
    SmartFilterEffectsStore smart_filter_effects_store;
    PatternStore pattern_store;
    // PSD sections exactly as read from the file.
    std::vector<std::uint8_t> raw_global_layer_mask_info;
    std::vector<std::uint8_t> raw_color_mode_data;
    std::vector<std::uint8_t> raw_image_resources;  // a sequence of image resource records
    // The colour space of the file when it was not RGB; shared by copies.
    std::shared_ptr<const PsdNativeColorSpace> native_color_space;
    // The merged image stored in the opened file, shown until the first render.
    std::optional<PixelBuffer> flat_composite;
    std::shared_ptr<const PdfSourcePage> pdf_source_page;
    std::map<std::uint64_t, std::shared_ptr<const PdfSourcePage>> pdf_page_sources;  // by layer id
    std::optional<DocumentArtboardSettings> artboard_settings;
};

// Resolution units use the codes of the PSD resolution resource (1 = pixels
// per inch); width and height units likewise (1 = inches).
struct DocumentPrintSettings {
    double horizontal_resolution = 300.0;
    double vertical_resolution = 300.0;
    std::uint16_t horizontal_resolution_unit = 1;
    std::uint16_t vertical_resolution_unit = 1;
    std::uint16_t width_unit = 1;
    std::uint16_t height_unit = 1;
};

// Grid cycles in 1/32 pixel; 576 is 18 pixels. Readers treat values below 1
// as they see fit.
struct DocumentGridSettings {
    std::int32_t horizontal_cycle = 576;
    std::int32_t vertical_cycle = 576;
};

enum class GuideOrientation : std::int32_t {
    vertical = 0,
    horizontal = 1,
};

// A vertical guide at position p is the line x = p / 32.
struct DocumentGuide {
    GuideOrientation orientation = GuideOrientation::vertical;
    std::int32_t position = 0;  // 1/32 pixel across the guide's axis
};

class Document {
public:
    // The default document: 0 x 0, 8-bit RGB, no layers.
    Document() = default;
    // Throws std::invalid_argument "Document dimensions cannot be negative".
    // The colour state takes its mode and depth from the format.
    Document(int width, int height, PixelFormat format);

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    [[nodiscard]] PixelFormat format() const noexcept { return format_; }
    // Replaces the format only; the colour state is left alone.
    void set_format(PixelFormat format) noexcept { format_ = format; }

    [[nodiscard]] const DocumentColorState& color_state() const noexcept { return color_state_; }
    [[nodiscard]] DocumentColorState& color_state() noexcept { return color_state_; }
    [[nodiscard]] const DocumentMetadata& metadata() const noexcept { return metadata_; }
    [[nodiscard]] DocumentMetadata& metadata() noexcept { return metadata_; }
    [[nodiscard]] const DocumentPrintSettings& print_settings() const noexcept { return print_settings_; }
    [[nodiscard]] DocumentPrintSettings& print_settings() noexcept { return print_settings_; }
    [[nodiscard]] const DocumentFileInfo& file_info() const noexcept { return file_info_; }
    [[nodiscard]] DocumentFileInfo& file_info() noexcept { return file_info_; }
    [[nodiscard]] const std::optional<DocumentIndexedPalette>& indexed_palette() const noexcept {
        return indexed_palette_;
    }
    [[nodiscard]] std::optional<DocumentIndexedPalette>& indexed_palette() noexcept { return indexed_palette_; }
    [[nodiscard]] const std::optional<DocumentPaletteEditing>& palette_editing() const noexcept {
        return palette_editing_;
    }
    [[nodiscard]] std::optional<DocumentPaletteEditing>& palette_editing() noexcept { return palette_editing_; }
    [[nodiscard]] const DocumentGridSettings& grid_settings() const noexcept { return grid_settings_; }
    [[nodiscard]] DocumentGridSettings& grid_settings() noexcept { return grid_settings_; }
    [[nodiscard]] const std::vector<DocumentGuide>& guides() const noexcept { return guides_; }
    [[nodiscard]] std::vector<DocumentGuide>& guides() noexcept { return guides_; }
    // Index 0 is the bottom of the stack; groups hold their children.
    [[nodiscard]] const std::vector<Layer>& layers() const noexcept { return layers_; }
    [[nodiscard]] std::vector<Layer>& layers() noexcept { return layers_; }
    [[nodiscard]] const std::vector<DocumentChannel>& channels() const noexcept { return channels_; }
    [[nodiscard]] std::vector<DocumentChannel>& channels() noexcept { return channels_; }
    [[nodiscard]] const std::vector<DocumentPath>& paths() const noexcept { return paths_; }
    [[nodiscard]] std::vector<DocumentPath>& paths() noexcept { return paths_; }
    [[nodiscard]] std::optional<std::uint64_t> active_layer_id() const noexcept { return active_layer_id_; }

    // Appends a pixel layer with a new id on top and makes it active. The
    // buffer must have the canvas size, else std::invalid_argument "Initial
    // pixel layer must match document dimensions". Global light and mask
    // feathering are not synchronised.
    Layer* add_pixel_layer(std::string name, PixelBuffer pixels);

    // Returns the next layer id and advances the counter; no search.
    [[nodiscard]] std::uint64_t allocate_layer_id() noexcept { return next_layer_id_++; }

    // Stores the light and applies it to the styles that follow it; layers
    // whose styles do not, and layers without children, keep their revisions.
    void set_global_light(GlobalLight light);

    // Appends the layer (with its subtree) on top, applies the document's
    // global light and canvas to it, makes it active and returns it. Throws
    // std::invalid_argument "Layer id 0 is reserved" for id 0, and "Layer ids
    // must be unique in a document" when any id of the added subtree is
    // already in the tree or repeated within the subtree. The next layer id
    // moves past every id of the subtree.
    Layer* add_layer(Layer layer);

    // The layer with this id anywhere in the tree, or null.
    [[nodiscard]] const Layer* find_layer(std::uint64_t id) const noexcept;
    [[nodiscard]] Layer* find_layer(std::uint64_t id) noexcept;
    [[nodiscard]] static const Layer* find_layer_recursive(const std::vector<Layer>& layers,
                                                           std::uint64_t id) noexcept;
    [[nodiscard]] static Layer* find_layer_recursive(std::vector<Layer>& layers, std::uint64_t id) noexcept;

    // Throws std::invalid_argument "Cannot activate a layer that does not
    // exist" when no layer of the tree has the id.
    void set_active_layer(std::uint64_t id);
    void clear_active_layer() noexcept { active_layer_id_.reset(); }

    // Removes the layer with its subtree. The active layer moves to the
    // top-most remaining layer when it was removed; cached smart-filter
    // results of placed instances no other layer uses are dropped. Every
    // layer whose children are searched counts as changed.
    bool remove_layer(std::uint64_t id);
    static bool remove_layer_recursive(std::vector<Layer>& layers, std::uint64_t id);

    // The top-most layer in stacking order, descending into the last group.
    [[nodiscard]] static std::optional<std::uint64_t> last_layer_id(const std::vector<Layer>& layers);

    // Extra channels. At most maximum_saved_channel_count(false) of them: a
    // PSD file holds 56 channels, the composite's colour channels included.
    //
    // Appends the channel and returns it (valid until the list changes). In
    // this order, each before any change: id 0 throws std::invalid_argument
    // "Document channel id 0 is reserved", an id already used "Document
    // channel ids must be unique", a format other than one-channel gray
    // "Document channels must use 8-bit grayscale pixels", a size other than
    // the canvas "Document channels must match document dimensions", a full
    // list std::length_error "Document has reached Photoshop's 56-channel
    // limit". The next channel id moves past the added id.
    DocumentChannel* add_channel(DocumentChannel channel);
    [[nodiscard]] const DocumentChannel* find_channel(std::uint64_t id) const noexcept;
    [[nodiscard]] DocumentChannel* find_channel(std::uint64_t id) noexcept;
    // 55 for a gray format, 52 for CMYK, 53 for every other colour model; one
    // less when `reserve_one` is set.
    [[nodiscard]] std::size_t maximum_saved_channel_count(bool reserve_one) const noexcept;
    // False when no channel has the id; the others keep their order.
    bool remove_channel(std::uint64_t id);
    // DocumentChannel::set_name on the channel; false when absent.
    bool rename_channel(std::uint64_t id, std::string name);
    // Moves the channel so that it stands at `index`; revisions do not move.
    // An index not below the channel count throws std::out_of_range
    // "Document channel reorder index is out of range", whatever the id.
    bool reorder_channel(std::uint64_t id, std::size_t index);
    // The next id no channel uses, advancing the counter past it. Throws
    // std::overflow_error "No document channel ids remain available" when
    // every id is taken.
    [[nodiscard]] std::uint64_t allocate_channel_id();
    // "Alpha N" for the smallest N ≥ 1 that no channel has as its exact name.
    [[nodiscard]] std::string next_alpha_channel_name() const;

    // Paths. Appends the path and returns it (valid until the list changes).
    // Throws std::invalid_argument "Document path id 0 is reserved", then
    // "Document path ids must be unique", then "A document holds at most one
    // work path". The path id counter does not move.
    DocumentPath* add_path(DocumentPath path);
    [[nodiscard]] const DocumentPath* find_path(std::uint64_t id) const noexcept;
    [[nodiscard]] DocumentPath* find_path(std::uint64_t id) noexcept;
    // The first path of kind work, or null.
    [[nodiscard]] const DocumentPath* work_path() const noexcept;
    [[nodiscard]] DocumentPath* work_path() noexcept;
    // False when no path has the id; the others keep their order.
    bool remove_path(std::uint64_t id);
    // The next id no path uses, advancing the counter past it.
    [[nodiscard]] std::uint64_t allocate_path_id() noexcept;

    // Stores the canvas size (dropping PSD slices when it changes) and gives
    // every feathered mask the new canvas. Layers, channels and guides do not
    // move. Throws std::invalid_argument "Document dimensions cannot be
    // negative".
    void resize_canvas(int width, int height);

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_;
    DocumentColorState color_state_;
    DocumentMetadata metadata_;
    DocumentPrintSettings print_settings_;
    DocumentFileInfo file_info_;
    std::optional<DocumentIndexedPalette> indexed_palette_;
    std::optional<DocumentPaletteEditing> palette_editing_;
    DocumentGridSettings grid_settings_;
    std::vector<DocumentGuide> guides_;
    std::vector<Layer> layers_;
    std::vector<DocumentChannel> channels_;
    std::vector<DocumentPath> paths_;
    std::optional<std::uint64_t> active_layer_id_;
    std::uint64_t next_layer_id_ = 1;
    std::uint64_t next_channel_id_ = 1;
    std::uint64_t next_path_id_ = 1;
};

// Drops the slice (1050) and URL list (1054) records from the raw image
// resources so that slices of the old canvas are not written back. A
// truncated or malformed record ends the walk and the rest stays in place;
// without a dropped record the bytes stay exactly as they were.
void forget_psd_slices(Document& document);

}  // namespace velmor
