#pragma once

// Script value forms shared by every script object: the document and layer
// values, the rectangle object, colour texts, the blend-mode and paint-mode
// ids, and the checked conversions through which members read the values
// scripts pass. Everything here runs on the GUI thread.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <QColor>
#include <QJSValue>
#include <QJsonValue>
#include <QRect>
#include <QString>
#include <QStringList>

#include "core/color/blend_mode.h"
#include "core/edit/edit_target.h"
#include "core/model/rect.h"

class QJSEngine;

namespace velmor::ui {

class ScriptEngineHost;

// A new document object (owned by the host's engine) for the session. The
// session is not looked up; callers check that it exists first. Answers
// `undefined` when no engine runs.
[[nodiscard]] QJSValue make_document_value(ScriptEngineHost& host, std::int64_t session_id);

// A new layer object (owned by the host's engine) for the layer of the
// session; neither is looked up. Answers `undefined` when no engine runs.
[[nodiscard]] QJSValue make_layer_value(ScriptEngineHost& host, std::int64_t session_id,
                                        std::uint64_t layer_id);

// The rectangle object {x, y, width, height}, keys created in that order;
// empty sizes pass through as they are.
[[nodiscard]] QJSValue rect_to_js(QJSEngine& engine, const Rect& rect);

[[nodiscard]] inline QRect qrect_from_rect(const Rect& rect) noexcept {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

// Reads a colour text ("#" with 3, 6, 8, 9 or 12 hexadecimal digits, or an
// SVG colour name). Unreadable text raises "Invalid color: %1 (use
// \"#rrggbb\" or a named color)" through the host and answers false.
[[nodiscard]] bool parse_color(ScriptEngineHost& host, const QString& text, QColor& out);

// The same reading without raising anything.
[[nodiscard]] bool parse_color_text(const QString& text, QColor& out);

// "#rrggbb" in lowercase.
[[nodiscard]] QString color_to_script_text(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The 58 blend-mode ids in the order of BlendMode; one table for every
// reader and writer of blend-mode ids.
[[nodiscard]] const std::string_view* script_blend_mode_ids() noexcept;

// The id of the mode; "normal" for a value outside 0..57.
[[nodiscard]] QString script_blend_mode_id(BlendMode mode);

// Exact, case-sensitive lookup; the output is untouched when the text is no id.
[[nodiscard]] bool script_blend_mode_from_id(const QString& text, BlendMode& out);

// "clear", "behind", or the blend-mode id ("normal" for pass-through or an
// unknown mode).
[[nodiscard]] QString script_paint_mode_id(PaintMode mode);

// "clear", "behind" and every blend-mode id but "pass-through"; the output
// is untouched on false.
[[nodiscard]] bool script_paint_mode_from_id(const QString& text, PaintMode& out);

// Layer opacity as scripts see it: percent of the stored single-precision
// fraction. The answer is the shortest decimal that names the stored float,
// shifted two places (0.92f answers 92, 0.333f answers 33.3), so a value a
// script set reads back as it was written rather than as the float's
// binary expansion. A finite percent is clamped to 0..100 and stored as
// percent / 100 in single precision.
[[nodiscard]] double script_opacity_percent(float fraction) noexcept;
[[nodiscard]] float script_opacity_fraction(double percent) noexcept;

// A layer, path or other u64 id written as decimal text: base-10 digits
// only (no sign, space or other numerals); none for anything else.
[[nodiscard]] std::optional<std::uint64_t> script_id_from_text(const QString& text);

// ---- Checked conversions of script values.
//
// The engine's own conversions (to a variant, to text, to a number) recurse
// into nested values without a bound and overflow the stack on a value
// nested some thousands deep. Members therefore convert script values only
// through these, which walk a value with an explicit stack and refuse it
// before anything recursive runs.

// Levels allowed below a converted value; the vector forms allow 32.
inline constexpr int kScriptValueMaxDepth = 64;
inline constexpr int kScriptVectorValueMaxDepth = 32;
// Values one member call may visit; every visit counts, so a part shared by
// several places counts each time it is reached.
inline constexpr std::int64_t kScriptValueMaxCount = 1200000;
// Elements of one array, checked before any element is read.
inline constexpr std::uint32_t kScriptArrayMaxLength = 100000;

// What is left of the value count of one member call; share one budget
// between the conversions of a call that reads several values.
struct ScriptValueBudget {
    std::int64_t remaining = kScriptValueMaxCount;
};

// A value that broke a limit. what() is "data.length" (nested too deep,
// containing itself, or too many values) or "array.length"; key() is the own
// property of the converted value under which the problem lies, empty when it
// is the value itself.
class ScriptValueError : public std::invalid_argument {
public:
    ScriptValueError(const char* name, QString key) : std::invalid_argument(name), key_(std::move(key)) {}
    [[nodiscard]] const QString& key() const noexcept { return key_; }

private:
    QString key_;
};

// The JSON form of a script value, read in one walk that reads every
// property once: null and undefined give null; booleans, strings and numbers
// (NaN and the infinities included, for the caller's range checks) stay as
// they are; an array gives its elements 0 to length - 1; another object its
// own enumerable properties; functions and wrapped Qt objects give null.
// Keys of the top object named in `skipped_keys` are left out unread.
// Throws ScriptValueError.
[[nodiscard]] QJsonValue script_value_to_json(const QJSValue& value, ScriptValueBudget& budget,
                                              int max_depth = kScriptValueMaxDepth,
                                              const QStringList& skipped_keys = {});
[[nodiscard]] QJsonValue script_value_to_json(const QJSValue& value, int max_depth = kScriptValueMaxDepth);

// The same walk for values that must be plain data throughout, as the
// vector forms are: besides the limits above, undefined (a hole of an array
// included), functions, wrapped Qt objects and other engine values throw
// ScriptValueError "object", and NaN and the infinities throw "number".
[[nodiscard]] QJsonValue script_value_to_plain_json(const QJSValue& value, ScriptValueBudget& budget,
                                                    int max_depth = kScriptVectorValueMaxDepth);

// True when the value stays within the limits above, so that the engine's
// own conversions of it cannot recurse out of bounds. Reads like
// script_value_to_json and builds nothing.
[[nodiscard]] bool script_value_within_limits(const QJSValue& value, int max_depth = kScriptValueMaxDepth);

// The value as text, as the engine converts it; none for an object beyond
// the limits.
[[nodiscard]] std::optional<QString> script_text(const QJSValue& value);

// A script number as an int, a fraction cut toward zero as the engine does
// for whole-number arguments; none for NaN, the infinities and numbers
// outside the int range, which the engine would wrap silently.
[[nodiscard]] std::optional<int> script_int(double number) noexcept;
// The same after the engine's conversion to a number; none also for an
// object beyond the limits.
[[nodiscard]] std::optional<int> script_int(const QJSValue& value);
// For a size checked against its range afterwards: a number beyond the int
// range gives the nearer end of it and NaN gives 0, so that the range check
// refuses it with its own message.
[[nodiscard]] int script_int_saturated(double number) noexcept;

// A number as a script writes it, for messages: NaN, Infinity, 1e+300, 2.5.
[[nodiscard]] QString script_number_text(double number);

}  // namespace velmor::ui
