#pragma once

// The checked readers behind every script member that takes or answers
// vector content (paths, shapes, paints, strokes, artboards). A member
// converts the script value once into JSON with `object`, reads that JSON
// through the readers here and answers JSON through `to_js`.
//
// Every check fails the same way: std::invalid_argument whose what() is a
// short name in UTF-8, the key exactly as the script wrote it or a dotted
// name for a condition ("document.id", "matrix.determinant"). The calling
// member puts the name into its own sentence. Readers never clamp, never
// change anything and throw at the first problem, so a member that reads
// everything before `writable` leaves the document untouched on error.
// Defaults are answered unchecked. GUI thread only.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <utility>

#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QRect>
#include <QString>
#include <QStringList>

#include "core/model/layer.h"
#include "core/vector/vector_path.h"

namespace velmor {
class Document;
}

namespace velmor::ui {
class ScriptEngineHost;
}

namespace velmor::ui::script_vector {

// Affine map x' = a·x + c·y + e, y' = b·x + d·y + f as [a, b, c, d, e, f].
using Matrix = std::array<double, 6>;

// Largest absolute value of a matrix element.
inline constexpr double kMatrixElementLimit = 100000.0;
// |a·d − b·c| below this flattens the plane.
inline constexpr double kMatrixMinDeterminant = 1e-12;

// Throws the vector error with that name.
[[noreturn]] void invalid(const char* name);
[[noreturn]] void invalid(QLatin1String name);
[[noreturn]] void invalid(const QString& name);

// The vector error of a key that takes one of a few words: what() is the
// name as above, and `takes` lists the words for the member's sentence.
class VectorChoiceError : public std::invalid_argument {
public:
    VectorChoiceError(const char* name, QString takes) : std::invalid_argument(name), takes_(std::move(takes)) {}
    [[nodiscard]] const QString& takes() const noexcept { return takes_; }

private:
    QString takes_;
};

// Throws VectorChoiceError with that name and the words as a choice list.
[[noreturn]] void invalid_choice(const char* name, const QStringList& words);

// The script value as a JSON object, converted in one bounded walk (32
// levels below the value, 1,200,000 values, arrays of at most 100,000:
// "data.length", "array.length"); NaN or an infinity anywhere is "number",
// undefined, functions and wrapped objects anywhere are "object". With
// `allow_undefined` an undefined value gives an empty object; any value that
// is not an object is "object".
[[nodiscard]] QJsonObject object(const QJSValue& value, bool allow_undefined);

// Throws the first key, in the object's ascending key order, that is not
// one of `allowed` (exact, case-sensitive).
void keys(const QJsonObject& object, std::initializer_list<QLatin1String> allowed);

// The readers of one key; a key holding null is present, so refused. Each
// throws the key's name when the value has the wrong type, lies outside
// min..max (inclusive) or, for `integer`, has a fraction.
[[nodiscard]] double number(const QJsonObject& object, QLatin1String key, double fallback, double min, double max);
[[nodiscard]] double required_number(const QJsonObject& object, QLatin1String key, double min, double max);
[[nodiscard]] int integer(const QJsonObject& object, QLatin1String key, int fallback, int min, int max);
[[nodiscard]] bool boolean(const QJsonObject& object, QLatin1String key, bool fallback);
[[nodiscard]] QString string(const QJsonObject& object, QLatin1String key, const QString& fallback);
// Absent counts as the wrong type.
[[nodiscard]] QJsonObject child_object(const QJsonObject& object, QLatin1String key);
// The {x, y, width, height} object under `key`, read as `child_object` and
// `integer` read: x and y default to 0, a missing width or height is 0 (the
// reader's "to the edge").
[[nodiscard]] QRect area_rect(const QJsonObject& object, QLatin1String key);
// The index of the token the key holds, or `fallback` when absent.
[[nodiscard]] int choice(const QJsonObject& object, QLatin1String key, std::span<const QLatin1String> tokens,
                         int fallback);
[[nodiscard]] int choice(const QJsonObject& object, QLatin1String key, std::initializer_list<QLatin1String> tokens,
                         int fallback);

// A fully opaque colour: "#" with 3, 6, 9 or 12 hexadecimal digits, 8 digits
// whose alpha is ff, or an SVG colour name; otherwise "color".
[[nodiscard]] RgbColor color(const QString& text);

// A new script value in the host's engine: arrays and objects built anew
// (object properties in ascending key order), null for null; undefined
// when no engine runs.
[[nodiscard]] QJSValue to_js(ScriptEngineHost& host, const QJsonValue& value);

// The session's document for reading ("document.id").
[[nodiscard]] const Document& document(ScriptEngineHost& host, std::int64_t session_id);

// The layer anywhere in the session's tree ("document.id", "layer.id").
// With `lock_checks` a layer whose own transparency, pixel or position lock
// is set, whose pixels or position an enclosing group locks, or whose
// vector content is locked, is "layer.locked".
[[nodiscard]] const Layer& layer(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id,
                                 bool lock_checks);

// The lock checks of `layer`: the layer's own transparency, pixel or
// position lock, a pixel or position lock of an enclosing group, or a
// vector lock reason.
[[nodiscard]] bool vector_edit_locked(const Document& document, const Layer& layer);

// The session's document for changing, after the run's undo step for it
// ("document.interrupted" when the run is being interrupted or the step is
// refused, "document.id"). Call it only after every check that can refuse
// the call.
[[nodiscard]] Document& writable(ScriptEngineHost& host, std::int64_t session_id);

// [a, b, c, d, e, f]: exactly six finite numbers of at most 100000 in
// absolute value ("matrix"), whose determinant is not below 1e-12
// ("matrix.determinant").
[[nodiscard]] Matrix matrix(const QJSValue& value);

// Throws the path form's name for the first of its limits that the path
// transformed by the matrix breaks (a coordinate beyond ±100000 above all).
// The path is not changed.
void validate_transformed_path(const VectorPath& path, const Matrix& matrix);

}  // namespace velmor::ui::script_vector
