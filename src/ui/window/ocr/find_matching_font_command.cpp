/*
 * Takes the selected pixels of the active document to the font matching dialog and applies the
 * chosen face and size to the Type tool. The checks come first, then the images are taken, and the
 * dialog gets callbacks for text recognition and for converting pixels to points. Events are
 * processed while the dialog is open, so the window is held by a guarded pointer and the session
 * by its id, and both are looked up again before use.
 */
#include "ui/window/ocr/find_matching_font_command.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QStatusBar>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "ocr/recognition.h"
#include "ui/book/ocr_choice.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/shell/named_descendant.h"
#include "ui/window/main_window.h"
#include "ui/window/ocr/find_matching_font_dialog.h"
#include "ui/window/ocr/recognition_worker.h"

namespace velmor::ui {
namespace {

// Uses the main window's translation context although these are free functions, so the strings
// must be listed under that context.
QString window_tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Family "Sans" with style "Bold" gives "Sans Bold" in the default pattern; a translation may
// order the two differently.
QString face_name(const QString& family, const QString& style) {
    if (style.isEmpty()) {
        return family;
    }
    return QCoreApplication::translate("QObject", "%1 %2", "font family, then style").arg(family, style);
}

}  // namespace

void find_matching_font(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document() || window.preview_dialog_edit_locked()) {
        return;
    }
    // Ends a running text edit before the selection and the document's pixels are read.
    window.finish_active_text_editor();
    if (canvas->quick_mask_active()) {
        window.show_status_error(window_tr("%1 is unavailable in Quick Mask mode").arg(window_tr("Find Matching Font")));
        return;
    }
    const std::optional<QRect> rect = canvas->has_selection() ? canvas->selected_document_rect() : std::nullopt;
    if (!rect || rect->isEmpty()) {
        window.show_status_error(
            window_tr("Select one line of text in the image first, then choose Find Matching Font."));
        return;
    }
    DocumentSession& session = window.session();
    // Kept in place of the reference for everything that runs during or after the dialog, when the
    // session may be gone.
    const std::int64_t session_id = session.id;
    QString error;
    const std::optional<OcrSourceImage> whole = ocr_source_image(session.document, std::nullopt, rect, &error);
    if (!whole) {
        window.show_status_error(error);
        return;
    }
    FindMatchingFontContext context;
    context.all_layers_image = whole->image;
    // Gives the layer image below a layer to come from when none was active.
    window.select_only_layer_if_none_active();
    if (const std::optional<std::uint64_t> layer = session.document.active_layer_id()) {
        // A failure here is not reported: the dialog then gets no layer image and works with the
        // image of all layers alone.
        QString ignored;
        if (const std::optional<OcrSourceImage> own = ocr_source_image(session.document, layer, rect, &ignored)) {
            context.layer_image = own->image;
        }
    }

    QString resolve_error;
    const OcrChoice choice = resolve_ocr_choice(QString(), QString(), &resolve_error);
    if (choice.engine) {
        // Engine and language are captured by value, as the callback runs later from the dialog.
        // Exceptions stop here and become a message plus an empty string, so the dialog's slot
        // never sees one.
        context.recognize_text = [engine = choice.engine, language = choice.language](const QImage& image,
                                                                                      QString* failure) -> QString {
            try {
                ocr::Cancel cancel;
                const ocr::Result result =
                    recognize_on_worker(engine, language, image.convertToFormat(QImage::Format_RGBA8888), cancel,
                                        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
                return QString::fromStdString(result.text());
            } catch (const std::exception& thrown) {
                if (failure != nullptr) {
                    *failure = window_tr("Text recognition failed: %1")
                                   .arg(translate_data_text(std::string(thrown.what())));
                }
                return {};
            }
        };
    } else {
        // Leaving recognize_text empty is what disables the dialog's Read Text button; this reason
        // becomes its tooltip.
        context.read_text_unavailable_reason = resolve_error;
    }
    QPointer<MainWindow> alive(&window);
    // Looks the session up at each call. Without one, the pixel count itself is returned as the
    // point value.
    context.points_for_pixel_size = [alive, session_id](std::int32_t pixels) -> double {
        DocumentSession* found = alive ? alive->session_with_id(session_id) : nullptr;
        return found != nullptr ? text_pixels_to_points(pixels, found->document) : static_cast<double>(pixels);
    };

    const std::optional<FindMatchingFontChoice> picked = request_find_matching_font(&window, context);
    // Tests the guard before the window reference is used again, as the window may have been
    // destroyed while the dialog ran.
    if (!picked || !alive) {
        return;
    }
    // The tool is switched first, so that the font and size below are set with the Type tool
    // current.
    if (window.current_tool() != CanvasTool::Type) {
        window.activate_tool(CanvasTool::Type);
    }
    window.show_text_family_in_options_bar(picked->family);
    window.refresh_text_style_combo(picked->family, picked->style, false, false);
    DocumentSession* still = window.session_with_id(session_id);
    auto* size_box = find_named_descendant<QDoubleSpinBox*>(window, QStringLiteral("textSizeSpin"));
    // The font is applied even when the session has gone; only the size needs its document for the
    // conversion.
    if (size_box != nullptr && still != nullptr) {
        size_box->setValue(text_pixels_to_points(picked->pixel_size, still->document));
    }
    window.statusBar()->showMessage(window_tr("Type tool font: %1").arg(face_name(picked->family, picked->style)));
}

}  // namespace velmor::ui
