#pragma once

// The paint, gradient and stroke forms, and the listing of the vector
// resources scripts may name in them.
//
// Paint: "none", a colour text (a solid paint), or
//   {type: "none"}
//   {type: "solid", color}
//   {type: "gradient", gradient: {presetId, form, name, type, colorStops,
//      alphaStops, smoothness, angle, scale, reverse, dither, interpolation,
//      alignWithLayer, offsetX, offsetY, noise, foreground, background}}
//   {type: "pattern", source, resourceId, scale, angle, linked, offsetX, offsetY}
// Stroke: {enabled, fillEnabled, width, paint, alignment, cap, join, dashes,
//   dashOffset, miterLimit, opacity, blendMode, scaleLock, adjust}
//
// Forms are read on top of the current value: an absent key keeps what is
// there, and a fill keeps its colour, gradient and pattern settings side by
// side whichever kind it paints. Reading a pattern may adopt a library
// pattern into the pattern store passed in, so callers pass a copy of the
// document's store and store it only with the content that uses it. Errors
// are the vector error form of script_vector_values.h; a failed read changes
// nothing but that copy. Colours are answered as "#rrggbb" in lowercase.
// GUI thread only.

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"

namespace velmor {
class Document;
}

namespace velmor::ui {
class ScriptEngineHost;
}

namespace velmor::ui::script_vector {

// The gradient form's tokens in the order of their stored numbers.
inline constexpr QLatin1String kGradientTypes[] = {QLatin1String("linear"), QLatin1String("radial"),
                                                   QLatin1String("angle"), QLatin1String("reflected"),
                                                   QLatin1String("diamond")};
inline constexpr QLatin1String kInterpolations[] = {QLatin1String("classic"), QLatin1String("perceptual"),
                                                    QLatin1String("linear"), QLatin1String("smooth"),
                                                    QLatin1String("stripes")};

// At most this many colour stops and as many opacity stops.
inline constexpr int kGradientMaxStops = 256;
// At most this many dash lengths.
inline constexpr int kStrokeMaxDashes = 64;

// The fill the paint form gives on top of `current`. Library patterns are
// adopted into `store` once; one whose id the store holds with other pixels
// comes in under the id of a stored pattern of the same name and pixels, or
// under a new random id.
[[nodiscard]] VectorFill paint(ScriptEngineHost& host, const QJsonValue& value, PatternStore& store,
                               VectorFill current);

// The paint form of the fill; a pattern is always reported with source
// "document". A kind outside the four gives an empty object.
[[nodiscard]] QJsonObject paint_json(const VectorFill& fill);

// The stroke the stroke form gives on top of `current`; a stroke that would
// blend pass-through is refused ("stroke.blendMode").
[[nodiscard]] VectorStroke stroke(ScriptEngineHost& host, const QJsonObject& form, PatternStore& store,
                                  VectorStroke current);

// The stroke form with all its keys; a cap, join or alignment outside its
// tokens is written as "".
[[nodiscard]] QJsonObject stroke_json(const VectorStroke& stroke);

// {customShapes, gradients, patterns}: the entries of the host's custom
// shape, gradient and pattern libraries in library order, then the
// document's stored patterns. Every `resourceId` and `presetId` listed is
// one the forms accept. Changes nothing.
[[nodiscard]] QJsonObject resources(ScriptEngineHost& host, const Document& document);

}  // namespace velmor::ui::script_vector
