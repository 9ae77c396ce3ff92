/*
 * Stands between a pixel-editing command and a layer whose pixels come from text or a vector
 * shape. The checks run from cheap to costly: layer present, kind, pixel lock, unattended window,
 * and only then a modal question. The layer is held by id and looked up again after each step that
 * can change the document, so no pointer outlives such a step. The answer returned is read from
 * the layer as it stands at the end.
 */
#include "ui/window/layers/rasterize_prompt.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/layers/layer_rasterize_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_object_conversions.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

[[nodiscard]] const Layer* find_layer(MainWindow& window, std::uint64_t layer_id) {
    return window.has_active_document() ? window.document().find_layer(layer_id) : nullptr;
}

// Either sign is enough: the layer's kind, or what layer_is_text finds in a layer of another kind.
[[nodiscard]] bool is_text(const Layer& layer) { return layer.kind() == LayerKind::text || layer_is_text(layer); }

}  // namespace

bool prompt_rasterize_procedural_layer(MainWindow& window, std::uint64_t layer_id, const QString& command_name,
                                       bool offer_convert) {
    const Layer* layer = find_layer(window, layer_id);
    if (layer == nullptr) {
        return false;
    }
    if (!is_text(*layer) && !layer_is_vector_shape(*layer)) {
        return true;
    }
    // Asked before the question, so that nobody picks an answer that the lock would then refuse.
    if (layer_effectively_locks_image_pixels(window.document().layers(), layer_id)) {
        window.show_status_error(tr("Layer pixels are locked."));
        return false;
    }
    // A modal box would wait here for a click that nobody is there to give.
    if (window.unattended_automation_flag()) {
        window.show_status_error(tr("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
        return false;
    }
    // Closing the text editor can change the document, so the pointer from before is dropped and
    // the layer is found again by its id.
    window.finish_active_text_editor();
    layer = find_layer(window, layer_id);
    if (layer == nullptr) {
        return false;
    }
    const bool text = is_text(*layer);
    const QString name = QString::fromStdString(layer->name());

    QMessageBox box(&window);
    box.setObjectName(QStringLiteral("rasterizeOrConvertMessageBox"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(offer_convert ? tr("Rasterize or Convert Layer?") : tr("Rasterize Layer?"));
    // Both values go into one arg call, which fills the places in a single pass: a layer named
    // "a%2" keeps its "%2" instead of receiving the command name.
    box.setText((text ? tr("\"%1\" is a text layer: its pixels are re-created from the text, so changes made by %2 "
                           "would be lost on the next text edit.")
                      : tr("\"%1\" is a shape layer: its pixels are re-created from the shape, so changes made by %2 "
                           "would be lost on the next shape edit."))
                    .arg(name, command_name));
    if (offer_convert) {
        box.setInformativeText(text ? tr("Convert the layer to a smart object to keep the text editable, or rasterize "
                                         "it into plain pixels. Rasterized text can't be edited again.")
                                    : tr("Convert the layer to a smart object to keep the shape editable, or "
                                         "rasterize it into plain pixels. A rasterized shape can't be edited as a "
                                         "vector again."));
    } else {
        box.setInformativeText(
            (text ? tr("Rasterize the layer into plain pixels to use %1. Rasterized text can't be edited again.")
                  : tr("Rasterize the layer into plain pixels to use %1. A rasterized shape can't be edited as a "
                       "vector again."))
                .arg(command_name));
    }
    QPushButton* convert =
        offer_convert ? box.addButton(tr("Convert To Smart Object"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* rasterize = box.addButton(tr("Rasterize"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Enter picks the conversion when it is offered and Cancel otherwise, never Rasterize.
    box.setDefaultButton(convert != nullptr ? convert : cancel);
    exec_dialog(box);
    if (convert != nullptr && box.clickedButton() == convert) {
        const bool converted = convert_layers_to_smart_object(window, {layer_id});
        layer = find_layer(window, layer_id);
        return converted && layer != nullptr && layer_is_smart_object(*layer);
    }
    if (box.clickedButton() != rasterize) {
        window.statusBar()->showMessage(tr("Cancelled %1").arg(command_name));
        return false;
    }
    // Success is judged by the layer itself: it must still exist under its id and no longer have
    // procedural pixels.
    rasterize_layer_ids(window, {layer_id});
    layer = find_layer(window, layer_id);
    return layer != nullptr && !layer_pixels_are_procedural(*layer);
}

}  // namespace velmor::ui
