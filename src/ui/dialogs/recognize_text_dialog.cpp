/*
 * Shows the modal text recognition form and converts between its widgets, the preferences and a
 * RecognizeTextChoice. Values travel as string tokens: a stored choice is read from the
 * preferences, its tokens select the matching combo entries, and after acceptance the selected
 * entries' tokens become the returned choice and are written back. The normal form and the PDF
 * import form remember their result under separate keys but share grouping, style matching and
 * font. Cancelling returns before any of the writes here.
 */
#include "ui/dialogs/recognize_text_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <array>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/ocr_engine_picker.h"
#include "ui/shell/preferences.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

const QString kResultKey = QStringLiteral("ocr/result");
const QString kSourceKey = QStringLiteral("ocr/source");
const QString kGroupingKey = QStringLiteral("ocr/grouping");
const QString kMatchStyleKey = QStringLiteral("ocr/matchStyle");
const QString kFontFamilyKey = QStringLiteral("ocr/fontFamily");
// Kept apart from kResultKey, so picking the clipboard in the normal form does not change what a
// PDF import does with its text.
const QString kPdfImportResultKey = QStringLiteral("imports/pdfOcrResult");
// Serves both as combo data and as the stored value. It stands for copy_to_clipboard and not for a
// layer mode, so readers test for it before parsing a mode.
const QString kClipboardResult = QStringLiteral("clipboard");

// Fills the three settings both forms share. An unparsable grouping becomes blocks, a missing
// match flag counts as true, and a missing family stays empty so that the context's default
// applies.
void read_shared_layer_options(const QSettings& settings, RecognizeTextChoice& choice) {
    choice.grouping = ocr_grouping_from_token(settings.value(kGroupingKey).toString()).value_or(OcrGrouping::blocks);
    choice.match_style = settings.value(kMatchStyleKey, true).toBool();
    choice.font_family = settings.value(kFontFamilyKey).toString();
}

// Falls back to the first entry when the token is not in the list, so the order in which entries
// are added decides the fallback.
void select_data(QComboBox& combo, const QString& data) {
    const int index = combo.findData(data);
    combo.setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

QString ocr_source_token(OcrSource source) {
    switch (source) {
        case OcrSource::selection:
            return QStringLiteral("selection");
        case OcrSource::image:
            return QStringLiteral("image");
        case OcrSource::layer:
            break;
    }
    return QStringLiteral("layer");
}

// Inverts ocr_source_token by trying it on each source, so no second table of spellings is needed
// here. A new OcrSource value must be added to this list as well as to the switch.
std::optional<OcrSource> ocr_source_from_token(const QString& token) {
    for (const OcrSource source : {OcrSource::layer, OcrSource::selection, OcrSource::image}) {
        if (token == ocr_source_token(source)) {
            return source;
        }
    }
    return std::nullopt;
}

// Builds the starting choice from the preferences and from what the document offers now. The
// engine and language stay empty here; request_recognize_text takes them from the picker.
RecognizeTextChoice stored_recognize_text_choice(const RecognizeTextDialogContext& context) {
    RecognizeTextChoice choice;
    const QSettings settings = app_settings();
    const QString result = settings.value(kResultKey, QStringLiteral("visible")).toString();
    if (result == kClipboardResult) {
        choice.copy_to_clipboard = true;
        choice.layer_mode = OcrLayerMode::none;
    } else if (result == QLatin1String("replace")) {
        choice.layer_mode = OcrLayerMode::replace;
    } else if (result == QLatin1String("hidden")) {
        choice.layer_mode = OcrLayerMode::hidden;
    } else {
        // Also covers a missing or unknown stored result.
        choice.layer_mode = OcrLayerMode::visible;
    }
    // A live selection wins over the remembered source: with "image" stored and a selection
    // present, the form still starts on the selection.
    if (context.selection_available) {
        choice.source = OcrSource::selection;
    } else if (settings.value(kSourceKey).toString() == QLatin1String("image")) {
        choice.source = OcrSource::image;
    } else {
        // Reached for a stored "layer", a stored "selection" whose selection is gone, or no value.
        // Without a layer, the whole image is the one source left.
        choice.source = context.layer_available ? OcrSource::layer : OcrSource::image;
    }
    read_shared_layer_options(settings, choice);
    return choice;
}

RecognizeTextChoice stored_pdf_import_ocr_choice() {
    RecognizeTextChoice choice;
    const QSettings settings = app_settings();
    const std::optional<OcrLayerMode> mode = ocr_layer_mode_from_token(settings.value(kPdfImportResultKey).toString());
    // An import has to end in some kind of text layer, so a token that parses to nothing or to
    // none becomes hidden, which is also the first entry of the PDF form.
    choice.layer_mode = mode && *mode != OcrLayerMode::none ? *mode : OcrLayerMode::hidden;
    choice.source = OcrSource::image;
    choice.copy_to_clipboard = false;
    read_shared_layer_options(settings, choice);
    return choice;
}

// These labels repeat the entries of the PDF form's result combo; change both together. Hidden,
// none and any other value share the last label.
QString pdf_import_ocr_result_label(OcrLayerMode mode) {
    switch (mode) {
        case OcrLayerMode::visible:
            return text("Text layers over the scan");
        case OcrLayerMode::replace:
            return text("Text layers, scan hidden");
        default:
            break;
    }
    return text("Hidden text layers, page unchanged");
}

std::optional<RecognizeTextChoice> request_recognize_text(QWidget* parent,
                                                          const RecognizeTextDialogContext& context) {
    const bool pdf = context.kind == RecognizeTextDialogKind::pdf_import;
    const RecognizeTextChoice start = pdf ? stored_pdf_import_ocr_choice() : stored_recognize_text_choice(context);
    QDialog dialog(parent);
    dialog.setObjectName(pdf ? QStringLiteral("pdfImportOcrOptionsDialog") : QStringLiteral("recognizeTextDialog"));
    dialog.setWindowTitle(pdf ? text("Text Recognition Options") : text("Recognize Text"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* picker = new OcrEnginePicker(QStringLiteral("recognizeText"), &dialog, form);
    picker->set_window_follows_layout(true);
    picker->set_note_minimum_width(ui_text_length(300));

    // Stays null in the PDF form, which reads whole pages; the code after the dialog checks for
    // that.
    QComboBox* source = nullptr;
    if (!pdf) {
        source = new QComboBox(&dialog);
        source->setObjectName(QStringLiteral("recognizeTextSourceCombo"));
        // Sources the document cannot supply are left out. Whole image is added without a
        // condition, so the combo is never empty.
        if (context.layer_available) {
            source->addItem(text("Active layer"), QStringLiteral("layer"));
        }
        if (context.selection_available) {
            source->addItem(text("Selection"), QStringLiteral("selection"));
        }
        source->addItem(text("Whole image"), QStringLiteral("image"));
        select_data(*source, ocr_source_token(start.source));
        form->addRow(text("Read:"), source);
    }

    auto* result = new QComboBox(&dialog);
    result->setObjectName(QStringLiteral("recognizeTextResultCombo"));
    if (pdf) {
        result->addItem(text("Hidden text layers, page unchanged"), QStringLiteral("hidden"));
        result->addItem(text("Text layers over the scan"), QStringLiteral("visible"));
        result->addItem(text("Text layers, scan hidden"), QStringLiteral("replace"));
        form->addRow(text("Recognized text:"), result);
    } else {
        result->addItem(text("Text layers over the image"), QStringLiteral("visible"));
        result->addItem(text("Show text and hide original"), QStringLiteral("replace"));
        result->addItem(text("Hidden text layers"), QStringLiteral("hidden"));
        result->addItem(text("Copy the text to the clipboard"), kClipboardResult);
        form->addRow(text("Result:"), result);
    }
    // The clipboard is tested first because copy_to_clipboard goes with layer mode none, which has
    // no entry in either list.
    select_data(*result, start.copy_to_clipboard ? kClipboardResult : ocr_layer_mode_token(start.layer_mode));

    auto* grouping = new QComboBox(&dialog);
    grouping->setObjectName(QStringLiteral("recognizeTextGroupingCombo"));
    grouping->addItem(text("One per block of text"), QStringLiteral("blocks"));
    grouping->addItem(text("One per line"), QStringLiteral("lines"));
    select_data(*grouping, ocr_grouping_token(start.grouping));
    form->addRow(text("Text layers:"), grouping);

    auto* font = new QFontComboBox(&dialog);
    font->setObjectName(QStringLiteral("recognizeTextFontCombo"));
    const QString wanted = !start.font_family.isEmpty() ? start.font_family : context.default_font_family;
    if (!wanted.isEmpty()) {
        font->setCurrentFont(QFont(wanted));
    }
    // The combo may show another family when the wanted one is not installed. Remembering what it
    // showed at the start lets the code below tell a user's pick from such a substitution.
    const QString shown_family = font->currentFont().family();
    form->addRow(text("Font:"), font);

    auto* match = new QCheckBox(text("Match size, color and slant from the image"), &dialog);
    match->setObjectName(QStringLiteral("recognizeTextMatchStyleCheck"));
    match->setChecked(start.match_style);
    form->addRow(match);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    if (!pdf) {
        ok->setText(text("Recognize"));
    }
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Captures the widget pointers by value; the dialog owns the widgets and outlives each call.
    // Layer settings are greyed out for the clipboard, while OK depends on the picker alone.
    const auto enable = [=] {
        const bool layers = result->currentData().toString() != kClipboardResult;
        grouping->setEnabled(layers);
        font->setEnabled(layers);
        match->setEnabled(layers);
        ok->setEnabled(picker->usable());
    };
    // Run once by hand, since the signals connected below report later changes and not the initial
    // state.
    enable();
    QObject::connect(result, &QComboBox::currentIndexChanged, &dialog, enable);
    picker->on_changed(enable);

    // The picker is asked again after the dialog closes, so an acceptance without a usable engine
    // counts as cancelled and leaves the preferences alone.
    if (exec_dialog(dialog) != QDialog::Accepted || !picker->usable()) {
        return std::nullopt;
    }
    RecognizeTextChoice choice;
    choice.engine_id = picker->engine_id();
    choice.language_tag = picker->language_tag();
    if (pdf || source == nullptr) {
        choice.source = OcrSource::image;
    } else {
        const QString token = source->currentData().toString();
        choice.source = token == QLatin1String("selection") ? OcrSource::selection
                        : token == QLatin1String("layer")   ? OcrSource::layer
                                                            : OcrSource::image;
    }
    const QString result_token = result->currentData().toString();
    if (result_token == kClipboardResult) {
        choice.copy_to_clipboard = true;
        choice.layer_mode = OcrLayerMode::none;
    } else {
        choice.layer_mode = ocr_layer_mode_from_token(result_token).value_or(OcrLayerMode::visible);
    }
    // Grouping, style matching and font are read even when greyed out, so a clipboard run keeps
    // them for the next time.
    choice.grouping = ocr_grouping_from_token(grouping->currentData().toString()).value_or(OcrGrouping::blocks);
    choice.match_style = match->isChecked();
    const QString current_family = font->currentFont().family();
    // An untouched combo keeps the stored name. If "Foo" is stored but the combo opened on
    // "Arial", leaving it at "Arial" returns "Foo"; picking "Times" returns "Times".
    choice.font_family = current_family == shown_family ? start.font_family : current_family;
    // The default family is kept as empty, so a later change of the default is followed instead of
    // being pinned to today's name.
    if (!choice.font_family.isEmpty() && choice.font_family == context.default_font_family) {
        choice.font_family.clear();
    }

    picker->store();
    QSettings settings = app_settings();
    // The PDF form leaves the remembered source untouched, because its source is fixed to the
    // whole image and was not the user's pick.
    if (pdf) {
        settings.setValue(kPdfImportResultKey, result_token);
    } else {
        settings.setValue(kResultKey, result_token);
        settings.setValue(kSourceKey, ocr_source_token(choice.source));
    }
    settings.setValue(kGroupingKey, ocr_grouping_token(choice.grouping));
    settings.setValue(kMatchStyleKey, choice.match_style);
    // Removing the key makes the next read yield an empty family, which stands for the default.
    if (choice.font_family.isEmpty()) {
        settings.remove(kFontFamilyKey);
    } else {
        settings.setValue(kFontFamilyKey, choice.font_family);
    }
    return choice;
}

}  // namespace velmor::ui
