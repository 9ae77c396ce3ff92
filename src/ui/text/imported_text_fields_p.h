#pragma once

// The layer metadata readings the passes over imported text share.

#include <QString>

#include <cmath>
#include <string>

#include "core/model/layer.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui::imported_text {

[[nodiscard]] inline bool has_key(const Layer& layer, const char* key) {
    return layer.metadata().find(key) != layer.metadata().end();
}

[[nodiscard]] inline QString text_of(const Layer& layer, const char* key) {
    const std::string* value = text_metadata_value(layer, key);
    return value != nullptr ? QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size())) : QString();
}

// Missing, unparsable and non-finite numbers read as 0.
[[nodiscard]] inline double number_or_zero(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

}  // namespace velmor::ui::imported_text
