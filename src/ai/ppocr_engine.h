#pragma once

// The model-based text recognition engine "ppocr": one detector for every
// language and one line recognizer per script, chained around the pure
// detection and decoding steps, lines put in reading order. It joins the
// engine registry only where the build can run the models, which this one
// cannot. The engine may be asked from any thread; one state mutex guards
// the default language and the character list cache, never held while a
// file is read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/inference.h"
#include "ocr/recognition.h"

namespace velmor::ai {

struct OcrModelLanguage {
    std::string_view tag;
    std::string_view name;
    std::string_view model_file;
    std::string_view character_file;
};

inline constexpr std::string_view kOcrDetectorFile = "ppocr_v6_small_det.onnx";

// The fifteen languages, in display order.
[[nodiscard]] const std::vector<OcrModelLanguage>& ocr_model_languages();
// The detector, then each row's model and character file, without repeats.
[[nodiscard]] std::vector<std::string_view> ocr_model_files();

// What the engine asks of the inference layer; by default the functions of
// ai/inference.h.
struct OcrModelRuntime {
    std::function<std::string()> unavailable_reason;
    std::function<std::filesystem::path(std::string_view)> model_path;
    std::function<OcrOutput(std::string_view, const std::vector<float>&, const std::array<std::int64_t, 4>&)> run;
};
[[nodiscard]] OcrModelRuntime inference_ocr_runtime();

// The engine over a runtime; tests make their own.
[[nodiscard]] std::shared_ptr<ocr::Engine> make_ocr_model_engine(OcrModelRuntime runtime);
// Empty when the build cannot run the models; else the one engine.
[[nodiscard]] std::shared_ptr<ocr::Engine> ocr_model_engine();
// Once per process; registers nothing when the build cannot run the models.
void register_ocr_model_engine();
// Maps an interface language tag (en_US, zh-Hant-TW) to a table tag.
void set_ocr_model_default_language(std::string_view tag);

// Horizontal lines top to bottom, then vertical ones right to left; lines
// of one row split by a slight offset go back into left-to-right order.
void sort_ocr_lines_in_reading_order(std::vector<ocr::Line>& lines);

}  // namespace velmor::ai
