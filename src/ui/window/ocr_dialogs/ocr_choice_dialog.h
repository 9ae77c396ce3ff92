#pragma once

// The small dialog that asks only for a text recognition engine and
// language, and the text that names such a choice. GUI thread only.

#include <QString>

#include "ui/book/ocr_choice.h"

class QWidget;

namespace velmor::ui {

struct OcrChoiceRequest {
    QString object_name_prefix;  // of "Dialog", "Note" and "OkButton"
    QString title;
    QString note;
    QString picker_name;
    QString ok_text;  // the standard text when empty
};

// Empty when cancelled or when no engine can run the choice.
[[nodiscard]] OcrChoice request_ocr_choice(QWidget* parent, const OcrChoiceRequest& request);

// "Engine, Language"; empty without an engine.
[[nodiscard]] QString ocr_choice_summary(const OcrChoice& choice);

}  // namespace velmor::ui
