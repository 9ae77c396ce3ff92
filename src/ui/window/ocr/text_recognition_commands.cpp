/*
 * Runs text recognition on the open document from a menu command or a ready-made choice, then puts
 * the result in the clipboard or in a new layer group. A command checks its guards, gathers a
 * context and settles on a choice; the choice becomes a request, and the engine reads a source
 * image on a worker while the interface keeps pumping events. Because those events can close or
 * alter the document, sessions are looked up again by id after the wait, and only then is the
 * group inserted and the window refreshed.
 */
#include "ui/window/ocr/text_recognition_commands.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

#include <exception>
#include <utility>

#include "core/model/document.h"
#include "ui/book/ocr_choice.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/fonts/text_family_match.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/localization.h"
#include "ui/shell/named_descendant.h"
#include "ui/window/main_window.h"
#include "ui/window/ocr/recognition_worker.h"

namespace velmor::ui {

namespace {

// Translations are looked up under this context, so it must stay equal to the one the translation
// files use for these strings.
constexpr char kContext[] = "velmor::ui::MainWindow";

// With `n` at -1 the text is taken without plural handling; a count of 0 or more picks the plural
// form and fills "%n", so 3 gives "Copied 3 line(s)..." when no translation is loaded.
QString window_text(const char* text, int n = -1) { return QCoreApplication::translate(kContext, text, nullptr, n); }

QString document_changed_text() { return window_text("The document changed while its text was being recognized."); }

// The guards every command here shares; finishes inline text editing.
bool recognition_command_may_run(MainWindow& window) {
    if (window.active_canvas() == nullptr || !window.has_active_document() || window.preview_dialog_edit_locked() ||
        window.unattended_automation()) {
        return false;
    }
    window.finish_active_text_editor();
    return true;
}

}  // namespace

// Each setting falls back separately: the default family without a font picker, 36 pixels without
// a size box or document, black without a canvas.
OcrLayerStyle default_ocr_layer_style(MainWindow& window) {
    OcrLayerStyle style;
    const auto* picker = find_named_descendant<QFontComboBox*>(window, QStringLiteral("textFontCombo"));
    style.font_family = picker != nullptr ? picker->currentFont().family() : default_text_family();
    style.smoothing = window.text_anti_alias_mode();
    const auto* size = find_named_descendant<QDoubleSpinBox*>(window, QStringLiteral("textSizeSpin"));
    // The box holds points while the style wants pixels, and the conversion needs the document, so
    // both must exist.
    if (size != nullptr && window.has_active_document()) {
        style.font_size = text_points_to_pixels(size->value(), std::as_const(window).session().document);
    }
    if (const CanvasWidget* canvas = window.active_canvas()) {
        style.color = canvas->primary_color();
    }
    return style;
}

// An empty return does not by itself mean that a group was made: cancellation, mode `none`, no
// lines and an empty group all end that way. Callers tell them apart by `outcome.cancelled`,
// `outcome.result` and `outcome.group_layer_id`.
QString run_text_recognition(MainWindow& window, DocumentSession& session, const OcrRecognitionRequest& request,
                             OcrRecognitionOutcome& outcome, const std::function<void(ocr::Cancel&)>& pump,
                             const std::function<QString()>& before_insert) {
    QString error;
    const OcrChoice choice = resolve_ocr_choice(request.engine_id, request.language_tag, &error);
    if (!choice.engine) {
        return error;
    }
    const std::optional<OcrSourceImage> source =
        ocr_source_image(session.document, request.layer_id, request.region, &error);
    if (!source) {
        return error;
    }
    // Copied before the wait, because `session` and `window` may no longer exist once events have
    // run; afterwards only the id and the guarded pointer are used to reach them.
    const std::int64_t session_id = session.id;
    const int width = session.document.width();
    const int height = session.document.height();
    QPointer<MainWindow> alive(&window);

    ocr::Cancel cancel;
    ocr::Result recognized;
    try {
        recognized = recognize_on_worker(choice.engine, choice.language, source->image, cancel, [&] {
            if (pump) {
                pump(cancel);
            }
        });
    } catch (const ocr::RecognitionCancelled&) {
        outcome.cancelled = true;
        return {};
    } catch (const std::exception& failure) {
        return window_text("Text recognition failed: %1").arg(translate_data_text(std::string(failure.what())));
    }

    // Events ran during the wait: the document may be closed, resized or
    // without the layer read.
    DocumentSession* again = alive ? alive->session_with_id(session_id) : nullptr;
    // A changed size would put the text in the wrong place, and a missing layer would leave the
    // group without its anchor. Other edits made during the wait do not stop the insertion.
    if (again == nullptr || again->document.width() != width || again->document.height() != height ||
        (request.layer_id && std::as_const(again->document).find_layer(*request.layer_id) == nullptr)) {
        return document_changed_text();
    }
    outcome.engine_id = QString::fromUtf8(choice.engine->id().data(), static_cast<qsizetype>(choice.engine->id().size()));
    outcome.language_tag = QString::fromStdString(choice.language);
    // The outcome gets document coordinates, while the group is built below from the untouched
    // `recognized` together with `source`, which carries the origin. A word at (10, 20) in an
    // image with origin (100, 50) lies at (110, 70) in the document; passing the converted result
    // below would count the origin twice.
    outcome.result = recognition_in_document(recognized, source->origin);
    // Leaving before `before_insert` keeps a copy-only or empty recognition from calling it, so
    // the document stays as it was.
    if (request.layer_options.mode == OcrLayerMode::none || recognized.lines.empty()) {
        return {};
    }
    if (before_insert) {
        if (QString refused = before_insert(); !refused.isEmpty()) {
            return refused;
        }
        // The callback is outside code and may have closed the session, so the pointer from before
        // it is not reused.
        again = alive ? alive->session_with_id(session_id) : nullptr;
        if (again == nullptr) {
            return document_changed_text();
        }
    }
    std::optional<Layer> group = make_recognized_text_group(again->document, recognized, *source,
                                                            request.layer_options, choice.engine->id(),
                                                            choice.language);
    if (!group) {
        return {};
    }
    outcome.group_layer_id = insert_recognized_text_group(*alive, *again, std::move(*group), request.layer_id,
                                                          request.layer_options.mode);
    return {};
}

std::uint64_t place_recognized_text_group(Document& document, Layer group, std::optional<std::uint64_t> anchor,
                                          OcrLayerMode mode) {
    // Hiding comes before the insertion, so the new group is not hidden with the rest. With an
    // anchor only that layer is hidden, and nothing is if it can't be found; without one, each
    // layer in `document.layers()` is.
    if (mode == OcrLayerMode::replace) {
        if (anchor) {
            if (Layer* covered = document.find_layer(*anchor)) {
                covered->set_visible(false);
            }
        } else {
            for (Layer& layer : document.layers()) {
                layer.set_visible(false);
            }
        }
    }
    // Read now, since the next line moves the group away.
    const std::uint64_t id = group.id();
    insert_layer_after_anchor(document, std::move(group), anchor);
    document.set_active_layer(id);
    return id;
}

std::uint64_t insert_recognized_text_group(MainWindow& window, DocumentSession& session, Layer group,
                                           std::optional<std::uint64_t> anchor, OcrLayerMode mode) {
    const std::uint64_t id = place_recognized_text_group(session.document, std::move(group), anchor, mode);
    // The layer panels show the active document only, so a group that goes into a background
    // session leaves them alone. Its own canvas is still told of the change below.
    if (window.has_active_document() && &window.session() == &session) {
        window.refresh_layer_list();
        window.reveal_layer_in_layer_list(id, false);
        window.refresh_layer_controls();
        window.refresh_document_info();
    }
    if (session.canvas != nullptr) {
        session.canvas->document_changed();
    }
    return id;
}

RecognizeTextDialogContext recognize_text_context(MainWindow& window) {
    RecognizeTextDialogContext context;
    context.kind = RecognizeTextDialogKind::recognize;
    // Must come before the active layer is read, or a document whose only layer is not active
    // would be offered without a layer source.
    window.select_only_layer_if_none_active();
    context.layer_available = std::as_const(window).session().document.active_layer_id().has_value();
    if (const CanvasWidget* canvas = window.active_canvas()) {
        const std::optional<QRect> rect = canvas->selected_document_rect();
        context.selection_available = canvas->has_selection() && rect && !rect->isEmpty();
    }
    context.default_font_family = default_ocr_layer_style(window).font_family;
    return context;
}

void recognize_text(MainWindow& window) {
    if (!recognition_command_may_run(window)) {
        return;
    }
    const RecognizeTextDialogContext context = recognize_text_context(window);
    if (const std::optional<RecognizeTextChoice> choice = request_recognize_text(&window, context)) {
        run_recognize_text_choice(window, *choice);
    }
}

void copy_text_from_image(MainWindow& window) {
    if (!recognition_command_may_run(window)) {
        return;
    }
    const RecognizeTextDialogContext context = recognize_text_context(window);
    // Empty ids ask for the stored or default engine and language. When that gives an engine the
    // command runs without a dialog; otherwise the user has to choose in the dialog below.
    if (resolve_ocr_choice(QString(), QString(), nullptr).engine) {
        RecognizeTextChoice choice;
        // The narrowest source wins: with both a selection and an active layer, the selection is
        // read.
        choice.source = context.selection_available ? OcrSource::selection
                        : context.layer_available   ? OcrSource::layer
                                                    : OcrSource::image;
        choice.layer_mode = OcrLayerMode::none;
        choice.copy_to_clipboard = true;
        choice.grouping = OcrGrouping::blocks;
        choice.match_style = true;
        run_recognize_text_choice(window, choice);
        return;
    }
    if (const std::optional<RecognizeTextChoice> choice = request_recognize_text(&window, context)) {
        run_recognize_text_choice(window, *choice);
    }
}

void run_recognize_text_choice(MainWindow& window, const RecognizeTextChoice& choice) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    if (canvas->quick_mask_active()) {
        window.show_status_error(window_text("%1 is unavailable in Quick Mask mode").arg(window_text("Recognize Text")));
        return;
    }
    DocumentSession& session = window.session();
    OcrRecognitionRequest request;
    request.engine_id = choice.engine_id;
    request.language_tag = choice.language_tag;
    // A selection only sets `region`. `layer_id` then stays empty, as it does for the whole image,
    // so the group goes on top instead of above a particular layer.
    if (choice.source == OcrSource::selection) {
        const std::optional<QRect> rect = canvas->selected_document_rect();
        if (canvas->has_selection() && rect && !rect->isEmpty()) {
            request.region = *rect;
        }
    } else if (choice.source == OcrSource::layer) {
        request.layer_id = std::as_const(session.document).active_layer_id();
    }
    request.layer_options.mode = choice.layer_mode;
    request.layer_options.grouping = choice.grouping;
    // Starts from the Type tool's options, then the choice replaces the family if it names one,
    // and always the matching flag.
    request.layer_options.style = default_ocr_layer_style(window);
    if (!choice.font_family.isEmpty()) {
        request.layer_options.style.font_family = choice.font_family;
    }
    request.layer_options.style.match_style = choice.match_style;

    // A range of 0 to 0 makes a busy indicator, as the engine's progress is not known here.
    QProgressDialog progress(window_text("Recognizing text..."), window_text("Cancel"), 0, 0, &window);
    progress.setObjectName(QStringLiteral("recognizeTextProgressDialog"));
    progress.setWindowTitle(window_text("Recognize Text"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(400);
    QElapsedTimer timer;
    timer.start();
    // The dialog shows only once a recognition has taken 400 ms; until then
    // no user input reaches the window.
    const auto pump = [&](ocr::Cancel& cancel) {
        // Cancelling hides the dialog, so without the `wasCanceled` test the next slice would show
        // it again. At 250 ms user input is held back; at 450 ms the dialog is up and all events
        // run, which is what lets Cancel be clicked.
        if (!progress.wasCanceled() && !progress.isVisible() && timer.elapsed() >= 400) {
            progress.show();
        }
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        if (progress.wasCanceled()) {
            cancel.requested = true;
        }
    };
    const std::int64_t session_id = session.id;
    QPointer<MainWindow> alive(&window);
    // Takes the undo snapshot while the document still lacks the group. It never refuses; if the
    // session is gone, the lookup that follows in `run_text_recognition` reports it.
    const auto before_insert = [&]() -> QString {
        if (DocumentSession* target = alive ? alive->session_with_id(session_id) : nullptr) {
            alive->push_undo_snapshot(*target, window_text("Recognize Text"), 0);
        }
        return {};
    };
    OcrRecognitionOutcome outcome;
    const QString error = run_text_recognition(window, session, request, outcome, pump, before_insert);
    progress.reset();
    progress.hide();
    if (!alive) {
        return;
    }
    if (!error.isEmpty()) {
        window.show_status_error(error);
        return;
    }
    // Tested before the line count, since a cancelled run also has no lines and would otherwise be
    // reported as "No text was recognized".
    if (outcome.cancelled) {
        window.statusBar()->showMessage(window_text("Text recognition cancelled"));
        return;
    }
    const int lines = static_cast<int>(outcome.result.lines.size());
    if (lines == 0) {
        window.show_status_error(window_text("No text was recognized"));
        return;
    }
    if (choice.copy_to_clipboard) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(outcome.result.text()));
        window.statusBar()->showMessage(window_text("Copied %n line(s) of recognized text", lines));
        return;
    }
    window.statusBar()->showMessage(window_text("Recognized %n line(s) of text", lines));
}

}  // namespace velmor::ui
