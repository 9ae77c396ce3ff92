/*
 * Decides what becomes of GIMP text layers that were painted on: they stay pixels, turn into
 * editable text, or get hidden text copies above them. The stored policy is used when there is
 * one; "ask" leads to a message box, or to pixels in an unattended run. The conversion works on a
 * copy of the layer list, which replaces the document's list only after an undo snapshot has been
 * pushed. The caller's notices are then updated to match, and the returned report has content only
 * when the user was asked.
 */
#include "ui/window/open/painted_gimp_text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <vector>

#include "formats/xcf/xcf_reader.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/text/imported_text_layers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// These are free functions without a tr() of their own, so their strings must be translated under
// the "QMainWindow" context.
[[nodiscard]] QString text(const char* source) { return QCoreApplication::translate("QMainWindow", source); }

// "pixels", "text" or "copies" as the user answers; "pixels" when the box is
// closed or escaped.
[[nodiscard]] QString ask_painted_gimp_text(MainWindow& window, unsigned count) {
    QMessageBox box(&window);
    box.setObjectName(QStringLiteral("xcfPaintedTextMessageBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(text("GIMP Text Layers"));
    box.setText(text("Text layers in this GIMP file that were painted on after their text was set: %1")
                    .arg(QString::number(count)));
    box.setInformativeText(
        text("Keep them as pixel layers, as GIMP draws them, or make editable text from the text GIMP stored. "
             "Converting drops the paint, as GIMP does when you edit its text. Text-layer copies go above each "
             "layer, hidden, so the file still looks as GIMP drew it."));
    QPushButton* keep = box.addButton(text("Keep as Pixel Layers"), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("xcfPaintedTextKeepButton"));
    QPushButton* convert = box.addButton(text("Convert to Text Layers"), QMessageBox::ActionRole);
    convert->setObjectName(QStringLiteral("xcfPaintedTextConvertButton"));
    QPushButton* copies = box.addButton(text("Add Text-Layer Copies"), QMessageBox::ActionRole);
    copies->setObjectName(QStringLiteral("xcfPaintedTextCopiesButton"));
    box.setDefaultButton(keep);
    // Escaping or closing the box counts as clicking Keep, which changes nothing in the document.
    box.setEscapeButton(keep);
    auto* dont_ask = new QCheckBox(text("Don't ask again"), &box);
    dont_ask->setObjectName(QStringLiteral("xcfPaintedTextDontAskCheck"));
    dont_ask->setChecked(false);
    box.setCheckBox(dont_ask);
    (void)exec_dialog(box);
    const QAbstractButton* clicked = box.clickedButton();
    const QString policy = clicked == convert  ? QStringLiteral("text")
                           : clicked == copies ? QStringLiteral("copies")
                                               : QStringLiteral("pixels");
    // Stored for whichever way the box ended, so ticking this and then pressing Escape saves
    // "pixels".
    if (dont_ask->isChecked()) {
        app_settings().setValue(QStringLiteral("imports/xcfPaintedTextLayers"), policy);
    }
    return policy;
}

}  // namespace

// True under the same conditions in which offer_painted_gimp_text_conversion would show its box.
// The layers are counted last, after the two cheaper tests.
bool painted_gimp_text_question_pending(const MainWindow& window, const DocumentSession& session) {
    return !window.unattended_automation() && painted_gimp_text_policy() == QLatin1String("ask") &&
           count_stored_gimp_text_layers(session.document.layers()) > 0;
}

// Example with policy "ask": answering copies returns the reader's notice and the new message, and
// swaps the one for the other in `notices`; answering pixels returns the reader's notice and
// leaves `notices` alone. A stored "text" policy changes `notices` but returns an empty list.
QList<QString> offer_painted_gimp_text_conversion(MainWindow& window, DocumentSession& session,
                                                  QList<QString>& notices) {
    QList<QString> report;
    const unsigned count = count_stored_gimp_text_layers(session.document.layers());
    if (count == 0) {
        return report;
    }
    QString policy = painted_gimp_text_policy();
    // Translated the same way as the entry in `notices` has to be, because the removal below
    // matches by exact text.
    const QString reader_notice = translate_data_text(xcf::painted_text_layers_notice());
    if (policy == QLatin1String("ask")) {
        policy = QStringLiteral("pixels");
        if (!window.unattended_automation()) {
            policy = ask_painted_gimp_text(window, count);
            report.append(reader_notice);
        }
    }
    if (policy == QLatin1String("pixels")) {
        return report;
    }
    const bool copies = policy == QLatin1String("copies");
    // Working on a copy leaves the document untouched, with no undo step, when no layer could be
    // converted.
    std::vector<Layer> converted = session.document.layers();
    if (make_text_from_stored_gimp_text(session.document, converted, copies, text("%1 (text)")) == 0) {
        return report;
    }
    // Must come before the layers are replaced, so that undo brings back the painted ones.
    window.push_undo_snapshot(session, copies ? text("Add GIMP Text Copies") : text("Convert GIMP Text"), 0);
    session.document.layers() = std::move(converted);
    notices.removeAll(reader_notice);
    const QString message =
        copies ? text("Text layers painted on in GIMP kept their pixels; editable text copies of them were added "
                      "above them, hidden.")
               : text("Text layers painted on in GIMP became editable text; their paint was dropped.");
    notices.append(message);
    if (!report.isEmpty()) {
        report.append(message);
    }
    if (session.canvas != nullptr) {
        session.canvas->document_changed();
    }
    // The layer panel is refreshed only when this session's canvas is the active one; a background
    // document leaves it alone.
    if (window.session_for_canvas(window.active_canvas()) == &session) {
        window.refresh_layer_list(false);
        window.refresh_layer_controls();
    }
    return report;
}

}  // namespace velmor::ui
