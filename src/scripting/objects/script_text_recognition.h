#pragma once

// recognizeText of layers and documents: the lines the window's recognition
// run reads, and on request a group of editable text layers.

#include <QJSValue>

#include <cstdint>
#include <optional>

#include "ui/window/ocr/text_recognition_commands.h"

namespace velmor::ui {

class ScriptEngineHost;

// The shared body of both members: the result object, or undefined after raising why.
[[nodiscard]] QJSValue recognize_text_call(ScriptEngineHost& host, std::int64_t session_id,
                                           std::optional<std::uint64_t> layer_id, const QJSValue& options);

// One recognition for a script, stopped when the script is; the error, empty on success.
[[nodiscard]] QString script_recognize_text(ScriptEngineHost& host, std::int64_t session_id,
                                            OcrRecognitionRequest request, OcrRecognitionOutcome& outcome);

}  // namespace velmor::ui
