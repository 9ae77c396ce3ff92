/*
 * Turns the current document, or the part inside the selection's bounds, into a named brush tip or
 * pattern and makes it the active one. Both commands follow the same path: find the area, check
 * its size, render it to an image, ask for a name, add it to the library and pass the new id to
 * the options bar. The image is taken before the name is asked for. They differ in how they use
 * the selection: a brush tip is masked by its alpha, while a pattern keeps the whole bounding
 * rectangle.
 */
#include "ui/window/define_presets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/model/document.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/pattern_library.h"
#include "ui/render/document_image.h"
#include "ui/shell/localization.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {


[[nodiscard]] QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

// The document's rectangle, cut to the selection's bounds when there is one.
[[nodiscard]] QRect define_area(const CanvasWidget& canvas) {
    // Requires a document; the callers check for null first.
    const Document& document = *canvas.document();
    QRect area(0, 0, document.width(), document.height());
    if (canvas.has_selection()) {
        // A selection without a rectangle gives an empty area, not the whole document. On a 100 x
        // 80 document, a 30 x 30 selection at (90, 70) is cut to 10 x 10.
        area = area.intersected(canvas.selected_document_rect().value_or(QRect()));
    }
    return area;
}

}  // namespace

// No value means the dialog was cancelled, while an empty string means it was accepted with a
// blank name; callers may treat the two differently. The prefix forms the object names, so
// "definePattern" gives "definePatternDialog" and "definePatternNameEdit".
std::optional<QString> request_define_name(MainWindow& window, const QString& name_prefix, const QString& title,
                                           const QString& proposed) {
    QDialog dialog(&window);
    dialog.setObjectName(name_prefix + QStringLiteral("Dialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout();
    auto* edit = new QLineEdit(proposed, &dialog);
    edit->setObjectName(name_prefix + QStringLiteral("NameEdit"));
    edit->setMinimumWidth(240);
    edit->selectAll();
    form->addRow(text("Name:"), edit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The field belongs to the dialog on this stack frame, so its text must be read before
    // returning.
    return edit->text().trimmed();
}

// Returns a null image when there is no document, the area is empty or too large, or rendering
// fails; the caller reports these with one message.
QImage capture_brush_tip_define_source(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || canvas->document() == nullptr) {
        return {};
    }
    const QRect area = define_area(*canvas);
    // Each side is limited separately, and the check comes before rendering so an oversized area
    // is never turned into an image.
    if (area.isEmpty() || area.width() > kMaxBrushTipSide || area.height() > kMaxBrushTipSide) {
        return {};
    }
    QImage image = qimage_from_document_rect(*canvas->document(), area, true);
    if (image.isNull()) {
        return {};
    }
    // ARGB32 stores colours not multiplied by alpha, so translucent pixels keep their full colour
    // values.
    image = image.convertToFormat(QImage::Format_ARGB32);
    std::function<int(int, int)> mask;
    if (canvas->has_selection()) {
        // The mask is called with image coordinates and shifts them to the document: for an area
        // starting at (90, 70), pixel (3, 2) reads the selection at (93, 72). Without a selection
        // the function stays empty.
        mask = [canvas, origin = area.topLeft()](int x, int y) {
            return static_cast<int>(canvas->selection_alpha_at(origin + QPoint(x, y)));
        };
    }
    return brush_coverage_from_image(image, mask);
}

void define_brush_tip_from_selection(MainWindow& window) {
    if (window.active_canvas() == nullptr) {
        return;
    }
    const QString failure = text("The selection is empty or too large to use as a brush tip (max 4096px)");
    const QImage source = capture_brush_tip_define_source(window);
    if (source.isNull()) {
        window.show_status_error(failure);
        return;
    }
    BrushTipLibrary& library = window.brush_tip_library();
    // The number is the library's size plus one, so four existing tips propose "Brush 5".
    const QString proposed =
        without_direction_isolates(text("Brush %1").arg(static_cast<int>(library.entries().size()) + 1));
    bool ok = false;
    const QString name = QInputDialog::getText(&window, text("Define Brush Tip"), text("Name:"), QLineEdit::Normal,
                                               proposed, &ok)
                             .trimmed();
    // A blank name ends the command just as Cancel does, unlike the pattern command, which falls
    // back to its proposal.
    if (!ok || name.isEmpty()) {
        return;
    }
    const QString id = library.add_tip(name, source, 0.25, QString());
    OptionsBar* bar = options_bar_of(window);
    if (id.isEmpty() || bar == nullptr) {
        window.show_status_error(failure);
        return;
    }
    bar->set_active_brush_tip(id, false, true);
    window.statusBar()->showMessage(text("Defined brush tip: %1").arg(name));
}

void define_pattern_from_document(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || canvas->document() == nullptr || !window.has_active_document() ||
        window.preview_dialog_edit_locked()) {
        return;
    }
    // The pattern sees committed text and a committed transform.
    window.finish_active_text_editor();
    // Finishing the text edit or the transform may change which canvas is active, so the pointer
    // is fetched again after each step and checked once more before use.
    canvas = window.active_canvas();
    if (canvas != nullptr && canvas->free_transform_active()) {
        canvas->commit_free_transform();
        canvas = window.active_canvas();
    }
    if (canvas == nullptr || canvas->document() == nullptr) {
        return;
    }
    // Measured only after the commits above, so area and pixels describe the same document state.
    const QRect area = define_area(*canvas);
    if (area.isEmpty()) {
        window.show_status_error(
            text("The selection is outside the canvas, so there is nothing to make a pattern from"));
        return;
    }
    QString reason;
    // The size is judged before rendering, which spares the cost of an image the library would not
    // accept.
    switch (PatternLibrary::image_pattern_size(area.size())) {
    case PatternLibrary::ImagePatternSize::too_wide_or_tall:
        reason = text("A pattern can be at most 30,000 pixels wide or tall.");
        break;
    case PatternLibrary::ImagePatternSize::too_many_pixels:
        reason = text("A pattern can have at most 8 million pixels.");
        break;
    case PatternLibrary::ImagePatternSize::fits:
        break;
    }
    // The reason stays empty when the size fits, so it also serves as the flag for stopping here.
    if (!reason.isEmpty()) {
        (void)show_warning_message(
            &window, text("Define Pattern"),
            text("The area is %1 x %2 pixels. %3 Select a smaller area and try again.")
                .arg(area.width())
                .arg(area.height())
                .arg(reason),
            QMessageBox::Ok, QMessageBox::Ok, QStringLiteral("definePatternTooLargeMessageBox"));
        return;
    }
    const QImage image = qimage_from_document_rect(*canvas->document(), area, true);
    if (image.isNull()) {
        window.show_status_error(text("Could not read the image to define a pattern"));
        return;
    }
    PatternLibrary& library = window.pattern_library();
    const QString proposed =
        without_direction_isolates(text("Pattern %1").arg(static_cast<int>(library.entries().size()) + 1));

    const std::optional<QString> answer =
        request_define_name(window, QStringLiteral("definePattern"), text("Define Pattern"), proposed);
    if (!answer) {
        window.statusBar()->showMessage(text("Cancelled defining a pattern"));
        return;
    }
    // An accepted but blank name takes the proposed one.
    const QString name = answer->isEmpty() ? proposed : *answer;
    QString error;
    const QString id = library.add_image(name, image, error);
    // A failed add leaves the id empty and skips the lookup, so one null check covers both a
    // failed save and an entry that cannot be found.
    const PatternLibraryEntry* entry = id.isEmpty() ? nullptr : library.find_entry(id);
    OptionsBar* bar = options_bar_of(window);
    if (entry == nullptr || bar == nullptr) {
        window.show_status_error(error.isEmpty() ? text("Could not save the pattern") : error);
        return;
    }
    // The options bar takes the entry's pattern_id, not the library id used for the lookup. The id
    // is set before the combo is refreshed and the settings are applied, so both work with the new
    // pattern.
    bar->set_pattern_stamp_pattern_id(entry->pattern_id);
    bar->refresh_pattern_stamp_pattern_combo();
    // Asks for the active canvas again because the name dialog ran since the earlier pointer was
    // fetched.
    bar->apply_pattern_stamp_settings_to_canvas(window.active_canvas());
    window.save_tool_settings();
    window.statusBar()->showMessage(
        text("Defined pattern: %1 (%2 x %3 px)").arg(name).arg(image.width()).arg(image.height()));
}

}  // namespace velmor::ui
