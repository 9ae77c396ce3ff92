#pragma once

// The settings of the colour-matching erasers and the result record of the
// retouch entry points that scripts call.

#include <QRect>
#include <QString>

namespace velmor::ui {

// The Magic Eraser's settings; the canvas keeps the tolerance in 0..255 and
// the opacity in 0..100.
struct MagicEraserOptions {
    int tolerance = 32;
    bool anti_alias = true;
    bool contiguous = true;
    bool sample_all_layers = false;  // judge colours on the visible composite
    int opacity = 100;               // 0 erases nothing

    friend bool operator==(const MagicEraserOptions&, const MagicEraserOptions&) = default;
};

// What a retouch entry point did: `changed` in document pixels (null when
// nothing changed), `message` the refusal when `ok` is false.
struct RetouchStrokeResult {
    bool ok = false;
    QRect changed;
    QString message;
};

}  // namespace velmor::ui
