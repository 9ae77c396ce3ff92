#pragma once

// The argument rules of velmor.brushes and of stroke batches: plain objects,
// text arguments, the script form of presets, and the batch reader. Failures
// throw std::invalid_argument whose text names the offending argument. GUI
// thread; reading a value may run script code it carries (getters).

#include <QJSValue>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "scripting/objects/script_values.h"
#include "ui/canvas/script_stroke.h"

namespace velmor::ui {

class BrushAutomationLibrary;

// A plain object (not an array, null or function; undefined gives an empty
// object when allowed) whose top-level numbers are finite, as JSON. Keys
// named in `skipped_keys` are left out unread.
[[nodiscard]] QJsonObject script_brush_json_object(const QJSValue& value, bool allow_undefined,
                                                   ScriptValueBudget& budget, const QStringList& skipped_keys = {});
// A string that is not blank, returned untrimmed; else the argument's name.
[[nodiscard]] QString script_brush_text_arg(const QJSValue& value, const QString& name);
// The preset without its tip picture, its settings naming it as "presetId".
[[nodiscard]] QJsonObject script_public_preset(QJsonObject preset);
// A drawStrokes batch: 1 to 1000 strokes with 100000 points and 1000000
// timeline ticks in all, each brush resolved by the library. Paints nothing.
[[nodiscard]] std::vector<ScriptStroke> read_script_strokes(const QJSValue& strokes,
                                                            const BrushAutomationLibrary& library);

}  // namespace velmor::ui
