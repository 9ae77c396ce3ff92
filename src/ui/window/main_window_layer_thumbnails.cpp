// The Layers panel's thumbnails: the crop, the per-layer cache keyed by the
// render revision and the document size, the refresh of the listed rows'
// pictures in place, and the wiring that hands each row its providers and
// callbacks.

#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QStatusBar>

#include <chrono>
#include <string>
#include <unordered_set>

#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_mask_commands.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_widget_p.h"
#include "ui/panels/layer_thumbnails_p.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t label_revision(const QLabel* label, const char* property) {
    return label->property(property).toULongLong();
}

}  // namespace

void MainWindow::LayerThumbnailCacheEntry::retire_for_extent(int new_width, int new_height) {
    if (new_width == width && new_height == height) {
        return;
    }
    width = new_width;
    height = new_height;
    content_pixmap = QPixmap();
    mask_pixmap = QPixmap();
}

std::optional<Rect> MainWindow::layer_thumbnail_crop(const Layer& layer) const {
    if (!view_.zoom_layer_thumbnails_to_content) {
        return std::nullopt;
    }
    const Rect bounds = layer_pixel_bounds(layer);
    if (const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, bounds);
        visible.has_value() && !visible->empty()) {
        return visible;
    }
    if (!bounds.empty()) {
        return bounds;
    }
    if (layer.mask().has_value() && !layer.mask()->bounds.empty()) {
        return layer.mask()->bounds;
    }
    return std::nullopt;
}

QPixmap MainWindow::cached_layer_content_thumbnail(const Layer& layer, int width, int height) {
    LayerThumbnailCacheEntry& entry = layer_thumbnail_cache_[layer.id()];
    entry.retire_for_extent(width, height);
    const std::uint64_t revision = layer.render_revision();
    // Inline text editing, which hides the missing-font mark, does not exist yet.
    const bool show = true;
    if (entry.content_pixmap.isNull() || revision != entry.content_revision ||
        show != entry.content_shows_font_warning) {
        entry.content_pixmap =
            layer_content_thumbnail(layer, width, height, layer_thumbnail_crop(layer), show,
                                    layer_content_thumbnail_side(view_.layer_thumbnail_size));
        entry.content_revision = revision;
        entry.content_shows_font_warning = show;
    }
    return entry.content_pixmap;
}

QPixmap MainWindow::cached_layer_mask_thumbnail(const Layer& layer, int width, int height) {
    if (!layer.mask().has_value()) {
        return {};
    }
    LayerThumbnailCacheEntry& entry = layer_thumbnail_cache_[layer.id()];
    entry.retire_for_extent(width, height);
    const std::uint64_t revision = layer.render_revision();
    if (entry.mask_pixmap.isNull() || revision != entry.mask_revision) {
        std::optional<Rect> crop;
        if (layer_thumbnail_crop(layer).has_value()) {
            if (const Rect inside = intersect_rect(layer.mask()->bounds, Rect{0, 0, width, height}); !inside.empty()) {
                crop = inside;
            }
        }
        entry.mask_pixmap = layer_mask_thumbnail(layer, width, height, crop,
                                                 layer_mask_thumbnail_side(view_.layer_thumbnail_size));
        entry.mask_revision = revision;
    }
    return entry.mask_pixmap;
}

void MainWindow::refresh_layer_thumbnails() {
    const Clock::time_point start = Clock::now();
    if (layer_list_ == nullptr || !has_active_document()) {
        return;
    }
    const Document& doc = document();
    const int width = static_cast<int>(doc.width());
    const int height = static_cast<int>(doc.height());
    const QSize extent(width, height);
    const bool same_extent = extent == last_thumbnail_extent_;
    last_thumbnail_extent_ = extent;

    int content_refreshed = 0;
    int content_skipped = 0;
    int mask_refreshed = 0;
    int mask_skipped = 0;
    std::unordered_set<std::uint64_t> seen;
    LayerListWidget& list = *layer_list_;
    for (int index = 0; index < list.count(); ++index) {
        QListWidgetItem* item = list.item(index);
        const std::uint64_t id = layer_id_of(item);
        seen.insert(id);
        const Layer* layer = doc.find_layer(id);
        QWidget* row = list.itemWidget(item);
        if (layer == nullptr || row == nullptr) {
            continue;
        }
        if (auto* details = row->findChild<QLabel*>(QStringLiteral("layerRowDetails"))) {
            const QString text =
                layer_row_details_text(*layer, details->property(kLayerRowDetailsClippedProperty).toBool());
            if (text != details->text()) {
                details->setText(text);
            }
        }
        const std::uint64_t revision = layer->render_revision();
        const bool text_layer = layer_is_text(*layer);
        if (auto* content = row->findChild<QLabel*>(QStringLiteral("layerContentThumbnail"));
            content != nullptr && (layer->kind() == LayerKind::pixel || text_layer)) {
            const bool hidden = false;
            if (same_extent && label_revision(content, "velmorContentRevision") == revision &&
                content->property("velmorFontBadgeHidden").toBool() == hidden) {
                ++content_skipped;
            } else {
                content->setPixmap(cached_layer_content_thumbnail(*layer, width, height));
                content->setProperty("velmorContentRevision", QVariant::fromValue<qulonglong>(revision));
                if (text_layer) {
                    content->setProperty("velmorFontBadgeHidden", hidden);
                    content->setToolTip(tooltip_shown_as_typed(layer_content_thumbnail_tooltip(*layer, !hidden)));
                }
                ++content_refreshed;
            }
        }
        if (auto* mask = row->findChild<QLabel*>(QStringLiteral("layerMaskThumbnail"));
            mask != nullptr && layer->mask().has_value()) {
            if (same_extent && label_revision(mask, "velmorMaskRevision") == revision) {
                ++mask_skipped;
            } else {
                mask->setPixmap(cached_layer_mask_thumbnail(*layer, width, height));
                mask->setProperty("velmorMaskRevision", QVariant::fromValue<qulonglong>(revision));
                ++mask_refreshed;
            }
        }
        if (auto* vector = row->findChild<QLabel*>(QStringLiteral("layerVectorMaskThumbnail"));
            vector != nullptr && layer->vector_mask() != nullptr) {
            if (same_extent && label_revision(vector, "velmorMaskRevision") == revision) {
                ++mask_skipped;
            } else {
                vector->setPixmap(layer_vector_mask_thumbnail(*layer->vector_mask(), width, height, std::nullopt,
                                                              vector->width() - 2));
                vector->setProperty("velmorMaskRevision", QVariant::fromValue<qulonglong>(revision));
                ++mask_refreshed;
            }
        }
    }
    // Layers in collapsed folders or filtered out keep their pictures.
    std::erase_if(layer_thumbnail_cache_, [&](const auto& entry) {
        return !seen.contains(entry.first) && doc.find_layer(entry.first) == nullptr;
    });

    if (ui_profile_enabled()) {
        const std::string detail = "content_refreshed=" + std::to_string(content_refreshed) +
                                   " content_skipped=" + std::to_string(content_skipped) +
                                   " mask_refreshed=" + std::to_string(mask_refreshed) +
                                   " mask_skipped=" + std::to_string(mask_skipped);
        log_ui_profile("refresh_layer_thumbnails", elapsed_ms_since(start), detail);
    }
}

QWidget* MainWindow::make_layer_list_row_widget(const LayerListRowSpec& definition,
                                                std::optional<std::uint64_t> active_layer_id,
                                                LayerEditTarget edit_target) {
    const Layer& layer = *definition.layer;
    const Document& doc = document();
    const int width = static_cast<int>(doc.width());
    const int height = static_cast<int>(doc.height());
    const bool active = active_layer_id.has_value() && *active_layer_id == layer.id();

    LayerRowInputs inputs;
    inputs.content_thumbnail = [this, width, height](const Layer& shown) {
        return cached_layer_content_thumbnail(shown, width, height);
    };
    inputs.mask_thumbnail = [this, width, height](const Layer& shown) {
        return cached_layer_mask_thumbnail(shown, width, height);
    };
    inputs.thumbnail_crop = [this](const Layer& shown) { return layer_thumbnail_crop(shown); };
    inputs.depth = definition.depth;
    inputs.ancestors_visible = definition.ancestors_visible;
    inputs.folder_expanded = definition.folder_expanded;
    inputs.inherited_lock_flags = definition.inherited_lock_flags;
    inputs.clipped = definition.clipped;
    inputs.is_background = definition.is_background;
    inputs.content_target_active = active && edit_target == LayerEditTarget::Content;
    inputs.mask_target_active = active && edit_target == LayerEditTarget::LayerMask;
    inputs.vector_mask_target_active = active && edit_target == LayerEditTarget::VectorMask;
    inputs.document_size = QSize(width, height);
    inputs.thumbnail_size = view_.layer_thumbnail_size;
    inputs.document_has_folders = document_has_folders_;
    // Link groups count as they are stored until effective groups are worked out.
    inputs.linked = layer.link_group() != 0;
    inputs.compact_rows = view_.layer_row_options.compact_rows;
    inputs.tint_whole_row = view_.layer_row_options.row_color_mode == LayerRowOptions::RowColorMode::WholeRow;

    // Every callback captures the window only and finds its layer by id.
    const auto not_available = [this](const char* text) {
        return [this, text](std::uint64_t /*id*/) { show_status_error(tr(text)); };
    };
    const auto select_then = [this](std::uint64_t id, bool keep_selection) {
        if (!has_active_document() || document().find_layer(id) == nullptr) {
            return false;
        }
        const std::vector<std::uint64_t> selected = selected_layer_ids();
        if (keep_selection && std::find(selected.begin(), selected.end(), id) != selected.end()) {
            select_layers_in_layer_list(selected, id, true);
        } else {
            select_layers_in_layer_list({id}, id, true);
        }
        if (document().active_layer_id() != id) {
            document().set_active_layer(id);
        }
        return true;
    };
    inputs.on_edit_layer_style = [this, select_then](std::uint64_t id) {
        if (select_then(id, true)) {
            show_status_error(tr("Layer Style is not available yet."));
        }
    };
    inputs.on_edit_shape_appearance = [this, select_then](std::uint64_t id) {
        if (select_then(id, true)) {
            show_status_error(tr("Editing a shape's appearance is not available yet."));
        }
    };
    inputs.on_open_smart_object = [this, select_then](std::uint64_t id) {
        if (select_then(id, false)) {
            show_status_error(tr("Editing smart object contents is not available yet."));
        }
    };
    inputs.on_toggle_clipping = [this, select_then](std::uint64_t id) {
        if (select_then(id, false)) {
            show_status_error(tr("Clipping from the Layers panel is not available yet."));
        }
    };
    inputs.on_toggle_folder = [this](std::uint64_t /*id*/, LayerFolderToggleScope /*scope*/) {
        show_status_error(tr("Opening and closing folders is not available yet."));
    };
    inputs.on_set_mask_linked = [this, select_then](std::uint64_t id, bool linked) {
        if (select_then(id, true)) {
            set_active_layer_mask_linked(*this, linked, MaskCommandScope::ActiveLayer);
        }
    };
    inputs.on_set_vector_mask_linked = [this, select_then](std::uint64_t id, bool linked) {
        if (select_then(id, true)) {
            set_active_layer_vector_mask_linked(*this, linked, MaskCommandScope::ActiveLayer);
        }
    };
    inputs.on_select_linked_layers = not_available("Selecting linked layers is not available yet.");
    inputs.on_make_ordinary_layer = [this] {
        if (has_active_document()) {
            layer_from_background();
        }
    };
    return make_layer_row_widget(layer, definition.item, layer_list_, inputs);
}

}  // namespace velmor::ui
