/*
 * Turns script values into checked C++ values, or raises one refusal in the engine. The text
 * builders put values, choices and ranges into words, and the readers send a bad argument through
 * refuse, which joins those words into one message. Raising an error does not stop the C++ code,
 * so a caller has to test the returned optional or bool before it goes on. Unknown option keys and
 * unreadable colour texts get messages of their own instead of going through refuse.
 */
#include "scripting/objects/script_arguments.h"

#include <cmath>

#include <QJSValueIterator>

#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

namespace {

constexpr qsizetype kShownTextLength = 40;

// "%1: %2 must be %3, not %4.", without the last part when `shown` is empty.
QString argument_message(const QString& member, const QString& argument, const QString& takes,
                         const QString& shown) {
    // Only the NaN case of the double overload of refuse passes an empty text. An empty script
    // string arrives as two quote characters and is still shown.
    if (shown.isEmpty()) {
        return ScriptEngineHost::tr("%1: %2 must be %3.").arg(member, argument, takes);
    }
    // All four texts go into one arg call, which replaces the markers in a single pass, so a "%1"
    // inside a script's own text is not taken for a marker.
    return ScriptEngineHost::tr("%1: %2 must be %3, not %4.").arg(member, argument, takes, shown);
}

}  // namespace

QString script_value_shown(const QJSValue& value) {
    if (value.isUndefined()) {
        return QStringLiteral("undefined");
    }
    if (value.isNull()) {
        return QStringLiteral("null");
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (value.isNumber()) {
        return script_number_text(value.toNumber());
    }
    if (value.isString()) {
        // The length counts UTF-16 units: 40 are shown whole, 41 become the first 40 and an
        // ellipsis. Quotes inside the text are not escaped.
        const QString text = value.toString();
        return QLatin1Char('"') + (text.size() > kShownTextLength ? text.left(kShownTextLength) + QChar(0x2026) : text) +
               QLatin1Char('"');
    }
    // Arrays and functions have to be tested before the fallback, since they are objects as well.
    if (value.isArray()) {
        return ScriptEngineHost::tr("an array");
    }
    if (value.isCallable()) {
        return ScriptEngineHost::tr("a function");
    }
    return ScriptEngineHost::tr("an object");
}

QString script_choice_list(const QStringList& choices) {
    QStringList quoted;
    quoted.reserve(choices.size());
    for (const QString& choice : choices) {
        quoted.append(QLatin1Char('"') + choice + QLatin1Char('"'));
    }
    // Covers no choice (an empty text) and one choice, and keeps takeLast away from an empty list.
    // For a, b and c, takeLast removes "c", the rest joins to "a", "b", and the result is "a", "b"
    // or "c".
    if (quoted.size() < 2) {
        return quoted.join(QString());
    }
    const QString last = quoted.takeLast();
    return ScriptEngineHost::tr("%1 or %2").arg(quoted.join(QStringLiteral(", ")), last);
}

QString script_unknown_option_message(const QString& member, const QString& key, const QStringList& options) {
    return ScriptEngineHost::tr("%1: unknown option %2; it takes %3.").arg(member, key, script_choice_list(options));
}

QString script_range_text(double min, double max, bool whole) {
    // The flag picks the wording only; no value is tested against the range here.
    return (whole ? ScriptEngineHost::tr("a whole number from %1 to %2") : ScriptEngineHost::tr("a number from %1 to %2"))
        .arg(script_number_text(min), script_number_text(max));
}

void ScriptArguments::refuse(const QString& argument, const QString& takes, const QJSValue& given) const {
    host_.throw_js_error(argument_message(member_, argument, takes, script_value_shown(given)));
}

void ScriptArguments::refuse(const QString& argument, const QString& takes, double given) const {
    // The engine turns what is not a number into NaN before the member sees
    // it, so NaN shows nothing rather than a value the script may not have given.
    host_.throw_js_error(
        argument_message(member_, argument, takes, std::isnan(given) ? QString() : script_number_text(given)));
}

std::optional<double> ScriptArguments::finite(const QString& argument, const QJSValue& value,
                                              const QString& takes) const {
    // A NaN passes isNumber and fails isfinite, and is then shown as NaN, because this overload
    // still has the script's own value.
    if (!value.isNumber() || !std::isfinite(value.toNumber())) {
        refuse(argument, takes, value);
        return std::nullopt;
    }
    return value.toNumber();
}

bool ScriptArguments::finite(std::initializer_list<std::pair<const char*, double>> values,
                             const QString& takes) const {
    for (const auto& [argument, value] : values) {
        if (!std::isfinite(value)) {
            refuse(QLatin1String(argument), takes, value);
            return false;
        }
    }
    return true;
}

std::optional<int> ScriptArguments::whole(const QString& argument, const QJSValue& value,
                                          const QString& takes) const {
    // Comparing the int with the original number catches whatever the conversion changed: no int
    // equals 2.5, so it is refused, while 3.0 passes as 3. A non-number leaves the optional empty,
    // so it is not dereferenced.
    const std::optional<int> number = value.isNumber() ? script_int(value.toNumber()) : std::nullopt;
    if (!number || *number != value.toNumber()) {
        refuse(argument, takes, value);
        return std::nullopt;
    }
    return number;
}

bool ScriptArguments::color(const QString& argument, const QJSValue& value, QColor& out) const {
    if (!value.isString()) {
        refuse(argument, ScriptEngineHost::tr("a colour text such as \"#ff8000\" or \"orange\""), value);
        return false;
    }
    return parse_color(host_, value.toString(), out);
}

bool ScriptArguments::known_options(const QJSValue& options, const QStringList& keys) const {
    // True does not promise an object: a member still has to cope with undefined or null when it
    // reads its options.
    if (options.isUndefined() || options.isNull()) {
        return true;
    }
    if (!options.isObject() || options.isArray() || options.isCallable()) {
        refuse(ScriptEngineHost::tr("options"), ScriptEngineHost::tr("an object"), options);
        return false;
    }
    QJSValueIterator properties(options);
    while (properties.hasNext()) {
        properties.next();
        // Names are compared case-sensitively, and the values are left for the member to check.
        if (!keys.contains(properties.name())) {
            host_.throw_js_error(script_unknown_option_message(member_, properties.name(), keys));
            return false;
        }
    }
    return true;
}

}  // namespace velmor::ui
