#pragma once

// A text recognition choice made by engine id and language tag, as scripts,
// exports and the recognition commands name it: with no id the stored engine
// ("ocr/engine") when it can run, else the first engine that can; with no
// tag the stored language ("ocr/language") when the engine has it, else the
// engine's default. Any thread.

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
