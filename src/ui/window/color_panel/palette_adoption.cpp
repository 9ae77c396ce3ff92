/*
 * Puts a document into palette editing, either with the palette stored in an opened indexed image
 * or with one quantised from an imported document's flattened pixels. Both paths fill
 * palette_editing() with colours, names, an alpha threshold and a revision number drawn from the
 * window, and then call sync_document_indexed_palette. The first path may ask the user and
 * refreshes the window afterwards; the second maps the layer pixels onto the palette itself.
 */
#include "ui/window/color_panel/palette_adoption.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_lut.h"
#include "core/retouch/palette_quantize.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/palette_convert_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/layers/layer_content.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Both ways in store this cut in the editing state, and the import also snaps its layers with it,
// so state and pixels agree.
constexpr std::uint8_t kAdoptedAlphaThreshold = 128;

// With the default n of -1 a text is just translated; with n of 0 or more Qt picks the plural form
// and writes the number in place of %n.
[[nodiscard]] QString window_tr(const char* text, int n = -1) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, n);
}

}  // namespace

void maybe_offer_indexed_palette_adoption(MainWindow& window, bool announce) {
    if (!window.has_active_document()) {
        return;
    }
    const Document& opened = window.document();
    if (opened.palette_editing() || !opened.indexed_palette() || opened.indexed_palette()->colors.empty()) {
        return;
    }
    const QString stored =
        app_settings().value(QStringLiteral("imports/adoptIndexedPalette"), QStringLiteral("ask")).toString();
    if (stored == QLatin1String("never")) {
        return;
    }
    // Any stored value besides "always" and "never" leads to the question.
    if (stored != QLatin1String("always")) {
        const auto count = static_cast<int>(opened.indexed_palette()->colors.size());
        QMessageBox box(QMessageBox::Question, window_tr("Indexed Image"),
                        window_tr("This image uses a %n-color palette.", count), QMessageBox::NoButton, &window);
        box.setObjectName(QStringLiteral("adoptIndexedPaletteMessageBox"));
        box.setInformativeText(
            window_tr("Keep editing with the palette? Painting will snap to its colors; you can "
                      "switch back any time with Image > Mode > RGB Color."));
        QPushButton* use = box.addButton(window_tr("Use Palette"), QMessageBox::AcceptRole);
        box.addButton(window_tr("Edit as RGB"), QMessageBox::RejectRole);
        auto* every = new QCheckBox(window_tr("Do this for every indexed image"), &box);
        box.setCheckBox(every);
        (void)exec_dialog(box);
        // Escape counts as Edit as RGB, the one reject button, so with the box ticked it stores
        // "never".
        const bool adopt = box.clickedButton() == use;
        if (every->isChecked()) {
            QSettings settings = app_settings();
            settings.setValue(QStringLiteral("imports/adoptIndexedPalette"),
                              adopt ? QStringLiteral("always") : QStringLiteral("never"));
        }
        // The dialog ran an event loop in which the document may have been closed, so it is looked
        // up anew below.
        if (!adopt || !window.has_active_document()) {
            return;
        }
    }
    Document& adopted = window.document();
    const DocumentIndexedPalette& palette = *adopted.indexed_palette();
    adopted.palette_editing() = DocumentPaletteEditing{palette.colors, palette.names, kAdoptedAlphaThreshold,
                                                       static_cast<std::uint64_t>(window.next_palette_revision())};
    sync_document_indexed_palette(adopted);
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
    window.refresh_palette_panel();
    window.run_palette_compliance_check();
    window.schedule_palette_compliance_check();
    if (announce) {
        window.statusBar()->showMessage(window_tr("Editing with the image's palette"));
    }
}

bool convert_imported_document_to_palette(MainWindow& window, Document& document) {
    if (document.color_state().depth != BitDepth::u8 || document_contains_smart_objects(document)) {
        return false;
    }
    const PixelBuffer flattened = Compositor{}.flatten_rgb8(document, nullptr);
    Palette palette = quantize_to_palette(flattened, 256, 1);
    // Nothing has been assigned to the document up to here, so a false return leaves its
    // palette_editing() as it was.
    if (palette.colors.empty()) {
        return false;
    }
    document.palette_editing() =
        DocumentPaletteEditing{std::move(palette.colors), std::move(palette.names), kAdoptedAlphaThreshold,
                               static_cast<std::uint64_t>(window.next_palette_revision())};
    sync_document_indexed_palette(document);
    PaletteLut lut;
    // The colours were moved out of `palette` above, so the table has to be built from the
    // document's copy.
    lut.build(document.palette_editing()->colors);
    apply_palette_to_layers(document.layers(), lut, PaletteDither::none, kAdoptedAlphaThreshold, {});
    return true;
}

}  // namespace velmor::ui
