// The Layers dock's answers to thumbnail clicks and row and thumbnail
// double-clicks.

#include "ui/window/layers_dock_clicks.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/session/document_session.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/adjustment_layer_editing.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/mask_properties_command.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_commands.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate(kDefaultTranslationContext, text); }

void show_message(MainWindow& window, const char* text) {
    // Translation comes first and the modifier names second, so translated texts carry
    // placeholders such as %ALT% too.
    window.statusBar()->showMessage(resolve_modifier_names(tr(text)));
}

// Alt on a mask thumbnail shows the mask alone, and a second Alt-click on
// the mask already shown alone goes back to the composite.
void toggle_mask_alone(MainWindow& window, CanvasWidget& canvas, LayerEditTarget target, bool was_active,
                       const char* editing_text, const char* showing_text) {
    // All three must hold to go back: the layer was active before this click, this mask is the
    // edit target, and the display is grayscale. An Alt-click on the mask of another layer has
    // was_active false, so it shows that mask alone even while the first one is on display.
    const bool showing = was_active && canvas.layer_edit_target() == target;
    const MaskDisplayMode mode = showing && canvas.mask_display_mode() == MaskDisplayMode::MaskGrayscale
                                     ? MaskDisplayMode::MaskHidden
                                     : MaskDisplayMode::MaskGrayscale;
    // The new mode was worked out above from the old edit target, and is applied after the target
    // changes so that it has the last word on the display.
    set_layer_edit_target_ui(window, target, false);
    canvas.set_mask_display_mode(mode);
    window.refresh_layer_controls();
    show_message(window, mode == MaskDisplayMode::MaskHidden ? editing_text : showing_text);
}

}  // namespace

// Shift clicks on masks are settled first and return early, since they switch a mask on or off and
// leave the edit target alone. Other clicks activate the layer, then choose the edit target by the
// thumbnail that was hit.
void handle_layer_thumbnail_click(MainWindow& window, QListWidgetItem* item, LayerCtrlClickTarget target,
                                  Qt::KeyboardModifiers modifiers) {
    CanvasWidget* canvas = window.active_canvas();
    if (item == nullptr || canvas == nullptr || !window.has_active_document()) {
        return;
    }
    const std::uint64_t id = layer_id_of(item);
    Document& document = window.document();
    const Layer* layer = document.find_layer(id);
    if (layer == nullptr) {
        return;
    }
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (shift && target == LayerCtrlClickTarget::Mask) {
        // Without a mask the value is true and the command still runs; the two Shift branches
        // below do nothing when their mask is missing.
        const bool disabled = layer->mask().has_value() ? !layer->mask()->disabled : true;
        // The command works on the active layer, so the clicked layer has to become active before
        // it is called.
        document.set_active_layer(id);
        set_active_layer_mask_disabled(window, disabled, MaskCommandScope::ActiveLayer);
        return;
    }
    if (shift && target == LayerCtrlClickTarget::SmartFilterMask) {
        if (layer->smart_filter_stack() != nullptr) {
            // This mask stores enabled where the other two store disabled, so the flag is negated
            // in its own sense.
            const bool enabled = layer->smart_filter_stack()->mask.enabled;
            document.set_active_layer(id);
            set_smart_filter_mask_enabled(window, id, !enabled);
        }
        return;
    }
    if (shift && target == LayerCtrlClickTarget::VectorMask) {
        if (layer->vector_mask() != nullptr) {
            const bool disabled = layer->vector_mask()->disabled;
            document.set_active_layer(id);
            set_active_layer_vector_mask_disabled(window, !disabled, MaskCommandScope::ActiveLayer);
        }
        return;
    }
    // Must be read before the next line, which makes it true in any case. The mask branches need
    // it to tell a first click on a layer's mask from a repeated one.
    const bool was_active = document.active_layer_id() == id;
    document.set_active_layer(id);
    restyle_layer_rows(window.layer_list());
    // The pointer is fetched again after the activation and the restyling, not carried across
    // them.
    layer = document.find_layer(id);
    if (layer == nullptr) {
        return;
    }
    switch (target) {
        case LayerCtrlClickTarget::SmartFilterMask:
            (void)set_smart_filter_mask_edit_target_ui(
                window, id, alt ? MaskDisplayMode::MaskGrayscale : MaskDisplayMode::MaskOverlay, true);
            return;
        case LayerCtrlClickTarget::Mask:
            if (alt) {
                toggle_mask_alone(
                    window, *canvas, LayerEditTarget::LayerMask, was_active,
                    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Editing layer mask"),
                    QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                      "Showing the layer mask. %ALT%-click the mask thumbnail to return."));
                return;
            }
            // A plain click on the mask already being edited goes back to the content. With the
            // mask of the active layer as target, one click gives Content and the next gives
            // LayerMask again.
            set_layer_edit_target_ui(window,
                                     was_active && canvas->layer_edit_target() == LayerEditTarget::LayerMask
                                         ? LayerEditTarget::Content
                                         : LayerEditTarget::LayerMask,
                                     true);
            return;
        case LayerCtrlClickTarget::Content:
            set_layer_edit_target_ui(window, LayerEditTarget::Content, true);
            return;
        case LayerCtrlClickTarget::VectorMask:
            if (alt) {
                toggle_mask_alone(window, *canvas, LayerEditTarget::VectorMask, was_active,
                                  QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Editing vector mask"),
                                  QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                                    "Showing the vector mask. %ALT%-click the thumbnail to return."));
                return;
            }
            set_layer_edit_target_ui(window, LayerEditTarget::VectorMask, false);
            // A missing vector mask and one with an empty path get the same hint, to draw
            // something first; the edit target is the vector mask in both cases.
            if (layer->vector_mask() == nullptr || layer->vector_mask()->path.empty()) {
                show_message(window,
                             QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                               "Editing the vector mask: draw a path or shape with the Pen or a "
                                               "shape tool to mask the layer"));
            } else {
                show_message(window, QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                                       "Editing the vector mask path with the pen and "
                                                       "path tools"));
            }
            return;
    }
}

// Works on the active layer, not on a row passed in. With no document or no active layer the
// pointer stays null and the call falls through to the layer style command.
void handle_layer_row_double_click(MainWindow& window) {
    const Layer* layer = nullptr;
    if (window.has_active_document() && window.document().active_layer_id()) {
        layer = window.document().find_layer(*window.document().active_layer_id());
    }
    if (layer != nullptr && layer->kind() == LayerKind::adjustment) {
        edit_active_adjustment_layer(window);
    } else if (layer != nullptr && layer_is_fill_layer(*layer)) {
        (void)window.edit_active_shape_appearance();
    } else {
        edit_active_layer_style(window, std::nullopt, 0, true, LayerStyleStartPage::options);
    }
}

// The kind decides what opens, tested in this order: adjustment, text, fill, and zoom to the
// content for the rest. The text and fill editors are posted, so they open after this double-click
// has been handled; they capture the id and not the layer pointer.
void handle_content_thumbnail_double_click(MainWindow& window, QListWidgetItem* item) {
    const std::uint64_t id = layer_id_of(item);
    if (id == 0 || !window.has_active_document()) {
        return;
    }
    const Layer* layer = window.document().find_layer(id);
    if (layer != nullptr && layer->kind() == LayerKind::adjustment) {
        edit_active_adjustment_layer(window);
    } else if (layer != nullptr && layer_is_text(*layer)) {
        post_for_same_document(window, [&window, id] { window.edit_text_layer(id); });
    } else if (layer != nullptr && layer_is_fill_layer(*layer)) {
        post_for_same_document(window, [&window, id] {
            // The same document can still have lost the layer or changed its active layer by the
            // time this runs. The editor below acts on the active layer, so the id is checked and
            // selected again first.
            if (window.document().find_layer(id) == nullptr) {
                return;
            }
            if (window.document().active_layer_id() != id) {
                window.select_layers_in_layer_list({id}, id, false);
            }
            (void)window.edit_active_shape_appearance();
        });
    } else {
        window.zoom_canvas_to_layer_content(id);
    }
}

// Sets the mask as edit target outright instead of toggling it, so the result doesn't depend on
// what the single click before it did. The properties then open on the next turn of the event
// loop.
void handle_mask_thumbnail_double_click(MainWindow& window, QListWidgetItem* item, LayerCtrlClickTarget target) {
    const std::uint64_t id = layer_id_of(item);
    if (id == 0 || window.active_canvas() == nullptr || !window.has_active_document() ||
        window.document().find_layer(id) == nullptr) {
        return;
    }
    if (window.document().active_layer_id() != id) {
        window.document().set_active_layer(id);
    }
    set_layer_edit_target_ui(
        window, target == LayerCtrlClickTarget::VectorMask ? LayerEditTarget::VectorMask : LayerEditTarget::LayerMask,
        false);
    // Copied into a bool for the posted work; a target other than VectorMask counts as the layer
    // mask here.
    const bool vector = target == LayerCtrlClickTarget::VectorMask;
    post_for_same_document(window, [&window, id, vector] { edit_layer_mask_properties(window, id, vector); });
}

void post_for_same_document(MainWindow& window, std::function<void()> work) {
    // The session id stands for the document: work posted while session 3 is active is dropped if
    // session 5 is active when the timer fires.
    const std::int64_t session = window.has_active_document() ? window.session().id : 0;
    QPointer<MainWindow> guard(&window);
    // The window is the timer's context and is also guarded, so work that captured the window by
    // reference runs only while the window exists.
    QTimer::singleShot(0, &window, [guard, session, work = std::move(work)] {
        if (guard != nullptr && guard->has_active_document() && guard->session().id == session) {
            work();
        }
    });
}

// Text in the name field decides the wording. If the field is empty or can't be found, the general
// filter message is used.
void report_layer_drag_blocked(MainWindow& window) {
    auto* filter = window.findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"));
    window.show_status_error(filter != nullptr && !filter->text().isEmpty()
                                 ? tr("Clear the layer name filter to reorder layers")
                                 : tr("Clear the layer filter to reorder layers"));
}

}  // namespace velmor::ui
