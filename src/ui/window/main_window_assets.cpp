// The window's side of the asset library: the Assets dock, layers kept as
// assets (each root layer becomes a small document that the library encodes
// and writes in the background), assets placed into documents in one undo
// step, and asset drags onto canvases and document tabs.

#include <exception>
#include <memory>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/rect.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/assets_panel.h"
#include "ui/presets/asset_library.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/main_window.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// The largest width or height, in pixels, of the document made for an asset; a layer that exceeds
// it on either side is skipped with a message.
constexpr int kMaxAssetSide = 30000;

// Adds the bounds of the layer and of all its descendants to the rectangle passed in, which the
// caller starts out empty.
void unite_tree_render_bounds(const Layer& layer, Rect& bounds) {
    bounds = unite_rect(bounds, layer_render_bounds(layer));
    for (const Layer& child : layer.children()) {
        unite_tree_render_bounds(child, bounds);
    }
}

// Runs later through the library's background task, so it works from its argument alone and
// touches no window state. A failed write is returned as an error text instead of an exception,
// and no thumbnail is drawn then.
AssetLibrary::EncodedAsset encode_asset(const Document& document) {
    AssetLibrary::EncodedAsset result;
    try {
        result.bytes = psd::DocumentIo::write_layered_rgb8(document, psd::WriteOptions{});
    } catch (const std::exception& error) {
        result.error = translate_data_text(std::string(error.what()));
        return result;
    }
    result.thumbnail = render_asset_thumbnail(document);
    return result;
}

}  // namespace

void MainWindow::finish_pending_asset_writes() {
    if (asset_library_ != nullptr) {
        asset_library_->finish_pending_adds();
    }
}

void MainWindow::add_selected_layers_to_assets() {
    if (asset_library_ == nullptr || !has_active_document()) {
        return;
    }
    select_only_layer_if_none_active();
    // Checked here first, so that the Assets dock is not opened when there is nothing to add.
    const std::vector<std::uint64_t> roots =
        root_drop_layer_ids(session().document.layers(), selected_or_active_layer_ids());
    if (roots.empty()) {
        show_status_error(tr("Select a layer to add to Assets"));
        return;
    }
    show_panel(*this, QStringLiteral("assetsDock"));
    (void)add_layers_to_assets(session(), roots);
}

// Returns how many assets were queued, not how many were written, as encoding happens later. A
// layer that cannot be kept is skipped and the others go on; if several fail, the last error is
// the one shown.
int MainWindow::add_layers_to_assets(DocumentSession& session, const std::vector<std::uint64_t>& layer_ids) {
    if (asset_library_ == nullptr || assets_panel_ == nullptr) {
        return 0;
    }
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return 0;
    }
    // An open transform or text edit belongs to the active canvas. It is finished first if that
    // canvas shows this session, so the asset holds what the user sees.
    if (active_canvas_ != nullptr && session_for_canvas(active_canvas_) == &session) {
        if (active_canvas_->free_transform_active()) {
            active_canvas_->commit_free_transform();
        }
        finish_active_text_editor();
    }
    asset_library_->ensure_loaded();
    const Document& source = session.document;
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(source.layers(), layer_ids);
    if (roots.empty()) {
        show_status_error(tr("Select a layer to add to Assets"));
        return 0;
    }
    if (asset_library_->directory().isEmpty()) {
        show_status_error(tr("There is no folder to keep assets in"));
        return 0;
    }
    // Only a name for the copy's checks; nothing is written there.
    const QString target_path = QDir(asset_library_->directory()).filePath(QStringLiteral("asset.psd"));
    const QString category = assets_panel_->current_category_id();
    const Layer* background = background_layer(source.layers(), source.width(), source.height());
    QString error;
    int queued = 0;
    for (const std::uint64_t id : roots) {
        const Layer* layer = source.find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        Rect bounds{};
        unite_tree_render_bounds(*layer, bounds);
        // Normally the asset is cut to the layer's bounds. Layers without visible bounds, and
        // those whose smart filters would have to be drawn again after a move, keep the full
        // canvas size and a zero offset.
        const bool whole = bounds.empty() || move_layer_requires_smart_filter_rerender(*layer);
        const int width = whole ? source.width() : bounds.width;
        const int height = whole ? source.height() : bounds.height;
        // Brings the layer's top left corner to the asset's origin: bounds at 40,30 of 200 x 100
        // give a 200 x 100 document and an offset of -40,-30.
        const QPoint offset = whole ? QPoint(0, 0) : QPoint(-bounds.x, -bounds.y);
        const QString name = QString::fromStdString(layer->name());
        if (width < 1 || height < 1 || width > kMaxAssetSide || height > kMaxAssetSide) {
            error = tr("\"%1\" is too large to keep as an asset").arg(name);
            continue;
        }
        // The asset takes over pixel format, colour state, print settings and global light so that
        // the layer looks the same there. The display exposure is reset, as it belongs to how the
        // source is being viewed.
        Document asset(width, height, source.format());
        asset.color_state() = source.color_state();
        asset.color_state().display_exposure = 0.0f;
        asset.print_settings() = source.print_settings();
        asset.set_global_light(source.metadata().global_light);
        CrossDocumentLayerPlacement placement;
        placement.offset = offset;
        placement.keep_names = true;
        QString copy_error;
        const std::vector<std::uint64_t> copied = copy_layers_between_documents(
            source, session.file_path, {id}, asset, target_path, placement, [] { return true; }, &copy_error);
        if (copied.empty()) {
            error = copy_error;
            continue;
        }
        // A background layer carries locks that suit its own document; they are cleared on the
        // copy, with the source's size used to recognise it.
        if (background != nullptr && background->id() == id) {
            if (Layer* first = asset.find_layer(copied.front())) {
                clear_background_locks_if_copy_of_background(*first, id, source.layers(), source.width(),
                                                             source.height());
            }
        }
        // The background task shares a constant document, so it reads neither the source session
        // nor anything that the user can still edit.
        auto shared = std::make_shared<const Document>(std::move(asset));
        asset_library_->add_asset_in_background(category, name, [shared] { return encode_asset(*shared); });
        ++queued;
    }
    if (!error.isEmpty()) {
        show_status_error(error);
    }
    return queued;
}

void MainWindow::place_assets_in_active_document(const QStringList& asset_ids) {
    if (!has_active_document()) {
        show_status_error(tr("Open a document to place an asset in"));
        return;
    }
    (void)place_assets(asset_ids, session().id, CrossDocumentLayerPlacement{});
}

// Takes a session id and not a pointer, since a drop calls this later, when the session may be
// gone. All assets are placed or none: true means that the document changed in one undo step.
bool MainWindow::place_assets(const QStringList& asset_ids, qint64 session_id,
                              const CrossDocumentLayerPlacement& placement) {
    if (asset_library_ == nullptr || asset_ids.isEmpty() || tearing_down_ || session_with_id(session_id) == nullptr) {
        return false;
    }
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return false;
    }
    DocumentSession* target = session_with_id(session_id);
    if (session_for_canvas(active_canvas_) != target) {
        activate_document_session(*target);
    }
    if (active_canvas_ != nullptr && active_canvas_->free_transform_active()) {
        active_canvas_->commit_free_transform();
    }
    finish_active_text_editor();
    // Activating the session and finishing its open edits can run a good deal of window code, so
    // the session is looked up again before it is used.
    target = session_with_id(session_id);
    if (target == nullptr) {
        return false;
    }
    // The assets are copied into a working document. If a later one fails, the function returns
    // and the real document has not been touched.
    Document working = target->document;
    std::vector<std::uint64_t> placed_ids;
    QStringList placed_names;
    for (const QString& asset_id : asset_ids) {
        const AssetEntry* entry = asset_library_->find_asset(asset_id);
        // An asset no longer in the library is passed over, while one that is found but cannot be
        // read stops the whole placement.
        if (entry == nullptr) {
            continue;
        }
        const QString name = entry->name.isEmpty() ? tr("Untitled") : entry->name;
        std::optional<Document> asset = read_asset_document(asset_library_->read_asset_bytes(asset_id));
        if (!asset || asset->layers().empty()) {
            show_status_error(tr("The asset \"%1\" could not be read").arg(name));
            return false;
        }
        if (const Layer* background = background_layer(asset->layers(), asset->width(), asset->height())) {
            if (Layer* editable = asset->find_layer(background->id())) {
                // Clears bits 0, 2 and 3 of the lock flags and keeps the rest, so 0xF becomes 0x2.
                // This changes the loaded document only, not the asset's file.
                set_layer_lock_flags(*editable, layer_lock_flags(*editable) & ~0xDu);
            }
        }
        std::vector<std::uint64_t> ids;
        for (auto it = asset->layers().rbegin(); it != asset->layers().rend(); ++it) {
            ids.push_back(it->id());
        }
        QString error;
        const std::vector<std::uint64_t> copied = copy_layers_between_documents(
            *asset, asset_library_->asset_path(asset_id), ids, working, target->file_path, placement,
            [] { return true; }, &error);
        if (copied.empty()) {
            show_status_error(!error.isEmpty() ? error : tr("The asset \"%1\" could not be placed").arg(name));
            return false;
        }
        // Later assets go in front: if the first gives 7, 8 and the second 9, the list is 9, 7, 8,
        // and 9 becomes the active layer below.
        placed_ids.insert(placed_ids.begin(), copied.begin(), copied.end());
        placed_names.append(name);
    }
    if (placed_ids.empty()) {
        return false;
    }
    // Taken after all copies have succeeded and just before the document is replaced, so the
    // history gets one step and a failure leaves none.
    push_undo_snapshot(*target, tr("Place asset"), 0);
    target->document = std::move(working);
    refresh_layer_list(false);
    refresh_layer_controls();
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed();
    }
    select_layers_in_layer_list(placed_ids, placed_ids.front(), false);
    update_undo_redo_actions();
    statusBar()->showMessage(placed_names.size() == 1
                                 ? tr("Placed the asset \"%1\"").arg(placed_names.front())
                                 : tr("Placed %n asset(s)", nullptr, static_cast<int>(placed_names.size())));
    return true;
}

// Returns true if the event was an asset drag over a canvas or the tab bar, even when it is
// refused; false leaves other events to their usual handling.
bool MainWindow::handle_asset_drag_event(QObject* watched, QEvent* event) {
    if (event == nullptr || document_tabs_ == nullptr || tearing_down_ || asset_library_ == nullptr) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return false;
    }
    auto* canvas = qobject_cast<CanvasWidget*>(watched);
    QTabBar* tab_bar = document_tabs_->tabBar();
    const bool on_tabs = watched != nullptr && watched == tab_bar;
    if (canvas == nullptr && !on_tabs) {
        return false;
    }
    // Drag enter and drag move events derive from QDropEvent in Qt, so one cast serves the three
    // types let through above.
    auto* drag = static_cast<QDropEvent*>(event);
    QStringList ids = asset_ids_from_mime_data(drag->mimeData());
    if (ids.isEmpty()) {
        return false;
    }
    const QPoint position = drag->position().toPoint();
    int tab = -1;
    if (on_tabs) {
        tab = tab_bar->tabAt(position);
        // Beside the tabs tabAt gives -1, which leaves no canvas and so no target, and the drag is
        // refused below.
        canvas = tab >= 0 ? qobject_cast<CanvasWidget*>(document_tabs_->widget(tab)) : nullptr;
    }
    const DocumentSession* target = canvas != nullptr ? session_for_canvas(canvas) : nullptr;
    const bool own = asset_drag_is_from_this_process(drag->mimeData());
    if (!own || preview_dialog_edit_locked() || target == nullptr) {
        if (on_tabs) {
            hide_tab_strip_highlight();
        }
        // The message waits for the drop, so it is not repeated with each mouse move during the
        // drag.
        if (type == QEvent::Drop && own && target != nullptr && preview_dialog_edit_locked()) {
            (void)show_preview_dialog_edit_lock_message();
        }
        drag->ignore();
        return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (type != QEvent::Drop) {
        if (on_tabs) {
            const QRect rect = tab_bar->tabRect(tab);
            // The tab's rectangle is relative to the tab bar, while the highlight is positioned in
            // the tab widget, so its corner is mapped across.
            show_tab_strip_highlight(QRect(tab_bar->mapTo(document_tabs_, rect.topLeft()), rect.size()));
        }
        return true;
    }
    CrossDocumentLayerPlacement placement;
    if (on_tabs) {
        hide_tab_strip_highlight();
    } else {
        // A drop on a canvas centres the asset under the pointer. A drop on a tab has no position
        // in the document, so the placement keeps its defaults.
        placement.centre = canvas->document_position(position);
    }
    // The drag finishes before the document changes.
    QTimer::singleShot(0, this, [this, ids = std::move(ids), id = target->id, placement] {
        // By now the window may have begun to close, or the session may have gone; the first is
        // checked here, the second by place_assets through the id.
        if (!tearing_down_) {
            (void)place_assets(ids, id, placement);
        }
    });
    return true;
}

}  // namespace velmor::ui
