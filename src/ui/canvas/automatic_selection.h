#pragma once

// The images automatic selection reads and its shared messages. GUI thread only.

#include <QImage>
#include <QString>

#include <cstdint>

namespace velmor {
class Document;
}

namespace velmor::ui {

// One layer as drawn in its groups over nothing (RGBA8888, straight alpha,
// canvas size); null, with the error set when given, for a missing or
// hidden layer or one without a visible pixel.
[[nodiscard]] QImage automatic_selection_layer_image(const Document& document, std::uint64_t layer_id,
                                                     QString* error = nullptr);
[[nodiscard]] QString automatic_selection_out_of_memory_message(const QString& operation);

}  // namespace velmor::ui
