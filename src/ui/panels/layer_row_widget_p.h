#pragma once

// The widget a Layers panel item shows: the main row of one layer with its
// eye, tree indent, folder disclosure, clipping badge, content, mask and
// vector-mask thumbnails and their link buttons, name, details line, badges,
// lock strip and colour label. The caller computes every state flag; the
// row reads the layer and never edits the document. Each control restyles
// itself and posts its callback to the next event-loop turn with the list
// (`parent`) as context, so a call outlives neither the list nor needs the
// row. Style sheets and the list's hit tests find the parts by object name.
// GUI thread only.

#include <QPixmap>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/model/rect.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/layer_row_options.h"

class QListWidgetItem;
class QWidget;

namespace velmor {
class Layer;
}  // namespace velmor

namespace velmor::ui {

// The reach of a folder disclosure click.
enum class LayerFolderToggleScope : int { ThisFolder = 0, WithNestedFolders = 1, AllFolders = 2 };

// The content thumbnail's side: 0 for None, 20, 28, 48; 28 for any other value.
[[nodiscard]] int layer_content_thumbnail_side(LayerThumbnailSize size) noexcept;
// The mask thumbnails' side: as the content's, but 20 for None.
[[nodiscard]] int layer_mask_thumbnail_side(LayerThumbnailSize size) noexcept;
// The main row's fixed height.
[[nodiscard]] int layer_main_row_height(LayerThumbnailSize size, bool compact) noexcept;

struct LayerRowInputs {
    using IdCallback = std::function<void(std::uint64_t)>;
    using PixmapProvider = std::function<QPixmap(const Layer&)>;

    // Providers, called while the row is built; empty ones make the row render itself.
    PixmapProvider content_thumbnail;
    PixmapProvider mask_thumbnail;
    std::function<std::optional<Rect>(const Layer&)> thumbnail_crop;

    int depth = 0;
    bool ancestors_visible = true;
    bool folder_expanded = true;
    unsigned inherited_lock_flags = 0;
    bool content_target_active = false;
    bool mask_target_active = false;
    bool vector_mask_target_active = false;
    bool smart_filter_mask_target_active = false;
    bool smart_filter_mask_editable = false;
    bool effects_expanded = false;
    bool smart_filters_expanded = true;
    bool clipped = false;
    bool is_background = false;
    bool linked = false;
    bool document_has_folders = false;
    bool compact_rows = false;
    bool tint_whole_row = false;
    QSize document_size;
    LayerThumbnailSize thumbnail_size = LayerThumbnailSize::Medium;

    // Fired on the next turn with the row's layer id.
    std::function<void(std::uint64_t, LayerFolderToggleScope)> on_toggle_folder;
    std::function<void(std::uint64_t, bool)> on_set_mask_linked;
    std::function<void(std::uint64_t, bool)> on_set_vector_mask_linked;
    IdCallback on_edit_layer_style;
    IdCallback on_open_smart_object;
    IdCallback on_edit_shape_appearance;
    IdCallback on_toggle_clipping;
    IdCallback on_select_linked_layers;
    std::function<void()> on_make_ordinary_layer;
    // The sub-rows' callbacks; indexes are execution indexes of the smart
    // filters, or an effect's index among the effects of its kind.
    std::function<void(std::uint64_t, bool)> on_set_smart_filters_enabled;
    std::function<void(std::uint64_t, std::size_t, bool)> on_set_smart_filter_enabled;
    std::function<void(std::uint64_t, std::size_t)> on_edit_smart_filter;
    std::function<void(std::uint64_t, std::size_t)> on_duplicate_smart_filter;
    // A step of -1 runs the filter one place later, one row higher.
    std::function<void(std::uint64_t, std::size_t, int)> on_move_smart_filter;
    std::function<void(std::uint64_t, std::size_t)> on_delete_smart_filter;
    IdCallback on_delete_smart_filters;
    IdCallback on_toggle_smart_filters_expanded;
    std::function<void(std::uint64_t, bool)> on_set_effects_visible;
    std::function<void(std::uint64_t, LayerStyleEffect, std::size_t, bool)> on_set_effect_enabled;
    std::function<void(std::uint64_t, LayerStyleEffect, std::size_t)> on_edit_effect;
    IdCallback on_toggle_effects_expanded;
};

// A new row named "layerRowWidget", parented to `parent`; the eye writes the
// check state of `item` (may be null). When `parent` is the layer list, the
// list filters the events of the row's parts.
[[nodiscard]] QWidget* make_layer_row_widget(const Layer& layer, QListWidgetItem* item, QWidget* parent,
                                             const LayerRowInputs& inputs);

}  // namespace velmor::ui
