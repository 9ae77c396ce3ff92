// The shape attributes clipboard lives on a child of the window so that the
// window's header stays as it is; the copy carries the patterns its paints
// name, so a paste into another document paints the same.

#include "ui/window/main_window_shape_attributes.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

// Keeps a copied fill and stroke on the window and applies them to the selected shape layers as
// one undo step. Copying fills a clipboard held by a named child object, together with the pattern
// resources its two paints use. Pasting turns that clipboard into appearance settings with
// recorded edits, lends the patterns to the document while the edited layers are worked out, then
// puts the old list back, takes the undo snapshot and writes the result. The action states rest on
// the same source and target lookups as the commands, so both paths end by refreshing them.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Holds values and no pointers into a layer or document, so the copy outlives a change of document
// or the deletion of its source.
struct ShapeAttributesClipboard {
    VectorFill fill;
    VectorStroke stroke;
    std::vector<PatternResource> patterns;
};

// The object name is the lookup key: it must match the string in find_state, or a finished copy
// would not be found again.
class ShapeAttributesState : public QObject {
public:
    explicit ShapeAttributesState(MainWindow& window) : QObject(&window) {
        setObjectName(QStringLiteral("shapeAttributesClipboardState"));
    }
    std::optional<ShapeAttributesClipboard> clipboard;
};

// Null until the first successful copy, since looking does not create the object.
ShapeAttributesState* find_state(const MainWindow& window) {
    return window.findChild<ShapeAttributesState*>(QStringLiteral("shapeAttributesClipboardState"),
                                                   Qt::FindDirectChildrenOnly);
}

ShapeAttributesState& state(MainWindow& window) {
    if (ShapeAttributesState* found = find_state(window)) {
        return *found;
    }
    // The window is the QObject parent and deletes the state, so the bare new needs no matching
    // delete.
    return *new ShapeAttributesState(window);
}

// A pattern used by both fill and stroke is listed once. An id the store doesn't know is skipped;
// the paint still names it, but no resource travels with it.
void add_pattern_of(const VectorFill& paint, const PatternStore& store, std::vector<PatternResource>& patterns) {
    if (paint.kind != VectorFillKind::pattern || paint.pattern_id.empty()) {
        return;
    }
    const PatternResource* resource = store.find(paint.pattern_id);
    const bool listed = std::any_of(patterns.begin(), patterns.end(),
                                    [&paint](const PatternResource& p) { return p.id == paint.pattern_id; });
    if (resource != nullptr && !listed) {
        patterns.push_back(*resource);
    }
}

// Settings that carry the fill and the stroke, every paint and stroke key recorded, nothing else.
[[nodiscard]] ShapeAppearanceSettings pasted_settings(const ShapeAttributesClipboard& clipboard) {
    ShapeAppearanceSettings settings;
    settings.fill = clipboard.fill;
    settings.stroke = clipboard.stroke;
    auto edits = std::make_shared<AppearanceEdits<ShapeAppearanceSettings>>();
    for (const AppearanceProperty<ShapeAppearanceSettings>& property : shape_appearance_properties()) {
        const std::string_view key = property.key;
        // The trailing dot keeps the match to the paint's own keys: "fill" and "fill.kind" pass,
        // while a key that just begins with the letters "fill" does not.
        if (key == "fill" || key.starts_with("fill.") || key.starts_with("stroke.")) {
            edits->items.push_back(property.capture(settings));
        }
    }
    // A paint's colour, gradient and pattern keys each switch the paint to their kind; its kind key replays last so
    // that the pasted paint keeps the copied kind.
    std::stable_partition(
        edits->items.begin(), edits->items.end(),
        [](const AppearanceEdit<ShapeAppearanceSettings>& edit) { return !edit.key.ends_with(".kind"); });
    settings.edits = std::move(edits);
    return settings;
}

// Puts the document's pattern list back when a paste leaves early or throws.
struct PatternListGuard {
    Document& document;
    PatternStore saved;
    bool armed = true;
    ~PatternListGuard() {
        // Runs on every way out of the paste, exceptions included, until armed is cleared.
        if (armed) {
            document.metadata().pattern_store = std::move(saved);
        }
    }
};

void set_action_enabled(MainWindow& window, const char* command, bool enabled) {
    if (QAction* action = window.registered_action(QLatin1String(command))) {
        action->setEnabled(enabled);
    }
}

}  // namespace

const Layer* shape_attributes_source(const MainWindow& window) {
    if (!window.has_active_document()) {
        return nullptr;
    }
    const Document& document = window.document();
    const Layer* layer = document.active_layer_id() ? document.find_layer(*document.active_layer_id()) : nullptr;
    // The null test on vector_shape() has to come before the path test, which dereferences it.
    if (layer == nullptr || !layer_is_vector_shape(*layer) || layer->vector_shape() == nullptr ||
        layer->vector_shape()->path.empty() || layer_is_fill_layer(*layer)) {
        return nullptr;
    }
    return layer;
}

bool shape_attributes_copied(const MainWindow& window) {
    const ShapeAttributesState* found = find_state(window);
    return found != nullptr && found->clipboard.has_value();
}

void copy_shape_attributes(MainWindow& window) {
    const Layer* source = shape_attributes_source(window);
    // A copy without a usable source returns before the clipboard is touched, so an earlier copy
    // can still be pasted.
    if (source == nullptr) {
        window.show_status_error(window_text("Select a shape layer to copy its attributes"));
        refresh_combine_shapes_action_states(window);
        return;
    }
    const VectorShapeContent& content = *source->vector_shape();
    ShapeAttributesClipboard clipboard{content.fill, content.stroke, {}};
    const PatternStore& store = window.document().metadata().pattern_store;
    add_pattern_of(content.fill, store, clipboard.patterns);
    // The stroke's pattern is taken even when the stroke is switched off, because the paint is
    // copied with it and may be switched on later.
    add_pattern_of(content.stroke.paint, store, clipboard.patterns);
    state(window).clipboard = std::move(clipboard);
    window.statusBar()->showMessage(
        window_text("Copied the shape attributes of %1").arg(QString::fromStdString(source->name())));
    refresh_combine_shapes_action_states(window);
}

void paste_shape_attributes(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr || window.preview_dialog_edit_locked() ||
        !shape_attributes_copied(window)) {
        return;
    }
    // Settles an open appearance edit first, so that the targets and their current values are read
    // after it.
    finish_pending_shape_appearance_edit(window);
    const ShapeAttributesClipboard clipboard = *find_state(window)->clipboard;
    const std::vector<std::uint64_t> ids = options_bar_shape_layer_ids(window);
    if (ids.empty()) {
        window.show_status_error(window_text("Select the shape layers to paste the attributes on"));
        refresh_combine_shapes_action_states(window);
        return;
    }
    const ShapeAppearanceSettings settings = pasted_settings(clipboard);
    Document& document = window.document();
    // Must stand before the first adopt, because it saves the pattern list as it was.
    PatternListGuard guard{document, document.metadata().pattern_store};
    for (const PatternResource& resource : clipboard.patterns) {
        // A pattern the document already holds under this id is kept and not replaced by the
        // copied one.
        if (document.metadata().pattern_store.find(resource.id) == nullptr) {
            document.metadata().pattern_store.adopt(resource);
        }
    }
    std::vector<const Layer*> targets;
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = document.find_layer(id)) {
            targets.push_back(layer);
        }
    }
    // Returns edited copies; the document's layers are not written yet. The borrowed patterns are
    // in the document's list during this call.
    std::vector<Layer> changed = shape_appearance_edit_layers(window, targets, settings, false, nullptr, nullptr);
    PatternStore adopted = document.metadata().pattern_store;
    // Copies the saved list instead of moving it, so the guard can still restore it if a later
    // step throws.
    document.metadata().pattern_store = guard.saved;
    // Nothing differs, so no undo step is made and the document keeps its former pattern list.
    if (changed.empty()) {
        window.statusBar()->showMessage(window_text("The selected shapes already have these attributes"));
        refresh_combine_shapes_action_states(window);
        return;
    }
    // The step holds the document as it was, patterns included.
    window.push_undo_snapshot(window_text("Paste shape attributes"));
    Document& target = window.document();
    target.metadata().pattern_store = std::move(adopted);
    // Disarmed once the new list is in place; left armed, the guard would strip the patterns the
    // pasted paints need.
    guard.armed = false;
    for (Layer& layer : changed) {
        // The id is read before the layer is moved from, and a layer no longer in the document is
        // passed over.
        if (Layer* found = target.find_layer(layer.id())) {
            *found = std::move(layer);
        }
    }
    canvas->document_changed();
    window.refresh_layer_thumbnails();
    refresh_paths_panel(window);
    refresh_options_bar(window);
    window.sync_shape_appearance_panel();
    // The layers in changed have been moved from, but the vector keeps its length, so the count
    // still holds.
    window.statusBar()->showMessage(
        window_text("Pasted the shape attributes on %1 shape layer(s)").arg(QString::number(changed.size())));
    refresh_combine_shapes_action_states(window);
}

void refresh_shape_attribute_action_states(MainWindow& window) {
    const bool ready = window.has_active_document() && !window.preview_dialog_edit_locked();
    set_action_enabled(window, "layer.shape_appearance", ready && !editable_selected_shape_layer_ids(window).empty());
    set_action_enabled(window, "layer.copy_shape_attributes", ready && shape_attributes_source(window) != nullptr);
    // Uses the same target list as the paste itself, so the action is off where a paste would find
    // no layers.
    set_action_enabled(window, "layer.paste_shape_attributes",
                       ready && shape_attributes_copied(window) && !options_bar_shape_layer_ids(window).empty());
}

}  // namespace velmor::ui
