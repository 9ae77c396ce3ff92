/*
 * Reads script values in two stages: `object` turns a script value into plain JSON, then small
 * readers take one key each and throw the key's name if it does not fit. Only `matrix` reads a
 * script value directly. `document`, `layer` and `writable` resolve session ids to live objects;
 * `writable` comes last in a member, since it is the one that prepares a change. `to_js` carries
 * JSON answers back into the engine.
 */
#include "scripting/vector/script_vector_values.h"

#include <cmath>
#include <stdexcept>

#include <QColor>
#include <QJSEngine>
#include <QJsonArray>

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_path.h"

namespace velmor::ui::script_vector {

namespace {

bool engine_interrupted(const ScriptEngineHost& host) {
    const QJSEngine* engine = host.engine();
    // Without an engine there is nothing to interrupt, so a null engine counts as not interrupted.
    return engine != nullptr && engine->isInterrupted();
}

// Reads a script number without the engine's conversions, which could run
// script code or recurse.
bool matrix_element(const QJSValue& value, double& out) {
    if (!value.isNumber()) {
        return false;
    }
    out = value.toNumber();
    return std::isfinite(out) && std::fabs(out) <= kMatrixElementLimit;
}

}  // namespace

void invalid(const char* name) { throw std::invalid_argument(name); }

// Built from pointer and length because a QLatin1String need not end in a zero byte.
void invalid(QLatin1String name) { throw std::invalid_argument(std::string(name.data(), static_cast<std::size_t>(name.size()))); }

void invalid(const QString& name) { throw std::invalid_argument(name.toStdString()); }

void invalid_choice(const char* name, const QStringList& words) {
    throw VectorChoiceError(name, script_choice_list(words));
}

QJsonObject object(const QJSValue& value, bool allow_undefined) {
    // Tested before the conversion, so an omitted options argument reads as a form with no keys
    // and every default applies.
    if (allow_undefined && value.isUndefined()) {
        return QJsonObject();
    }
    // A fresh budget for each call, so one argument's size does not count against another's.
    ScriptValueBudget budget;
    const QJsonValue converted = script_value_to_plain_json(value, budget, kScriptVectorValueMaxDepth);
    if (!converted.isObject()) {
        invalid("object");
    }
    return converted.toObject();
}

// Refusing unknown keys turns a misspelled optional key into an error; otherwise its default would
// apply silently.
void keys(const QJsonObject& object, std::initializer_list<QLatin1String> allowed) {
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        bool known = false;
        for (const QLatin1String name : allowed) {
            if (key == name) {
                known = true;
                break;
            }
        }
        if (!known) {
            invalid(key);
        }
    }
}

double number(const QJsonObject& object, QLatin1String key, double fallback, double min, double max) {
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return fallback;
    }
    const QJsonValue value = found.value();
    if (!value.isDouble()) {
        invalid(key);
    }
    const double result = value.toDouble();
    // The finite test is needed besides the range: comparisons with NaN are false, so NaN would
    // pass both of them.
    if (!std::isfinite(result) || result < min || result > max) {
        invalid(key);
    }
    return result;
}

double required_number(const QJsonObject& object, QLatin1String key, double min, double max) {
    if (!object.contains(key)) {
        invalid(key);
    }
    // The 0.0 is never answered, because the key is known to be present.
    return number(object, key, 0.0, min, max);
}

// The fallback returns before any range test, so a caller may pass one outside min..max as a
// marker for "absent". A present value is range-checked as a double first, which keeps the final
// cast within int; 3.0 gives 3, while 3.5 differs from its floor 3 and is refused.
int integer(const QJsonObject& object, QLatin1String key, int fallback, int min, int max) {
    if (!object.contains(key)) {
        return fallback;
    }
    const double result = number(object, key, 0.0, static_cast<double>(min), static_cast<double>(max));
    if (result != std::floor(result)) {
        invalid(key);
    }
    return static_cast<int>(result);
}

bool boolean(const QJsonObject& object, QLatin1String key, bool fallback) {
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return fallback;
    }
    if (!found.value().isBool()) {
        invalid(key);
    }
    return found.value().toBool();
}

QString string(const QJsonObject& object, QLatin1String key, const QString& fallback) {
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return fallback;
    }
    if (!found.value().isString()) {
        invalid(key);
    }
    return found.value().toString();
}

QJsonObject child_object(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isObject()) {
        invalid(key);
    }
    return value.toObject();
}

QRect area_rect(const QJsonObject& object, QLatin1String key) {
    const QJsonObject rect = child_object(object, key);
    keys(rect, {QLatin1String("x"), QLatin1String("y"), QLatin1String("width"), QLatin1String("height")});
    const int x = integer(rect, QLatin1String("x"), 0, -30000, 30000);
    const int y = integer(rect, QLatin1String("y"), 0, -30000, 30000);
    // The presence test separates an absent size from a given one: absent gives 0, but a written 0
    // fails the minimum of 1. {x: 10, width: 200} gives QRect(10, 0, 200, 0).
    const int width = rect.contains(QLatin1String("width")) ? integer(rect, QLatin1String("width"), 0, 1, 30000) : 0;
    const int height =
        rect.contains(QLatin1String("height")) ? integer(rect, QLatin1String("height"), 0, 1, 30000) : 0;
    return QRect(x, y, width, height);
}

// The answer is a position in `tokens`, which callers cast to an enum or compare with a constant,
// so the order of a token list is part of its meaning. A present value that is not a string
// already throws in `string`.
int choice(const QJsonObject& object, QLatin1String key, std::span<const QLatin1String> tokens, int fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QString given = string(object, key, QString());
    int index = 0;
    for (const QLatin1String token : tokens) {
        if (given == token) {
            return index;
        }
        ++index;
    }
    invalid(key);
}

// The span only views the list's storage, which outlives this call.
int choice(const QJsonObject& object, QLatin1String key, std::initializer_list<QLatin1String> tokens, int fallback) {
    return choice(object, key, std::span<const QLatin1String>(tokens.begin(), tokens.size()), fallback);
}

RgbColor color(const QString& text) {
    const QColor parsed = QColor::fromString(text);
    // Anything see-through is refused, not flattened: "#80ff0000" has alpha 128 and fails, "#f00"
    // gives 255, 0, 0. Longer forms are reduced to 8 bits per channel by the getters below.
    if (!parsed.isValid() || parsed.alpha() != 255) {
        invalid("color");
    }
    return RgbColor{static_cast<std::uint8_t>(parsed.red()), static_cast<std::uint8_t>(parsed.green()),
                    static_cast<std::uint8_t>(parsed.blue())};
}

// Calls itself for every element and property, so the stack depth follows the nesting of the value
// passed in.
QJSValue to_js(ScriptEngineHost& host, const QJsonValue& value) {
    QJSEngine* engine = host.engine();
    if (engine == nullptr) {
        return QJSValue();
    }
    switch (value.type()) {
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QJSValue out = engine->newArray(static_cast<quint32>(array.size()));
        quint32 index = 0;
        for (const QJsonValue& element : array) {
            out.setProperty(index++, to_js(host, element));
        }
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QJSValue out = engine->newObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            out.setProperty(it.key(), to_js(host, it.value()));
        }
        return out;
    }
    case QJsonValue::Bool: return QJSValue(value.toBool());
    case QJsonValue::Double: return QJSValue(value.toDouble());
    case QJsonValue::String: return QJSValue(value.toString());
    case QJsonValue::Null:
    // Undefined leaves the switch together with null, so both reach the script as null.
    case QJsonValue::Undefined: break;
    }
    return QJSValue(QJSValue::NullValue);
}

const Document& document(ScriptEngineHost& host, std::int64_t session_id) {
    const Document* found = script_objects::session_document_const(host, session_id);
    if (found == nullptr) {
        invalid("document.id");
    }
    return *found;
}

const Layer& layer(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id, bool lock_checks) {
    // The session is resolved first, so a bad session id is reported before a bad layer id.
    const Document& doc = document(host, session_id);
    const Layer* found = doc.find_layer(layer_id);
    if (found == nullptr) {
        invalid("layer.id");
    }
    if (lock_checks && vector_edit_locked(doc, *found)) {
        invalid("layer.locked");
    }
    return *found;
}

// One set bit of the mask is enough to lock. The transparency lock is tested on the layer's own
// flags, while the two tree calls ask about pixels and position.
bool vector_edit_locked(const Document& document, const Layer& layer) {
    constexpr std::uint32_t kOwnLocks = kLayerLockTransparentPixels | kLayerLockImagePixels | kLayerLockPosition;
    return (layer.lock_flags() & kOwnLocks) != 0 ||
           layer_effectively_locks_image_pixels(document.layers(), layer.id()) ||
           layer_effectively_locks_position(document.layers(), layer.id()) || !vector_lock_reason(layer).empty();
}

Document& writable(ScriptEngineHost& host, std::int64_t session_id) {
    if (engine_interrupted(host)) {
        invalid("document.interrupted");
    }
    // Interruption is tested again because it can arrive while the mutation is being prepared. The
    // document is looked up after that step, so no pointer obtained before it is used.
    if (!host.prepare_mutation(session_id) || engine_interrupted(host)) {
        invalid("document.interrupted");
    }
    Document* found = script_objects::session_document(host, session_id);
    if (found == nullptr) {
        invalid("document.id");
    }
    return *found;
}

// Takes the array straight from the script value, since `object` refuses anything but an object.
// The length is compared first, so a longer array is refused and not cut to six.
Matrix matrix(const QJSValue& value) {
    if (!value.isArray()) {
        invalid("matrix");
    }
    const QJSValue length = value.property(QStringLiteral("length"));
    if (!length.isNumber() || length.toNumber() != 6.0) {
        invalid("matrix");
    }
    Matrix out{};
    for (quint32 i = 0; i < 6; ++i) {
        if (!matrix_element(value.property(i), out[i])) {
            invalid("matrix");
        }
    }
    // Elements 0 to 3 are a, b, c, d. [2, 0, 0, 3, 5, 7] has determinant 2·3 − 0·0 = 6 and passes;
    // [1, 2, 2, 4, 0, 0] has 1·4 − 2·2 = 0 and is refused, as it could not be inverted.
    if (std::fabs(out[0] * out[3] - out[1] * out[2]) < kMatrixMinDeterminant) {
        invalid("matrix.determinant");
    }
    return out;
}

// Sends a transformed copy through path_json and parse_path, so the limits are kept in one place.
// The parsed result is dropped because only the exception matters, and `true` lets an empty path
// pass.
void validate_transformed_path(const VectorPath& path, const Matrix& m) {
    VectorPath copy = path;
    transform_vector_path(copy, m);
    static_cast<void>(parse_path(path_json(copy), true));
}

}  // namespace velmor::ui::script_vector
