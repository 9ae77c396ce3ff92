#pragma once

// The stored and offered names of the Layers panel's thumbnail sizes:
// "none", "small", "medium" and "large".

#include <QString>

#include "ui/panels/layer_row_options.h"

namespace velmor::ui {

// "medium" for a value outside the four.
[[nodiscard]] QString layer_thumbnail_size_token(LayerThumbnailSize size);
// Medium for any other text.
[[nodiscard]] LayerThumbnailSize layer_thumbnail_size_from_token(const QString& token);

}  // namespace velmor::ui
