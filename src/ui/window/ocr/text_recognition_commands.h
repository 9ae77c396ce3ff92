#pragma once

// Recognize Text and Copy Text from Image, and the one recognition both run
// (the script host's recognizeText runs it too): the engine reads a layer, a
// selection or the whole image on its worker while the window pumps events,
// and the "Recognized Text" group goes in above the anchor. Interface thread.

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/model/layer.h"
#include "ocr/recognition.h"
#include "ui/dialogs/recognize_text_dialog.h"
#include "ui/window/ocr/recognized_text_layers.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;
struct DocumentSession;

struct OcrRecognitionRequest {
    std::optional<std::uint64_t> layer_id;  // read only this layer; also the group's anchor
    std::optional<QRect> region;            // document coordinates
    QString engine_id;                      // empty: the stored or default engine
    QString language_tag;                   // empty: the stored or default language
    OcrLayerOptions layer_options;
};

struct OcrRecognitionOutcome {
    ocr::Result result;  // document coordinates
    QString engine_id;
    QString language_tag;
    std::optional<std::uint64_t> group_layer_id;
    bool cancelled = false;
};

// The look new recognized layers take from the Type tool's current options.
[[nodiscard]] OcrLayerStyle default_ocr_layer_style(MainWindow& window);

// Empty on success and on cancellation. `pump` (may be empty) gets the cancel
// flag on every wait slice; `before_insert` (may be empty) runs just before
// the group goes in and may refuse with a text.
[[nodiscard]] QString run_text_recognition(MainWindow& window, DocumentSession& session,
                                           const OcrRecognitionRequest& request, OcrRecognitionOutcome& outcome,
                                           const std::function<void(ocr::Cancel&)>& pump,
                                           const std::function<QString()>& before_insert);

// Hides what "replace" covers, inserts the group above the anchor (on top
// without one) and makes it active; returns its id.
std::uint64_t place_recognized_text_group(Document& document, Layer group, std::optional<std::uint64_t> anchor,
                                          OcrLayerMode mode);
std::uint64_t insert_recognized_text_group(MainWindow& window, DocumentSession& session, Layer group,
                                           std::optional<std::uint64_t> anchor, OcrLayerMode mode);

[[nodiscard]] RecognizeTextDialogContext recognize_text_context(MainWindow& window);

void recognize_text(MainWindow& window);
void copy_text_from_image(MainWindow& window);
void run_recognize_text_choice(MainWindow& window, const RecognizeTextChoice& choice);

}  // namespace velmor::ui
