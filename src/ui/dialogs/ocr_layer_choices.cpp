/*
 * Converts the layer mode and the grouping to lowercase words and back. Modes are parsed by
 * comparing with the words ocr_layer_mode_token() makes, so the two directions cannot drift apart;
 * the grouping words are spelled out in both.
 */
#include "ui/dialogs/ocr_layer_choices.h"

namespace velmor::ui {

QString ocr_layer_mode_token(OcrLayerMode mode) {
    switch (mode) {
        case OcrLayerMode::none:
            return QStringLiteral("none");
        case OcrLayerMode::replace:
            return QStringLiteral("replace");
        case OcrLayerMode::hidden:
            return QStringLiteral("hidden");
        case OcrLayerMode::visible:
            // A value outside the enumeration also ends up as "visible".
            break;
    }
    return QStringLiteral("visible");
}

std::optional<OcrLayerMode> ocr_layer_mode_from_token(const QString& token) {
    // A new mode must be added to this list, or its own token will not parse.
    for (const OcrLayerMode mode :
         {OcrLayerMode::none, OcrLayerMode::visible, OcrLayerMode::replace, OcrLayerMode::hidden}) {
        if (token == ocr_layer_mode_token(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

QString ocr_grouping_token(OcrGrouping grouping) {
    return grouping == OcrGrouping::lines ? QStringLiteral("lines") : QStringLiteral("blocks");
}

std::optional<OcrGrouping> ocr_grouping_from_token(const QString& token) {
    if (token == QLatin1String("lines")) {
        return OcrGrouping::lines;
    }
    if (token == QLatin1String("blocks")) {
        return OcrGrouping::blocks;
    }
    return std::nullopt;
}

}  // namespace velmor::ui
