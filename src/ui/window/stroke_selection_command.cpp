/*
 * Strokes the selection's edge in two halves: a modal dialog that gathers width, location and
 * colour, and a command that turns the selection into a band and fills it on the active pixel
 * layer. The command tests the document, layer and selection before it opens the dialog, and tests
 * the document and layer again afterwards. The band reaches the general rectangle fill as a mask
 * behind the edit options' selection callback. Width and location persist in the settings, while
 * the colour starts from the canvas's primary colour each time.
 */
#include "ui/window/stroke_selection_command.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "core/edit/rect_fill.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/selection/mask_region.h"
#include "ui/shell/preferences.h"
#include "ui/window/fill_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

const QString kStrokeSelectionWidthKey = QStringLiteral("tools/strokeSelectionWidth");
const QString kStrokeSelectionLocationKey = QStringLiteral("tools/strokeSelectionLocation");

// Looks the text up in the main window's translation context, so a string here has to exist in
// that context to appear translated.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

}  // namespace

std::optional<StrokeSelectionSettings> request_stroke_selection_settings(QWidget* parent, const QColor& color) {
    QSettings settings = app_settings();
    // A missing entry gives 2; text that is no number converts to 0 and is raised to 1, and a
    // stored 900 comes down to 250.
    const int stored_width = std::clamp(settings.value(kStrokeSelectionWidthKey, 2).toInt(), 1, 250);
    const SelectionStrokeLocation stored_location = selection_stroke_location_from_token(
        settings.value(kStrokeSelectionLocationKey).toString(), SelectionStrokeLocation::Center);

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorStrokeSelectionDialog"));
    dialog.setWindowTitle(window_text("Stroke Selection"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* width = new QSpinBox(&dialog);
    width->setObjectName(QStringLiteral("strokeSelectionWidthSpin"));
    width->setRange(1, 250);
    width->setSuffix(pixel_suffix());
    configure_dialog_spinbox(width, 92);
    width->setValue(stored_width);
    form->addRow(window_text("Width"), width);
    auto* location = new QComboBox(&dialog);
    location->setObjectName(QStringLiteral("strokeSelectionLocationCombo"));
    for (const auto& [text, value] :
         {std::pair{"Inside", SelectionStrokeLocation::Inside}, std::pair{"Center", SelectionStrokeLocation::Center},
          std::pair{"Outside", SelectionStrokeLocation::Outside}}) {
        // The item carries the location's token as data, so reading the choice back does not
        // depend on the translated text.
        location->addItem(window_text(text), selection_stroke_location_token(value));
    }
    // findData answers -1 for a token the list lacks; the max turns that into the first entry,
    // Inside.
    location->setCurrentIndex(std::max(0, location->findData(selection_stroke_location_token(stored_location))));
    form->addRow(window_text("Location"), location);
    auto* swatch = new QPushButton(&dialog);
    swatch->setObjectName(QStringLiteral("strokeSelectionColorSwatch"));
    swatch->setFixedSize(49, 24);
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->setFocusPolicy(Qt::StrongFocus);
    swatch->setAccessibleName(window_text("Stroke color"));
    swatch->setToolTip(window_text("Choose the stroke color (starts from the foreground color)"));
    // The swatch's own property is the one place that holds the colour while the dialog is open;
    // the code after OK reads it from there. The lambda holds only the pointer, so its copies all
    // act on the same button.
    auto set_color = [swatch](const QColor& value) {
        swatch->setProperty("strokeColor", value);
        style_color_swatch(*swatch, value);
    };
    set_color(color);
    // The colour dialog gets set_color as a callback and may recolour the swatch while it is open.
    // That is why the old colour is read first and put back when no colour is picked.
    QObject::connect(swatch, &QPushButton::clicked, &dialog, [&dialog, swatch, set_color] {
        const QColor before = swatch->property("strokeColor").value<QColor>();
        const std::optional<QColor> picked =
            request_velmor_color(&dialog, before, window_text("Stroke Color"), set_color);
        set_color(picked.value_or(before));
    });
    form->addRow(window_text("Color"), swatch);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    width->selectAll();
    // Cancel leaves before the setValue calls below, so the remembered width and location stay as
    // they were.
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    StrokeSelectionSettings result;
    result.width = width->value();
    result.location = selection_stroke_location_from_token(location->currentData().toString(), stored_location);
    const QColor chosen = swatch->property("strokeColor").value<QColor>();
    result.color = chosen.isValid() ? chosen : color;
    settings.setValue(kStrokeSelectionWidthKey, result.width);
    settings.setValue(kStrokeSelectionLocationKey, selection_stroke_location_token(result.location));
    return result;
}

// Each early return happens before the undo snapshot, so a refused or cancelled stroke leaves no
// undo step. The layer tests come before the dialog, so the user is not asked for settings that
// could not be used.
void stroke_selection(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    // Kept only to compare addresses after the dialog, to tell whether the same document is still
    // active.
    const Document* document = &window.document();
    // This can change which layer is active, so the active id is read after it.
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    if (!active) {
        window.show_status_error(window_text("%1: select a layer first").arg(window_text("Stroke Selection")));
        return;
    }
    const QRegion selection = canvas->selected_document_region();
    if (selection.isEmpty()) {
        window.show_status_error(window_text("Make a selection before stroking"));
        return;
    }
    const Layer* layer = window.document().find_layer(*active);
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        window.show_status_error(window_text("Select an editable pixel layer first"));
        return;
    }
    if (layer_pixels_are_procedural(*layer)) {
        window.show_status_error(
            window_text("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
        return;
    }
    if (window.layer_id_locks_image_pixels(*active)) {
        window.show_status_error(window_text("Layer pixels are locked."));
        return;
    }
    const std::optional<StrokeSelectionSettings> settings =
        request_stroke_selection_settings(&window, canvas->primary_color());
    // The dialog ran its own event loop, so the canvas, document and layer may have changed. The
    // canvas is fetched again and the layer looked up by id; the earlier layer pointer is not used
    // past this point. The selection is a copy taken before the dialog.
    canvas = window.active_canvas();
    if (!settings || canvas == nullptr || !window.has_active_document() || &window.document() != document ||
        window.document().find_layer(*active) == nullptr) {
        return;
    }
    CanvasProcessingScope processing(canvas);
    Document& target = window.document();
    const QRegion band = selection_stroke_region(selection, settings->width, settings->location,
                                                 QRect(0, 0, target.width(), target.height()));
    // Tested before the snapshot, so a stroke with no pixels to paint adds no undo step.
    if (band.isEmpty()) {
        window.statusBar()->showMessage(window_text("Nothing to stroke"));
        return;
    }
    // Has to come before the fill, so that undo returns to the pixels as they were.
    window.push_undo_snapshot(window_text("Stroke selection"));
    EditOptions options = edit_options(settings->color, canvas->secondary_color(), canvas->brush_size(), 100,
                                       canvas->brush_softness(), false, false, *canvas);
    options.color = edit_color(settings->color);
    options.lock_transparency = layer_locks_transparent_pixels(*target.find_layer(*active));
    const QRect box = band.boundingRect();
    auto mask = std::make_shared<const QImage>(hard_mask_from_region(band, box));
    options.selection_bounds = to_core_rect(box);
    // Rectangles and coverage are emptied so that the bounds and the callback below, not the
    // canvas's own selection, decide which pixels are painted.
    options.selection_rects.clear();
    options.selection_coverage = {};
    // The mask has one byte per pixel and starts at the box's corner: with a box at (10, 20),
    // document pixel (13, 22) reads row 2, byte 3. The box test must come first, because a point
    // outside would index beyond the image. Copies of the callback share the one mask and keep it
    // alive.
    options.selection_contains = [mask, box](int x, int y) {
        return box.contains(x, y) && mask->constScanLine(y - box.y())[x - box.x()] != 0;
    };
    // The fill gets the whole bounding box, which for a ring-shaped band includes the untouched
    // middle; the callback is what keeps the middle out.
    const Rect changed = fill_rect(target, *active, to_core_rect(box), options);
    if (!changed.empty()) {
        canvas->document_changed(to_qrect(changed));
    }
    window.statusBar()->showMessage(window_text("Stroked selection"));
}

}  // namespace velmor::ui
