#pragma once

// Recognized text made into editable text layers that look like the text in
// the picture: one record per block of lines (or per line) with its Type
// tool settings, colour, serialized runs, rendered pixels and place in the
// document, and the "Recognized Text" group that holds them. Interface
// thread (text layout and rendering).

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "ocr/recognition.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_tool_settings.h"
#include "ui/window/ocr/recognition_worker.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

struct OcrLayerStyle {
    QString font_family;
    int smoothing = 3;
    bool match_style = true;  // size, colour and slant measured from the image
    int font_size = 36;       // pixels, when the style is not matched
    QColor color = Qt::black;
    std::optional<QColor> fixed_color;  // wins over every other colour rule
    std::optional<QColor> paper;        // measured colours are chosen to read on it
};

struct OcrLayerOptions {
    OcrLayerMode mode = OcrLayerMode::visible;
    OcrGrouping grouping = OcrGrouping::blocks;
    OcrLayerStyle style;
};

struct RecognizedTextLayer {
    QString name;
    TextToolSettings settings;
    QColor color;
    QString text_runs;
    QString paragraph_runs;
    PixelBuffer pixels;  // RGBA, straight alpha
    Rect bounds;         // where `pixels` lie in the document
    TextLayoutMetrics metrics;
    std::optional<QTransform> transform;  // rotated text only
    std::vector<std::uint64_t> line_indices;
};

// `result` in the coordinates of `image`, whose top-left pixel lies at `origin`.
[[nodiscard]] std::vector<RecognizedTextLayer> build_recognized_text_layers(const ocr::Result& result,
                                                                            const QImage& image, QPoint origin,
                                                                            OcrGrouping grouping,
                                                                            const OcrLayerStyle& style);
// Simplified; longer than 24 UTF-16 units: the first 24 and "...".
[[nodiscard]] QString recognized_text_layer_name(const QString& text);

// The group of text layers (and, to replace the picture, a "Paper" layer
// over the source rectangle), not inserted; ids are drawn from the document.
// Empty when no text layer was made.
[[nodiscard]] std::optional<Layer> make_recognized_text_group(Document& document, const ocr::Result& result,
                                                              const OcrSourceImage& source,
                                                              const OcrLayerOptions& options,
                                                              std::string_view engine_id, std::string_view language);

}  // namespace velmor::ui
