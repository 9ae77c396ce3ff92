#pragma once

// One text recognition from a document: what becomes of the text (modes and
// groupings with their stored tokens), the pixels cut out for the engine, the
// run on a thread of its own while the interface thread pumps its events, and
// the move of the result into document coordinates. Interface thread only,
// except the recognizer, which runs on its worker.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ocr/recognition.h"
#include "ui/book/ocr_choice.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;

enum class OcrLayerMode : std::int32_t {
    none = 0,
    visible = 1,
    replace = 2,  // over a plain layer of the paper colour
    hidden = 3,   // the group is hidden
};

enum class OcrGrouping : std::int32_t {
    blocks = 0,
    lines = 1,
};

[[nodiscard]] QString ocr_layer_mode_token(OcrLayerMode mode);
// Exact, case-sensitive tokens only.
[[nodiscard]] std::optional<OcrLayerMode> ocr_layer_mode_from_token(const QString& token);
[[nodiscard]] QString ocr_grouping_token(OcrGrouping grouping);
[[nodiscard]] std::optional<OcrGrouping> ocr_grouping_from_token(const QString& token);

struct OcrSourceImage {
    QImage image;   // RGBA8888, cut to the area
    QPoint origin;  // document position of the image's top-left pixel
};

// The visible pixels of a layer, or of the whole image, within an optional
// document rectangle; none, with `error` set when given, when there is
// nothing to read.
[[nodiscard]] std::optional<OcrSourceImage> ocr_source_image(const Document& document,
                                                             std::optional<std::uint64_t> layer_id,
                                                             std::optional<QRect> region, QString* error);

// Runs the recognizer on a new thread and waits in 15 ms slices, calling
// `pump` after each slice that ends without an outcome; throws what the
// engine threw. The worker has let go of everything when this returns.
[[nodiscard]] ocr::Result recognize_on_worker(const std::shared_ptr<ocr::Engine>& engine, const std::string& language,
                                              const QImage& image, ocr::Cancel& cancel,
                                              const std::function<void()>& pump);

[[nodiscard]] ocr::Result recognition_in_document(ocr::Result result, QPoint origin);

// A recognition of a session's document as the window runs it.
struct SessionRecognition {
    std::optional<OcrSourceImage> source;
    ocr::Result result;  // in the coordinates of the source image
    bool cancelled = false;
    QString error;  // empty on success and on cancellation
};

// Cuts the source out of the session's document, recognizes it on the
// worker while the window's events are processed (then `pump`, with the
// cancel flag, when given), and afterwards finds the session again: a window
// or document closed meanwhile ends with an error and nothing changed.
[[nodiscard]] SessionRecognition recognize_session_text(MainWindow& window, std::int64_t session_id,
                                                        const OcrChoice& choice,
                                                        std::optional<std::uint64_t> layer_id,
                                                        std::optional<QRect> region,
                                                        const std::function<void(ocr::Cancel&)>& pump);

}  // namespace velmor::ui
