#pragma once

// A text recognition choice made by engine id and language tag, as scripts
// and exports name it: an empty id or tag stands for the stored choice
// (preferences "ocr/engine" and "ocr/language"), and with none stored the
// first engine that can run and its default language. Any thread.

#include <QString>

#include <memory>
#include <string>

#include "ocr/recognition.h"

namespace velmor::ui {

struct OcrChoice {
    std::shared_ptr<ocr::Engine> engine;  // empty when no engine can run with the choice
    std::string language;                 // UTF-8
};

// `error` (may be null) says why when the engine comes back empty.
[[nodiscard]] OcrChoice resolve_ocr_choice(const QString& engine_id, const QString& language, QString* error);

}  // namespace velmor::ui
