/*
 * Looks for invisible watermarks in opened documents, and adds them to a layer or to a file being
 * saved. The check on opening flattens a copy of the document on a background worker and sends its
 * findings back to the window's thread, where a notice is shown. A small object owned by the
 * window keeps the running checks and their indicator, and a cancel token tells whether a late
 * result still counts. The adding side tests the target layer, makes sure the models are there,
 * embeds into a separate pixel buffer and then changes the document in one undoable step.
 */
#include "ui/window/watermarks/watermark_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ai/inference.h"
#include "ai/trustmark_model.h"
#include "ai/watermark_detection.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/activity_spinner.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/invisible_watermark_dialog.h"
#include "ui/export/image_save_options.h"
#include "ui/file_info/watermark_preferences.h"
#include "ui/session/document_session.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/model_files.h"
#include "ui/window/main_window.h"
#include "ui/window/model_download_wait.h"

namespace velmor::ui {

namespace {

QString window_text(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// The running checks of one window, by session id, and its indicator; a
// child of the window, so it goes with it.
class OpenWatermarkChecks : public QObject {
public:
    // The name set here is the one checks_of searches for; the two must stay the same, or each
    // call would create another object.
    explicit OpenWatermarkChecks(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("velmorOpenWatermarkChecks"));
    }

    // The shared token serves two ends: the worker polls it to stop early, and its identity tells
    // one check of a session from a later one. The map is used on the window's thread only; the
    // worker holds its own share of the token.
    std::map<std::int64_t, std::shared_ptr<ai::InferenceCancel>> running;
    // These become null by themselves if the status bar deletes the widgets, and the next running
    // check then builds them again.
    QPointer<QWidget> indicator;
    QPointer<ActivitySpinner> spinner;
    QPointer<QLabel> label;
};

// Creates the object at the first use. The window is its parent and owns it, so the reference
// holds as long as the window does.
OpenWatermarkChecks& checks_of(MainWindow& window) {
    if (auto* found = window.findChild<OpenWatermarkChecks*>(QStringLiteral("velmorOpenWatermarkChecks"),
                                                             Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    return *new OpenWatermarkChecks(&window);
}

QString quoted(const QString& text) { return window_text("“%1”").arg(text); }

// Receives a worker's result on the window's thread. The entry goes and the indicator is refreshed
// before anything is shown, so a check that found nothing also ends visibly.
void finish_open_check(QPointer<MainWindow> guard, std::int64_t session_id,
                       const std::shared_ptr<ai::InferenceCancel>& cancel, const QString& file_name,
                       const OpenWatermarkCheckResult& result) {
    if (!guard) {
        return;
    }
    MainWindow& window = *guard;
    OpenWatermarkChecks& checks = checks_of(window);
    const auto entry = checks.running.find(session_id);
    // A missing entry means the check was cancelled, and another token means a newer check has
    // taken its place. The late result is dropped in both cases, and the newer entry stays.
    if (entry == checks.running.end() || entry->second != cancel) {
        return;
    }
    checks.running.erase(entry);
    refresh_watermark_check_indicator(window);
    if (cancel->requested() || result.found.isEmpty()) {
        return;
    }
    // The session may have been closed while the worker ran, and a notice about it would lead
    // nowhere.
    if (window.session_with_id(session_id) != nullptr) {
        show_watermark_found_notice(window, session_id, file_name, result.found);
    }
}

}  // namespace

// Prepares all the worker needs on the window's thread, registers the token, and then starts the
// worker. It does nothing when the preference is off, during unattended automation, or for an
// unknown session.
void start_open_watermark_check(MainWindow& window, std::int64_t session_id) {
    if (!stored_watermark_check_on_open() || window.unattended_automation()) {
        return;
    }
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr) {
        return;
    }
    configure_automatic_selection_models();
    // The worker gets a Document object of its own, since the session's may be edited or closed
    // while the scan runs.
    auto document = std::make_shared<const Document>(session->document);
    auto cancel = std::make_shared<ai::InferenceCancel>();
    // An earlier check of the same session is cancelled before its entry is replaced. Afterwards
    // its token would no longer be in the map, and nothing here could stop that worker.
    cancel_open_watermark_check(window, session_id);
    OpenWatermarkChecks& checks = checks_of(window);
    checks.running[session_id] = cancel;
    refresh_watermark_check_indicator(window);
    // A closed document stops its check at once; its canvas goes with it.
    if (session->canvas != nullptr) {
        QPointer<MainWindow> guard(&window);
        // The token is compared because this connection outlasts its check. If the session has
        // been checked again since, the older connection finds another token and leaves the newer
        // check to its own connection.
        QObject::connect(session->canvas, &QObject::destroyed, &checks, [guard, session_id, cancel] {
            if (guard) {
                OpenWatermarkChecks& running = checks_of(*guard);
                const auto entry = running.running.find(session_id);
                if (entry != running.running.end() && entry->second == cancel) {
                    cancel_open_watermark_check(*guard, session_id);
                }
            }
        });
    }
    // Model availability and the file name are read here and captured by value, so the worker does
    // not ask the session for them. An unsaved document has an empty name, and the notice then
    // uses its general wording.
    const bool models = ai::trustmark_models_available();
    const QString file_name = session->file_path.isEmpty() ? QString() : QFileInfo(session->file_path).fileName();
    QPointer<MainWindow> guard(&window);
    QPointer<OpenWatermarkChecks> receiver(&checks);
    // Flattens once and scans the same pixels twice, first for the known invisible marks and then
    // for TrustMark. The token is polled between the steps and handed to the slower scan, so a
    // cancelled check can end early.
    const auto work = [guard, receiver, document, cancel, models, session_id, file_name] {
        OpenWatermarkCheckResult result;
        try {
            const PixelBuffer flat = Compositor().flatten_rgb8(*document, nullptr);
            if (!cancel->requested()) {
                for (const InvisibleWatermarkMatch& match : scan_invisible_watermarks(flat).matches) {
                    result.found.append(QString::fromUtf8(match.name.data(), static_cast<qsizetype>(match.name.size())));
                }
            }
            if (models && !cancel->requested()) {
                // A mark that carries text is listed with the text in quotes, any other with its
                // id.
                for (const ai::TrustMarkMark& mark : ai::scan_trustmark(flat, cancel.get()).marks) {
                    const std::string_view variant = ai::trustmark_variant_name(mark.variant);
                    result.found.append(
                        QCoreApplication::translate("velmor::ui::MainWindow", "Adobe TrustMark (%1): %2")
                            .arg(QString::fromUtf8(variant.data(), static_cast<qsizetype>(variant.size())),
                                 mark.text.empty() ? QString::fromStdString(mark.id)
                                                   : quoted(QString::fromStdString(mark.text))));
                }
            }
        } catch (...) {
            // The check finds less; what was found so far is still shown.
        }
        if (receiver) {
            // Queued to the checks object, so that finish_open_check runs on the thread that
            // object lives in; widgets may not be touched from the worker.
            QMetaObject::invokeMethod(
                receiver.data(), [guard, session_id, cancel, file_name, result] {
                    finish_open_check(guard, session_id, cancel, file_name, result);
                },
                Qt::QueuedConnection);
        }
    };
    // The check was registered before the worker started, so a failed start has to take the entry
    // back.
    try {
        run_tracked_background_worker(work);
    } catch (const std::exception&) {
        // No thread: no check, and no indicator left turning.
        checks.running.erase(session_id);
        refresh_watermark_check_indicator(window);
    }
}

// Asks the worker to stop and forgets the check at once, without waiting. Removing the entry is
// also what makes finish_open_check ignore a result already on its way. A session without a check
// is left alone.
void cancel_open_watermark_check(MainWindow& window, std::int64_t session_id) {
    OpenWatermarkChecks& checks = checks_of(window);
    const auto entry = checks.running.find(session_id);
    if (entry == checks.running.end()) {
        return;
    }
    entry->second->request();
    checks.running.erase(entry);
    refresh_watermark_check_indicator(window);
}

// A cancelled check counts as not running from that moment, even if its worker has yet to notice.
bool open_watermark_check_running(MainWindow& window, std::int64_t session_id) {
    return checks_of(window).running.contains(session_id);
}

// Brings the indicator in line with the map: visible and turning while any check is left, hidden
// otherwise. To be called after each change of the map. With two documents being checked, the end
// of the first leaves it turning.
void refresh_watermark_check_indicator(MainWindow& window) {
    OpenWatermarkChecks& checks = checks_of(window);
    const bool running = !checks.running.empty();
    // The widgets are first built when a check runs, so a window that never checks does not get
    // them.
    if (!checks.indicator && !running) {
        return;
    }
    if (!checks.indicator) {
        auto* indicator = new QWidget(window.statusBar());
        indicator->setObjectName(QStringLiteral("watermarkCheckIndicator"));
        auto* layout = new QHBoxLayout(indicator);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(5);
        checks.spinner = new ActivitySpinner(indicator);
        checks.spinner->setObjectName(QStringLiteral("watermarkCheckSpinner"));
        checks.label = new QLabel(indicator);
        checks.label->setObjectName(QStringLiteral("watermarkCheckLabel"));
        layout->addWidget(checks.spinner);
        layout->addWidget(checks.label);
        // A permanent widget keeps its place at the end of the status bar and is not covered by
        // temporary messages. The status bar is its parent and deletes it.
        window.statusBar()->addPermanentWidget(indicator);
        checks.indicator = indicator;
    }
    checks.label->setText(window_text("Checking for watermarks..."));
    checks.spinner->set_active(running);
    checks.indicator->setVisible(running);
}

// Shows the findings without blocking: the box is not modal, show returns at once, and the box
// deletes itself when closed. Work can therefore go on in the window, and the session may be gone
// by the time the button is pressed.
void show_watermark_found_notice(MainWindow& window, std::int64_t session_id, const QString& file_name,
                                 const QStringList& found) {
    auto* box = new QMessageBox(&window);
    box->setObjectName(QStringLiteral("watermarkFoundNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(window_text("Watermark Found"));
    // File names and read payloads are data, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(file_name.isEmpty() ? window_text("This image carries an invisible watermark.")
                                     : window_text("“%1” carries an invisible watermark.").arg(file_name));
    box->setInformativeText(found.join(QLatin1Char('\n')));
    // The additional text has a label of its own inside QMessageBox. That label is created by
    // setInformativeText, so the search for it has to come after that call.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* show = box->addButton(window_text("Show in File Info"), QMessageBox::AcceptRole);
    show->setObjectName(QStringLiteral("watermarkFoundShowButton"));
    box->addButton(QMessageBox::Close);
    QPointer<MainWindow> guard(&window);
    QObject::connect(show, &QPushButton::clicked, &window, [guard, session_id] {
        // The zero timer puts the work off until the click has been handled and the notice has
        // closed; the File Info dialog would otherwise open from within the button's own signal.
        // The session is looked up again by id because it may have been closed meanwhile.
        QTimer::singleShot(0, guard.data(), [guard, session_id] {
            if (!guard) {
                return;
            }
            if (DocumentSession* session = guard->session_with_id(session_id)) {
                guard->activate_document_session(*session);
                guard->show_file_info_dialog(true);
            }
        });
    });
    box->show();
}

// Decides whether a save gets the user's watermark, asking if the preference says so. No value
// means the file is saved unmarked: the mode is Never, no text is stored, no document is open, the
// format cannot take a mark, or the user declined.
std::optional<SaveWatermark> watermark_for_save(MainWindow& window, const QString& extension,
                                                const ImageSaveOptions& options, bool asking_forbidden) {
    const WatermarkSaveMode mode = stored_watermark_save_mode();
    const QString payload = stored_watermark_text();
    if (mode == WatermarkSaveMode::Never || payload.isEmpty() || !window.has_active_document()) {
        return std::nullopt;
    }
    // A layered TIFF and an animation are reported to the format test because the extension alone
    // does not tell them from a plain flat image.
    const bool layered_tiff = options.tiff_keep_layers.value_or(false);
    const bool animated = options.webp_animate || options.gif_animate || options.jxl_animate || options.png_animate;
    if (!save_format_takes_watermark(window.document(), extension, layered_tiff, animated)) {
        return std::nullopt;
    }
    configure_automatic_selection_models();
    // The packet is built from the UTF-8 bytes, so characters outside ASCII take more than one
    // byte of the payload.
    const QByteArray utf8 = payload.toUtf8();
    SaveWatermark watermark;
    watermark.text = utf8.toStdString();
    watermark.packet = trustmark::encode_packet(trustmark::text_to_bits(watermark.text), trustmark::Schema::BCH_5);
    watermark.strength = 1.0F;
    // Mode Always returns before the test for forbidden questions, so saves that may not ask are
    // still marked. Missing models also skip the question and hand the watermark back to the
    // caller.
    if (mode == WatermarkSaveMode::Always || !ai::trustmark_models_available()) {
        return watermark;
    }
    // What is left is the mode that asks. Where no question may be put, the file is saved without
    // a mark.
    if (asking_forbidden) {
        return std::nullopt;
    }
    QMessageBox box(&window);
    box.setObjectName(QStringLiteral("saveWatermarkPrompt"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(window_text("Add Invisible Watermark"));
    box.setTextFormat(Qt::PlainText);
    box.setText(window_text("Add your invisible watermark “%1” to this file?").arg(payload));
    box.setInformativeText(window_text("Anyone with a TrustMark reader can read it. Only the saved file is marked; the "
                                       "open document does not change."));
    QPushButton* add = box.addButton(window_text("Add Watermark"), QMessageBox::AcceptRole);
    QPushButton* without = box.addButton(window_text("Save Without"), QMessageBox::RejectRole);
    box.setDefaultButton(add);
    // Escape and closing the box count as Save Without, so a mark is added only on an explicit
    // click or the default button.
    box.setEscapeButton(without);
    auto* remember = new QCheckBox(window_text("Remember this choice"), &box);
    remember->setObjectName(QStringLiteral("saveWatermarkRememberCheck"));
    box.setCheckBox(remember);
    (void)exec_dialog(box);
    const bool added = box.clickedButton() == add;
    // The box ticked together with Save Without, or with Escape, stores Never, and the next save
    // ends at the first test above. Ticked with Add Watermark it stores Always, and the question
    // is not put again.
    if (remember->isChecked()) {
        set_stored_watermark_save_mode(added ? WatermarkSaveMode::Always : WatermarkSaveMode::Never);
    }
    return added ? std::optional<SaveWatermark>(watermark) : std::nullopt;
}

// Returns true only when the models can be used, at once if they are there already. On failure the
// error tells why; a cancelled download leaves it empty, so a caller can tell the user's own
// choice from a fault. The error pointer may be null.
bool download_watermark_models(MainWindow& window, bool show_dialog, const std::function<void()>& tick,
                               QString* error, QWidget* parent) {
    const auto fail = [error](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    configure_automatic_selection_models();
    if (ai::trustmark_models_available()) {
        return true;
    }
    if (!ai::trustmark_runtime_available()) {
        return fail(QStringLiteral("this version of Velmor cannot run the watermark models"));
    }
    // Adding half a million before the division rounds to the nearest megabyte: 12,600,000 bytes
    // give 13 and 12,400,000 give 12. The heading below rounds the received bytes the same way, so
    // a complete download reads as 13 of 13 and does not stop at 12.
    const int total = static_cast<int>((watermark_model_download_bytes() + 500000) / 1000000);
    ModelDownloadWait wait;
    wait.files = watermark_model_files();
    wait.heading = [total](qint64 received) {
        return window_text("Downloading the watermark models... %1 of %2 MB")
            .arg((received + 500000) / 1000000)
            .arg(total);
    };
    wait.dialog_object_name = QStringLiteral("watermarkModelDownloadDialog");
    wait.dialog_title = window_text("Watermark Models");
    wait.show_dialog = show_dialog;
    wait.parent = parent;
    wait.tick = tick;
    const ModelDownloadResult result = wait_for_model_download(window, wait);
    if (result.ok) {
        // Without a dialog the status bar serves as the progress display, so it gets the closing
        // message here and is cleared after a failure.
        if (!show_dialog) {
            window.statusBar()->showMessage(window_text("Downloaded the watermark models"));
        }
        // A finished download is not yet proof: availability is tested again, in case the files
        // are not found in the place the runtime reads.
        return ai::trustmark_models_available()
                   ? true
                   : fail(QStringLiteral("the downloaded files are not where Velmor looks for them"));
    }
    if (!show_dialog) {
        window.statusBar()->clearMessage();
    }
    return fail(result.cancelled ? QString() : result.error);
}

bool delete_watermark_models(MainWindow& /*window*/, QString* error) {
    configure_automatic_selection_models();
    // The loaded models are released before their files are deleted. A model still in use may hold
    // its file open, and Windows refuses to delete such a file.
    ai::release_trustmark_models();
    QString message;
    const bool deleted = delete_downloaded_watermark_models(downloaded_models_folder(), &message);
    if (!deleted && error != nullptr) {
        *error = message;
    }
    return deleted;
}

// Returns the message that tells why the active layer cannot take a watermark, or an empty string
// when it can. The tests go from the document to the layer, and the later ones rely on the
// earlier: the lock and the bounds are read only once a pixel layer with pixels is known to exist.
QString invisible_watermark_target_problem(MainWindow& window) {
    if (window.active_canvas() == nullptr || !window.has_active_document()) {
        return window_text("Open a document before adding an invisible watermark");
    }
    // as_const picks the const accessor, as this is a pure query and must not ask for a document
    // to be changed.
    const Document& document = std::as_const(window).document();
    if (document.format().depth != BitDepth::u8) {
        return window_text(
            "Invisible watermarks need an 8-bit image. Convert it with Image > Mode > 8 Bits/Channel first.");
    }
    const std::optional<std::uint64_t> active = document.active_layer_id();
    const Layer* layer = active ? document.find_layer(*active) : nullptr;
    if (layer == nullptr || layer->kind() != LayerKind::pixel || layer->pixels().empty()) {
        return window_text("Select a pixel layer for the invisible watermark");
    }
    if (layer_locks_image_pixels(*layer)) {
        return window_text("Layer pixels are locked.");
    }
    const Rect bounds = layer->bounds();
    // The layer must match the canvas exactly. In an 800 by 600 image only a layer at 0, 0 with
    // 800 by 600 pixels passes; one that is larger or shifted by a pixel is refused.
    if (bounds.x != 0 || bounds.y != 0 || bounds.width != document.width() || bounds.height != document.height()) {
        return window_text(
            "The active layer must fill the whole image for its watermark to be readable. Flatten the image or "
            "merge the layers first.");
    }
    return {};
}

// Embeds the mark into the active pixel layer as one undo step. All that can fail beforehand, from
// the target test to the embedding, happens before the undo snapshot, so those failures leave the
// document's pixels and its history as they were. On false the error holds the reason, if the
// caller passed a pointer.
bool apply_invisible_watermark(MainWindow& window, trustmark::Schema schema, const std::vector<std::uint8_t>& bits,
                               float strength, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    (void)window.commit_active_text_editor();
    // Tested after the text edit is committed, since that can change the document. The lines below
    // take the active layer id and the layer without a test of their own and depend on this one.
    if (const QString problem = invisible_watermark_target_problem(window); !problem.isEmpty()) {
        return fail(problem);
    }
    configure_automatic_selection_models();
    if (!ai::trustmark_models_available()) {
        return fail(window_text("The watermark models are not downloaded"));
    }
    const std::uint64_t layer_id = *std::as_const(window).document().active_layer_id();
    // The model works on a separate buffer, so an exception halfway leaves no half-marked layer
    // behind.
    PixelBuffer pixels = std::as_const(window).document().find_layer(layer_id)->pixels();
    const trustmark::Packet packet = trustmark::encode_packet(bits, schema);
    // Override cursors are stacked, so this one needs exactly one restore on the way out, both
    // after success and in the handler.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ai::embed_trustmark_q(pixels, packet, strength, nullptr);
    } catch (const std::exception& failure) {
        QApplication::restoreOverrideCursor();
        return fail(window_text("The watermark could not be added: %1").arg(QString::fromUtf8(failure.what())));
    }
    QApplication::restoreOverrideCursor();
    // The snapshot has to hold the unmarked pixels, so it is taken before set_pixels. The layer is
    // then looked up anew in the document to be changed.
    window.push_undo_snapshot(window_text("Add Invisible Watermark"));
    Layer* layer = window.document().find_layer(layer_id);
    if (layer == nullptr) {
        return fail(window_text("Select a pixel layer for the invisible watermark"));
    }
    layer->set_pixels(std::move(pixels));
    // The repainted area is the layer's bounds, which the target test has shown to be the whole
    // image.
    const Rect bounds = layer->bounds();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed(QRect(bounds.x, bounds.y, bounds.width, bounds.height));
    }
    window.refresh_layer_list();
    return true;
}

// The menu command: tests the target before any dialog opens, so the user does not fill one in for
// nothing, then asks for the payload, applies it and reports the outcome in the status bar.
void add_invisible_watermark(MainWindow& window) {
    (void)window.commit_active_text_editor();
    if (!window.has_active_document()) {
        return;
    }
    if (const QString problem = invisible_watermark_target_problem(window); !problem.isEmpty()) {
        window.show_status_error(problem);
        return;
    }
    configure_automatic_selection_models();
    // Without a runtime no model can be downloaded either: say why at once
    // rather than offer a dialog whose Add button can never be enabled.
    if (!ai::trustmark_runtime_available()) {
        window.show_status_error(QString::fromStdString(ai::trustmark_unavailable_reason()));
        return;
    }
    InvisibleWatermarkDialogSupport support;
    // Passed as a function and not as a value, because the answer can change while the dialog is
    // open, after a download started from it.
    support.models_available = [] { return ai::trustmark_models_available(); };
    {
        QPointer<MainWindow> guard(&window);
        // Runs the download with the dialog as its parent. The window is held by a guarded
        // pointer, and a window that is gone counts as a failed download.
        support.download_models = [guard](QWidget* parent) {
            if (!guard) {
                return false;
            }
            QString error;
            const bool ok = download_watermark_models(*guard, true, {}, &error, parent);
            // An empty error means the user cancelled, which needs no message.
            if (!ok && !error.isEmpty()) {
                guard->show_status_error(window_text("The watermark models could not be downloaded: %1").arg(error));
            }
            return ok;
        };
    }
    const std::optional<InvisibleWatermarkRequest> request = request_invisible_watermark(&window, support);
    if (!request) {
        return;
    }
    QString error;
    // The target is tested again inside this call, so a refusal can still come after the dialog,
    // and it is shown like any other error.
    if (!apply_invisible_watermark(window, request->schema, request->bits, request->strength, &error)) {
        window.show_status_error(error);
        return;
    }
    window.statusBar()->showMessage(
        request->text.isEmpty()
            ? window_text("Added an invisible watermark with the ID %1")
                  .arg(QString::fromStdString(trustmark::bits_to_hex(request->bits)))
            : window_text("Added an invisible watermark carrying “%1”").arg(request->text));
}

}  // namespace velmor::ui
