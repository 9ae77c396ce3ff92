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
#include "core/model/layer_id_index.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_widget_p.h"
#include "ui/panels/layer_thumbnails_p.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

using Clock = std::chrono::steady_clock;

// A label that never got the property yields an invalid QVariant, which reads as 0.
std::uint64_t label_revision(const QLabel* label, const char* property) {
    return label->property(property).toULongLong();
}

}  // namespace

// Both pictures are drawn for one document size, so a change of either side drops both. The stored
// revisions may stay, because the callers redraw whenever a pixmap is null, even if its revision
// matches.
void MainWindow::LayerThumbnailCacheEntry::retire_for_extent(int new_width, int new_height) {
    if (new_width == width && new_height == height) {
        return;
    }
    width = new_width;
    height = new_height;
    content_pixmap = QPixmap();
    mask_pixmap = QPixmap();
}

// No value means the thumbnail is drawn uncropped. The candidates run from tightest to loosest:
// the bounds of visible pixels, then all pixel bounds, then the mask's bounds, which still frame a
// layer that has no pixels.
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

// Looking up the id creates an empty entry for a layer seen for the first time; its null pixmap
// then forces the first drawing. The entry is shared with the mask thumbnail, but each picture has
// its own revision, so one can be current while the other is stale.
QPixmap MainWindow::cached_layer_content_thumbnail(const Layer& layer, int width, int height) {
    LayerThumbnailCacheEntry& entry = layer_thumbnail_cache_[layer.id()];
    entry.retire_for_extent(width, height);
    const std::uint64_t revision = layer.render_revision();
    // The layer under inline text editing shows no missing-font mark.
    const std::optional<std::uint64_t> live_text = live_text_session_layer_id();
    const bool show = !(live_text.has_value() && *live_text == layer.id());
    // The font mark is compared separately from the revision, because starting or ending a text
    // edit need not change the layer. A picture cached at revision 7 with the mark is redrawn when
    // editing starts, although the revision is still 7.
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
    // Returning before the cache is touched means a layer without a mask gets no entry from here.
    if (!layer.mask().has_value()) {
        return {};
    }
    LayerThumbnailCacheEntry& entry = layer_thumbnail_cache_[layer.id()];
    entry.retire_for_extent(width, height);
    const std::uint64_t revision = layer.render_revision();
    if (entry.mask_pixmap.isNull() || revision != entry.mask_revision) {
        std::optional<Rect> crop;
        // The content crop serves only as a switch here: if there is one, the mask is framed by
        // its own bounds, cut to the document. In a document 800 wide, a mask reaching from x =
        // -100 to 200 is framed from 0 to 200. A mask wholly outside gets no crop.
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

// Updates the pictures on existing row widgets without rebuilding the list, so selection and
// scroll position are not disturbed. Each label carries the revision it was last drawn from, and a
// label is redrawn only if that differs or the document size has changed.
void MainWindow::refresh_layer_thumbnails() {
    const Clock::time_point start = Clock::now();
    if (layer_list_ == nullptr || !has_active_document()) {
        return;
    }
    const Document& doc = document();
    const int width = static_cast<int>(doc.width());
    const int height = static_cast<int>(doc.height());
    const QSize extent(width, height);
    // The comparison must come before the new size is stored. A resize makes every label stale at
    // once, even where the layer's revision still matches.
    const bool same_extent = extent == last_thumbnail_extent_;
    last_thumbnail_extent_ = extent;

    const std::optional<std::uint64_t> live_text = live_text_session_layer_id();
    int content_refreshed = 0;
    int content_skipped = 0;
    int mask_refreshed = 0;
    int mask_skipped = 0;
    std::unordered_set<std::uint64_t> seen;
    // The index is built once for the whole pass, so a row's layer is not searched for through the
    // tree each time.
    const LayerIdIndex layers(doc.layers());
    LayerListWidget& list = *layer_list_;
    for (int index = 0; index < list.count(); ++index) {
        QListWidgetItem* item = list.item(index);
        const std::uint64_t id = layer_id_of(item);
        // Recorded before the checks below, so a row that is skipped still counts as listed when
        // the cache is pruned.
        seen.insert(id);
        // Rows without their widget yet take fresh pictures when they get one.
        QWidget* row = list.itemWidget(item);
        const Layer* layer = row != nullptr ? layers.find(id) : nullptr;
        if (layer == nullptr) {
            continue;
        }
        // The details text is compared first, and an unchanged label is not set again. Whether the
        // row is clipped is read back from the label's property, as the layer alone is not asked
        // for it here.
        if (auto* details = row->findChild<QLabel*>(QStringLiteral("layerRowDetails"))) {
            const QString text =
                layer_row_details_text(*layer, details->property(kLayerRowDetailsClippedProperty).toBool());
            if (text != details->text()) {
                details->setText(text);
            }
        }
        const std::uint64_t revision = layer->render_revision();
        const bool text_layer = layer_is_text(*layer);
        // Only pixel and text layers have their content picture renewed here. A missing content
        // label is passed over.
        if (auto* content = row->findChild<QLabel*>(QStringLiteral("layerContentThumbnail"));
            content != nullptr && (layer->kind() == LayerKind::pixel || text_layer)) {
            const bool hidden = live_text.has_value() && *live_text == layer->id();
            // For a text layer the font mark's state must match as well as the revision. Other
            // layers never get the property, so it reads false, which equals hidden because the
            // layer being edited inline is a text layer.
            if (same_extent && label_revision(content, "velmorContentRevision") == revision &&
                content->property("velmorFontBadgeHidden").toBool() == hidden) {
                ++content_skipped;
            } else {
                content->setPixmap(cached_layer_content_thumbnail(*layer, width, height));
                // The stamp is written together with the picture. Without it the next pass would
                // see an old revision and draw the label again.
                content->setProperty("velmorContentRevision", QVariant::fromValue<qulonglong>(revision));
                if (text_layer) {
                    content->setProperty("velmorFontBadgeHidden", hidden);
                    content->setToolTip(tooltip_shown_as_typed(layer_content_thumbnail_tooltip(*layer, !hidden)));
                }
                ++content_refreshed;
            }
        }
        // The mask is checked apart from the content, against the same layer revision but with a
        // stamp on its own label.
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
        // The vector mask picture is drawn directly and not kept in the cache, so the label's
        // stamp is what prevents needless drawing. It uses the same property name as the layer
        // mask, which does not clash because the labels are different objects, and it is counted
        // with the masks.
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
        // An entry goes only when its layer is neither listed nor found in the document. If layer
        // 12 is deleted and its row is gone, its pictures are dropped; if its folder is merely
        // closed, the index still finds it and they stay.
        return !seen.contains(entry.first) && layers.find(entry.first) == nullptr;
    });

    // The detail text is put together only when profiling is on, so a normal refresh does not pay
    // for it.
    if (ui_profile_enabled()) {
        const std::string detail = "content_refreshed=" + std::to_string(content_refreshed) +
                                   " content_skipped=" + std::to_string(content_skipped) +
                                   " mask_refreshed=" + std::to_string(mask_refreshed) +
                                   " mask_skipped=" + std::to_string(mask_skipped);
        log_ui_profile("refresh_layer_thumbnails", elapsed_ms_since(start), detail);
    }
}

// Gathers all that a row shows or can trigger into one inputs object, then builds the widget from
// it. The definition's layer pointer must not be null. State such as depth and expansion is copied
// as it is now, while the callbacks look things up when they run.
QWidget* MainWindow::make_layer_list_row_widget(const LayerListRowDefinition& definition,
                                                std::optional<std::uint64_t> active_layer_id,
                                                LayerEditTarget edit_target,
                                                std::optional<std::uint64_t> live_text_layer_id) {
    const Layer& layer = *definition.layer;
    const DocumentSession& owner = session();
    const Document& doc = owner.document;
    const int width = static_cast<int>(doc.width());
    const int height = static_cast<int>(doc.height());
    const bool active = active_layer_id.has_value() && *active_layer_id == layer.id();

    LayerRowInputs inputs;
    // The providers go through the cache, so building a row again for an unchanged layer reuses
    // its picture. Width and height are captured by value: they are the document's size at the
    // time the row is built.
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
    // At most one of these four flags is true, because the edit target has a single value. On a
    // row that is not active all four are false.
    inputs.content_target_active = active && edit_target == LayerEditTarget::Content;
    inputs.mask_target_active = active && edit_target == LayerEditTarget::LayerMask;
    inputs.smart_filter_mask_target_active = active && edit_target == LayerEditTarget::SmartFilterMask;
    inputs.vector_mask_target_active = active && edit_target == LayerEditTarget::VectorMask;
    inputs.smart_filter_mask_editable = smart_filter_mask_document_editing_supported(width, height);
    inputs.document_size = QSize(width, height);
    // The two sets have opposite meanings: one lists layers whose effects are open, the other
    // layers whose smart filters are closed. A layer in neither set therefore shows its effects
    // closed and its smart filters open.
    inputs.effects_expanded = owner.expanded_fx_layers.contains(layer.id());
    inputs.smart_filters_expanded = !owner.collapsed_filter_layers.contains(layer.id());
    inputs.thumbnail_size = view_.layer_thumbnail_size;
    inputs.document_has_folders = document_has_folders_;
    // The layer's own group is tested first, which spares unlinked layers the search through the
    // tree. A group number alone is not enough for the link mark; the effective group must be
    // nonzero too.
    inputs.linked = layer.link_group() != 0 && effective_link_group(doc.layers(), layer.id()) != 0;
    inputs.compact_rows = view_.layer_row_options.compact_rows;
    inputs.tint_whole_row = view_.layer_row_options.row_color_mode == LayerRowOptions::RowColorMode::WholeRow;

    // Every callback captures the window only and finds its layer by id.
    const auto layer_exists = [this](std::uint64_t id) {
        return has_active_document() && document().find_layer(id) != nullptr;
    };
    // Calls document() without a check, so it may run only after layer_exists has said yes. It
    // covers the case where selecting stopped early, for instance because the layer got no row,
    // and so did not make the layer active.
    const auto make_active = [this](std::uint64_t id) {
        if (document().active_layer_id() != id) {
            document().set_active_layer(id);
        }
    };
    // A selected row keeps the multi-selection and becomes current; another
    // row is selected alone.
    const auto select_then_edit = [this, layer_exists, make_active](std::uint64_t id) {
        if (!layer_exists(id)) {
            return false;
        }
        // With layers 4, 5 and 6 selected, a click on 5 keeps all three and makes 5 current, while
        // a click on 9 selects 9 alone.
        const std::vector<std::uint64_t> selected = selected_layer_ids();
        if (std::find(selected.begin(), selected.end(), id) != selected.end()) {
            select_layers_in_layer_list(selected, id, true);
        } else {
            reveal_layer_in_layer_list(id, true);
        }
        // The layer is looked up a second time because selecting runs a good deal of other code in
        // between. False tells the caller to leave its command undone.
        if (layer_exists(id)) {
            make_active(id);
            return true;
        }
        return false;
    };
    // Unlike select_then_edit, this does not look at the present selection and goes straight to
    // revealing the one layer. It serves the commands that open a smart object or toggle clipping.
    const auto reveal_then_run = [this, layer_exists, make_active](std::uint64_t id) {
        if (!layer_exists(id)) {
            return false;
        }
        reveal_layer_in_layer_list(id, true);
        if (layer_exists(id)) {
            make_active(id);
            return true;
        }
        return false;
    };
    inputs.on_edit_layer_style = [this, select_then_edit](std::uint64_t id) {
        if (select_then_edit(id)) {
            edit_active_layer_style(*this, std::nullopt, 0, true, LayerStyleStartPage::options);
        }
    };
    inputs.on_edit_shape_appearance = [this, select_then_edit](std::uint64_t id) {
        if (select_then_edit(id)) {
            (void)edit_active_shape_appearance();
        }
    };
    inputs.on_open_smart_object = [this, reveal_then_run](std::uint64_t id) {
        if (reveal_then_run(id)) {
            open_smart_object_contents();
        }
    };
    inputs.on_toggle_clipping = [this, reveal_then_run](std::uint64_t id) {
        if (reveal_then_run(id)) {
            toggle_active_layer_clipping();
        }
    };
    inputs.on_toggle_folder = [this](std::uint64_t id, LayerFolderToggleScope scope) {
        // Three scopes lead to two calls: all folders go to the first, and the second takes true
        // if nested folders follow along or false for the one folder.
        if (scope == LayerFolderToggleScope::AllFolders) {
            toggle_all_layer_folders_expanded(id);
        } else {
            toggle_layer_folder_expanded(id, scope == LayerFolderToggleScope::WithNestedFolders);
        }
    };
    // A multi-selection may survive select_then_edit, so the ActiveLayer scope is passed to
    // confine the change to the layer whose link was clicked.
    inputs.on_set_mask_linked = [this, select_then_edit](std::uint64_t id, bool linked) {
        if (select_then_edit(id)) {
            set_active_layer_mask_linked(*this, linked, MaskCommandScope::ActiveLayer);
        }
    };
    inputs.on_set_vector_mask_linked = [this, select_then_edit](std::uint64_t id, bool linked) {
        if (select_then_edit(id)) {
            set_active_layer_vector_mask_linked(*this, linked, MaskCommandScope::ActiveLayer);
        }
    };
    inputs.on_select_linked_layers = [this](std::uint64_t id) {
        if (!has_active_document() || preview_dialog_edit_locked()) {
            return;
        }
        // Ids are kept here rather than layer pointers, as closing the text editor can change the
        // document. select_layers_in_layer_list skips any id that no longer exists.
        const std::vector<std::uint64_t> linked = linked_layer_ids(document().layers(), id);
        if (linked.empty()) {
            return;
        }
        // An open text edit is ended before the selection moves to other layers, and the options
        // bar is refreshed last so that it reflects the new selection.
        finish_active_text_editor();
        select_layers_in_layer_list(linked, id, true);
        refresh_options_bar(*this);
    };
    inputs.on_make_ordinary_layer = [this] {
        if (has_active_document()) {
            layer_from_background();
        }
    };
    // The effect and smart-filter callbacks have to be filled in before the widget is made,
    // because the row gets its inputs in the next call.
    wire_layer_sub_row_callbacks(inputs);

    QWidget* row = make_layer_row_widget(layer, definition.item, layer_list_, inputs);
    // Marks a row built during an inline text edit as having no font mark.
    // refresh_layer_thumbnails compares this flag, so without it the next pass would take the
    // fresh picture for stale and draw it again.
    if (live_text_layer_id.has_value() && *live_text_layer_id == layer.id() && layer_is_text(layer)) {
        if (auto* content = row->findChild<QLabel*>(QStringLiteral("layerContentThumbnail"))) {
            content->setProperty("velmorFontBadgeHidden", true);
            content->setToolTip(tooltip_shown_as_typed(layer_content_thumbnail_tooltip(layer, false)));
        }
    }
    return row;
}

}  // namespace velmor::ui
