#pragma once

// The settings of the colour-matching erasers and the result record of the
// retouch entry points that scripts call.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include "core/edit/color_match_options.h"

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

// A Colour Replacement stroke from a script: 1 to 100000 points in document
// pixels; size used in 1..1024 and softness in 0..100.
struct ColorReplaceScriptStroke {
    QList<QPointF> points;
    int size = 40;
    int softness = 0;
    QColor color = Qt::black;
    QColor background_color = Qt::white;  // matched with background sampling
    ColorReplaceOptions options;
    ColorMatchSampling sampling = ColorMatchSampling::continuous;
};

// A Background Eraser stroke from a script; `protected_color` is spared only
// when `protect` is set, whatever the options say.
struct BackgroundEraserScriptStroke {
    QList<QPointF> points;
    int size = 40;
    int softness = 0;
    QColor sample_color = Qt::white;  // matched with background sampling
    BackgroundEraserOptions options;
    ColorMatchSampling sampling = ColorMatchSampling::continuous;
    QColor protected_color;
    bool protect = false;
};

}  // namespace velmor::ui
