#pragma once

// What a person decides before text is recognized: which part of the
// document is read, what the text becomes, how lines group into layers, the
// font and whether size, colour and slant are measured from the image; the
// choices remembered under "ocr/…" and the modal dialog in its two forms,
// Recognize Text and the Text Recognition Options of a PDF import.
// GUI thread only.

#include <QString>

#include <cstdint>
#include <optional>

#include "ui/dialogs/ocr_layer_choices.h"

class QWidget;

namespace velmor::ui {

enum class OcrSource : std::int32_t { layer = 0, selection = 1, image = 2 };

struct RecognizeTextChoice {
    QString engine_id;     // empty: the stored or default engine
    QString language_tag;  // empty: the stored language or the engine's default
    OcrSource source = OcrSource::layer;
    OcrLayerMode layer_mode = OcrLayerMode::visible;
    bool copy_to_clipboard = false;
    OcrGrouping grouping = OcrGrouping::blocks;
    QString font_family;  // empty: the context's default family
    bool match_style = true;
};

enum class RecognizeTextDialogKind : std::int32_t { recognize = 0, pdf_import = 1 };

struct RecognizeTextDialogContext {
    bool layer_available = false;
    bool selection_available = false;
    QString default_font_family;
    RecognizeTextDialogKind kind = RecognizeTextDialogKind::recognize;
};

// "selection", "image", and "layer" for any other value.
[[nodiscard]] QString ocr_source_token(OcrSource source);
// Exact tokens only.
[[nodiscard]] std::optional<OcrSource> ocr_source_from_token(const QString& token);
[[nodiscard]] RecognizeTextChoice stored_recognize_text_choice(const RecognizeTextDialogContext& context);
[[nodiscard]] RecognizeTextChoice stored_pdf_import_ocr_choice();
[[nodiscard]] QString pdf_import_ocr_result_label(OcrLayerMode mode);
// The accepted choice, written to the preferences; nothing when cancelled.
[[nodiscard]] std::optional<RecognizeTextChoice> request_recognize_text(QWidget* parent,
                                                                        const RecognizeTextDialogContext& context);

}  // namespace velmor::ui
