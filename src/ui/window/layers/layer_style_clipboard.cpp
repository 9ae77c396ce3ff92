/*
 * Copies one layer's style into a clipboard object owned by the window, pastes it onto other
 * layers, clears styles, and keeps the matching actions enabled or disabled. Copying stores
 * values, patterns included, so a later paste doesn't need the source document. Paste and delete
 * both gather target ids first and return without an undo step when there are none; after the
 * snapshot they look each layer up again, edit it and unite the areas it covered before and after.
 * One shared closing step then refreshes the layer list, the controls and the canvas.
 */
#include "ui/window/layers/layer_style_clipboard.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/color/blend_if.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/pattern_store.h"
#include "core/model/rect.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_content.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// An empty `blend_if` or `restricted_channels` means the source layer's value couldn't be copied;
// paste then leaves the target's own value alone instead of resetting it.
struct LayerStyleClipboard {
    LayerStyle style;
    std::optional<LayerBlendIf> blend_if;
    std::optional<std::uint8_t> restricted_channels;
    std::vector<PatternResource> patterns;
};

// The window's clipboard: it outlives document switches.
class LayerStyleClipboardHolder : public QObject {
public:
    // The object name is the key clipboard_of() searches by, so no other direct child of the
    // window may use it.
    explicit LayerStyleClipboardHolder(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("layerStyleClipboard"));
    }
    std::optional<LayerStyleClipboard> clipboard;
};

// Creates the holder on first use, even when only the action states are being refreshed. The
// window is its parent and deletes it, so the returned reference must not outlive the window.
std::optional<LayerStyleClipboard>& clipboard_of(MainWindow& window) {
    auto* holder =
        window.findChild<LayerStyleClipboardHolder*>(QStringLiteral("layerStyleClipboard"), Qt::FindDirectChildrenOnly);
    if (holder == nullptr) {
        holder = new LayerStyleClipboardHolder(&window);
    }
    return holder->clipboard;
}

QAction* action_named(const MainWindow& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

// The selected layers that exist, in selection order.
std::vector<const Layer*> selected_layers(const MainWindow& window) {
    // These pointers lead into the current document, so paste and delete keep only ids from them
    // across the undo snapshot.
    std::vector<const Layer*> out;
    for (const std::uint64_t id : window.selected_or_active_layer_ids()) {
        if (const Layer* layer = window.document().find_layer(id)) {
            out.push_back(layer);
        }
    }
    return out;
}

// Returns 0 when there is no Background; callers compare ids with it directly, which relies on no
// layer having id 0.
std::uint64_t background_id(const Document& document) {
    const Layer* background = background_layer(document.layers(), document.width(), document.height());
    return background != nullptr ? background->id() : 0;
}

void finish_style_edit(MainWindow& window, const Rect& changed) {
    window.refresh_layer_list();
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed(changed.empty() ? QRect()
                                                 : QRect(changed.x, changed.y, changed.width, changed.height));
    }
}

}  // namespace

void copy_active_layer_style(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    const std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    const Document& document = window.document();
    // With several layers selected this stays null and the clipboard keeps what it held before.
    const Layer* layer = ids.size() == 1 ? document.find_layer(ids.front()) : nullptr;
    if (layer != nullptr) {
        LayerStyleClipboard copy;
        copy.style = layer->layer_style();
        if (layer->blend_if_payload_status() != BlendIfPayloadStatus::unsupported) {
            copy.blend_if = layer->blend_if();
        }
        if (layer->channel_restriction_supported()) {
            copy.restricted_channels = layer->restricted_channels();
        }
        // A pattern the style refers to but the document's store lacks is skipped; at paste time
        // ensure_patterns_for_style still gets the window's pattern library.
        std::vector<std::string> pattern_ids;
        collect_referenced_pattern_ids(copy.style, pattern_ids);
        for (const std::string& id : pattern_ids) {
            if (const PatternResource* found = document.metadata().pattern_store.find(id)) {
                copy.patterns.push_back(*found);
            }
        }
        clipboard_of(window) = std::move(copy);
        window.statusBar()->showMessage(tr("Copied layer styles"));
    }
    refresh_layer_style_action_states(window);
}

void paste_layer_style_to_selected_layers(MainWindow& window) {
    const std::optional<LayerStyleClipboard>& clipboard = clipboard_of(window);
    if (!window.has_active_document() || !clipboard) {
        refresh_layer_style_action_states(window);
        return;
    }
    Document& document = window.document();
    const std::uint64_t background = background_id(document);
    std::vector<std::uint64_t> targets;
    bool background_selected = false;
    for (const Layer* layer : selected_layers(window)) {
        if (layer->id() == background) {
            background_selected = true;
        } else {
            targets.push_back(layer->id());
        }
    }
    // The error appears only when the Background was the sole layer found. Selected together with
    // two others, it is passed over silently and the message counts 2.
    if (targets.empty()) {
        if (background_selected) {
            window.show_status_error(tr("The Background layer cannot have layer styles"));
        }
        refresh_layer_style_action_states(window);
        return;
    }
    // Taken once, before the pattern store or any layer changes, so a single undo step covers the
    // whole paste.
    window.push_undo_snapshot(tr("Paste layer styles"));
    Document& edited = window.document();
    for (const PatternResource& pattern : clipboard->patterns) {
        edited.metadata().pattern_store.adopt(pattern);
    }
    ensure_patterns_for_style(edited, clipboard->style, window.pattern_library(), nullptr);
    // The light comes from the document being pasted into, so the style follows that document's
    // global light rather than the source's.
    const GlobalLight light = edited.metadata().global_light;
    Rect changed{};
    int count = 0;
    for (const std::uint64_t id : targets) {
        Layer* layer = edited.find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        // Bounds are united before and after the change because a new style can shrink the
        // rendered area: going from 120 to 100 pixels wide at the same origin, the canvas must
        // still repaint all 120.
        changed = unite_rect(changed, layer_render_bounds(*layer));
        clear_layer_psd_style_source(*layer);
        // Has to precede the assignment below, which overwrites the layer's own effect count.
        // Pasting three effects onto a layer with one marks it expanded; pasting one onto three
        // leaves its state as it was.
        if (clipboard->style.effect_count() > layer->layer_style().effect_count()) {
            window.session().expanded_fx_layers.insert(id);
        }
        LayerStyle& style = layer->layer_style();
        style = clipboard->style;
        style.apply_global_light(light);
        if (clipboard->blend_if) {
            (void)layer->set_blend_if(*clipboard->blend_if, true);
        }
        // The source passed this test when copied, but the target must support channel restriction
        // too.
        if (clipboard->restricted_channels && layer->channel_restriction_supported()) {
            layer->set_restricted_channels(*clipboard->restricted_channels);
        }
        changed = unite_rect(changed, layer_render_bounds(*layer));
        ++count;
    }
    finish_style_edit(window, changed);
    window.statusBar()->showMessage(tr("Pasted layer styles to %1 layer(s)").arg(count));
}

// Unlike paste, this doesn't single out the Background: any selected layer with a non-empty style
// is a target.
void delete_selected_layer_styles(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    std::vector<std::uint64_t> targets;
    for (const Layer* layer : selected_layers(window)) {
        if (!layer->layer_style().empty()) {
            targets.push_back(layer->id());
        }
    }
    if (targets.empty()) {
        refresh_layer_style_action_states(window);
        return;
    }
    window.push_undo_snapshot(tr("Delete layer styles"));
    Rect changed{};
    int count = 0;
    for (const std::uint64_t id : targets) {
        Layer* layer = window.document().find_layer(id);
        if (layer == nullptr || layer->layer_style().empty()) {
            continue;
        }
        changed = unite_rect(changed, layer_render_bounds(*layer));
        clear_layer_psd_style_source(*layer);
        // Only the style is reset; blend-if ranges and channel restriction are stored separately
        // and aren't set here.
        layer->layer_style() = LayerStyle{};
        changed = unite_rect(changed, layer_render_bounds(*layer));
        ++count;
    }
    finish_style_edit(window, changed);
    window.statusBar()->showMessage(tr("Deleted layer styles from %1 layer(s)").arg(count));
}

// The flags start false, so without a document, or while a preview dialog locks edits, all three
// actions end up disabled.
void refresh_layer_style_action_states(MainWindow& window) {
    QAction* copy = action_named(window, "layerCopyStyleAction");
    QAction* paste = action_named(window, "layerPasteStyleAction");
    QAction* remove = action_named(window, "layerDeleteStyleAction");
    bool can_copy = false;
    bool can_paste = false;
    bool can_delete = false;
    if (window.has_active_document() && !window.preview_dialog_edit_locked()) {
        const std::vector<const Layer*> layers = selected_layers(window);
        const std::uint64_t background = background_id(window.document());
        // Both counts matter because selected_layers() drops ids that no longer resolve: with two
        // ids and one layer found, copying would refuse, so the action is disabled as well.
        can_copy = layers.size() == 1 && window.selected_or_active_layer_ids().size() == 1;
        can_paste = clipboard_of(window).has_value() &&
                    std::any_of(layers.begin(), layers.end(), [&](const Layer* l) { return l->id() != background; });
        can_delete =
            std::any_of(layers.begin(), layers.end(), [](const Layer* l) { return !l->layer_style().empty(); });
    }
    for (const auto& [action, on] :
         {std::pair{copy, can_copy}, std::pair{paste, can_paste}, std::pair{remove, can_delete}}) {
        if (action != nullptr) {
            action->setEnabled(on);
        }
    }
}

}  // namespace velmor::ui
