// G'MIC filters for scripts: the offered catalog as script values, and a run
// on a layer with the script's values checked and written in command-line form.

#include <QJSEngine>
#include <QJSValueIterator>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_parameters.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_watchdog.h"
#include "ui/gmic/gmic_library.h"
#include "ui/session/document_session.h"
#include "ui/window/gmic/gmic_apply.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using gmic::Parameter;
using gmic::ParameterType;

// Describes the G'MIC catalog to scripts and runs one of its filters on a layer. Both directions
// share this table of input modes and the same rule for which parameters count, carries_value, so
// a position in a listed parameter array is also the position of its value in a run. A run starts
// from the filter's default texts, replaces those the script gave through gmic_value_text, and
// only then hands a request to apply_gmic_filter_to_layer. Callbacks in that request let the
// script run refuse the write or stop the filter, and the outcome becomes a layer count or a
// script error.
constexpr std::array<std::pair<char, const char*>, 6> kGmicInputTokens{{
    {'.', "active"},
    {'+', "activeAndBelow"},
    {'-', "activeAndAbove"},
    {'*', "all"},
    {'v', "visible"},
    {'i', "hidden"},
}};

// The enumerator's numeric value is the index into the table, so the names must stay in the enum's
// order. An index past the end gives an empty string instead of reading outside the array.
QString type_name(ParameterType type) {
    static constexpr std::array<const char*, 14> kNames{"bool", "button", "choice", "color", "point", "file", "float",
                                                        "folder", "int", "", "", "text", "", "value"};
    const auto index = static_cast<std::size_t>(type);
    return index < kNames.size() ? QString::fromLatin1(kNames[index]) : QString();
}

QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Parses with a point as the decimal mark whatever the user's locale, and turns text that is no
// number into 0.
double number_or_zero(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// Keeps at most 12 significant digits and no trailing zeros: 0.50 becomes "0.5", a third becomes
// "0.333333333333", and 1e15 becomes "1e+15".
QString general_number(double value) { return QString::number(value, 'g', 12); }

QJSValue parameter_object(QJSEngine& engine, const Parameter& parameter) {
    QJSValue object = engine.newObject();
    object.setProperty(QStringLiteral("name"), utf8(parameter.name));
    object.setProperty(QStringLiteral("type"), type_name(parameter.type));
    const QString text = utf8(parameter.default_value);
    switch (parameter.type) {
    case ParameterType::Bool:
    case ParameterType::Button:
        // Only the exact text "1" counts as on, the same text gmic_value_text writes for true.
        object.setProperty(QStringLiteral("default"), parameter.default_value == "1");
        break;
    case ParameterType::Choice:
    case ParameterType::Float:
    case ParameterType::Int:
        object.setProperty(QStringLiteral("default"), number_or_zero(text));
        break;
    case ParameterType::Color:
    case ParameterType::Point: {
        // The default is one comma-separated text: "255,0,128" becomes the array [255, 0, 128]. A
        // piece that is no number becomes 0, so the later positions do not shift.
        const QStringList parts = text.split(QLatin1Char(','));
        QJSValue array = engine.newArray(static_cast<quint32>(parts.size()));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            array.setProperty(static_cast<quint32>(i), number_or_zero(parts[i]));
        }
        object.setProperty(QStringLiteral("default"), array);
        break;
    }
    case ParameterType::File:
    case ParameterType::Folder:
    case ParameterType::Text:
    case ParameterType::Value:
        // These kinds show the parameter's text rather than its default_value. For Value this is
        // the very string gmic_value_text compares with, so a default read from the list can be
        // passed back.
        object.setProperty(QStringLiteral("default"), utf8(parameter.text));
        break;
    default:
        break;
    }
    if (parameter.type == ParameterType::Float || parameter.type == ParameterType::Int) {
        // The two limits may be stored in either order; 10 and 0 are still listed as minimum 0 and
        // maximum 10.
        object.setProperty(QStringLiteral("minimum"), std::min(parameter.minimum, parameter.maximum));
        object.setProperty(QStringLiteral("maximum"), std::max(parameter.minimum, parameter.maximum));
    }
    if (parameter.type == ParameterType::Choice) {
        QJSValue choices = engine.newArray(static_cast<quint32>(parameter.choices.size()));
        for (std::size_t i = 0; i < parameter.choices.size(); ++i) {
            choices.setProperty(static_cast<quint32>(i), utf8(parameter.choices[i]));
        }
        object.setProperty(QStringLiteral("choices"), choices);
    }
    return object;
}

std::optional<int> hex_pair(const QString& text, qsizetype at) {
    bool ok = false;
    const int value = text.mid(at, 2).toInt(&ok, 16);
    // toInt takes a sign as part of a number, so "+5" would pass as 5 if signs were not refused
    // here.
    if (!ok || text.mid(at, 2).contains(QLatin1Char('+')) || text.mid(at, 2).contains(QLatin1Char('-'))) {
        return std::nullopt;
    }
    return value;
}

// The parameter's command-line text for a script value; none when it cannot be one.
std::optional<std::string> gmic_value_text(const Parameter& parameter, const QJSValue& value) {
    switch (parameter.type) {
    case ParameterType::Bool:
    case ParameterType::Button:
        // Follows script truthiness, so any non-empty string, even "false", gives "1".
        return std::string(value.toBool() ? "1" : "0");
    case ParameterType::Choice: {
        const auto count = static_cast<double>(parameter.choices.size());
        // A whole number within range is the zero-based position itself: with three choices, 2
        // gives "2". Numbers such as 3 or 1.5 are not refused yet but fall through to the text
        // comparison, where a choice labelled "3" can still match.
        if (value.isNumber()) {
            const double number = value.toNumber();
            if (number >= 0 && number == std::floor(number) && number < count) {
                return std::to_string(static_cast<long long>(number));
            }
        }
        const QString text = value.toString();
        // Labels match without regard to case and the first match wins, so among equal labels the
        // later ones can be reached only by number.
        for (std::size_t i = 0; i < parameter.choices.size(); ++i) {
            if (text.compare(utf8(parameter.choices[i]), Qt::CaseInsensitive) == 0) {
                return std::to_string(i);
            }
        }
        return std::nullopt;
    }
    case ParameterType::Color: {
        std::vector<int> components;
        if (value.isString()) {
            const QString text = value.toString();
            // Seven characters hold three hex pairs after the '#', nine hold a fourth for alpha.
            // "#ff8000" is read at positions 1, 3 and 5 and gives 255, 128, 0.
            if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9)) {
                return std::nullopt;
            }
            for (qsizetype at = 1; at < text.size(); at += 2) {
                const std::optional<int> component = hex_pair(text, at);
                if (!component) {
                    return std::nullopt;
                }
                components.push_back(*component);
            }
        } else if (value.isArray()) {
            const int length = value.property(QStringLiteral("length")).toInt();
            if (length != 3 && length != 4) {
                return std::nullopt;
            }
            for (int i = 0; i < length; ++i) {
                const double number = value.property(static_cast<quint32>(i)).toNumber();
                // An element that is missing or no number arrives as NaN. It has to be refused
                // before the next step, since clamp would let it through and converting it to int
                // is undefined. Infinities need no such test, because clamp brings them to 0 or
                // 255.
                if (std::isnan(number)) {
                    return std::nullopt;
                }
                components.push_back(static_cast<int>(std::clamp(std::round(number), 0.0, 255.0)));
            }
        } else {
            return std::nullopt;
        }
        // A color without alpha is taken as opaque when the filter expects four components.
        if (parameter.has_alpha && components.size() == 3) {
            components.push_back(255);
        }
        // A fourth component is dropped when the filter has no alpha: "#ff800040" then gives
        // "255,128,0". After the fill above there are at least this many components, which keeps
        // the indexing below in range.
        const std::size_t kept = parameter.has_alpha ? 4 : 3;
        std::string text;
        for (std::size_t i = 0; i < kept; ++i) {
            text += (i > 0 ? "," : "") + std::to_string(components[i]);
        }
        return text;
    }
    case ParameterType::Point: {
        if (!value.isArray() || value.property(QStringLiteral("length")).toInt() != 2) {
            return std::nullopt;
        }
        const double x = value.property(0).toNumber();
        const double y = value.property(1).toNumber();
        // Rejects a missing coordinate, which reads as NaN, as well as infinities. Coordinates are
        // otherwise written as given: [50, 12.5] becomes "50,12.5".
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return std::nullopt;
        }
        return (general_number(x) + QLatin1Char(',') + general_number(y)).toStdString();
    }
    case ParameterType::Float:
    case ParameterType::Int: {
        // Numeric strings such as "5" are refused too, because isNumber looks at the value's type.
        if (!value.isNumber() || !std::isfinite(value.toNumber())) {
            return std::nullopt;
        }
        const double number = value.toNumber();
        // Halves round away from zero for whole-number parameters: 2.5 gives "3" and -2.5 gives
        // "-3".
        return general_number(parameter.type == ParameterType::Int ? std::round(number) : number).toStdString();
    }
    case ParameterType::File:
    case ParameterType::Folder:
    case ParameterType::Text: {
        // Line breaks and tabs are text, escaped on the command line; no other
        // control character means anything in a filter's text.
        const QString text = value.toString();
        const bool control = std::any_of(text.begin(), text.end(), [](QChar c) {
            return (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t')) ||
                   c.unicode() == 0x7F;
        });
        if (control) {
            return std::nullopt;
        }
        return gmic::quoted_text_value(text.toStdString());
    }
    case ParameterType::Value:
        // A constant of the library that the filter passes on to itself as
        // written, in its own syntax: only that constant is taken.
        if (value.toString().toStdString() != parameter.text) {
            return std::nullopt;
        }
        // The comparison used the text a script sees, but the command line gets the constant in
        // its written form.
        return parameter.default_value;
    default:
        return std::nullopt;
    }
}

}  // namespace

// Without an engine the result is undefined; with an engine but no G'MIC it is an empty array, so
// a script can loop over it without a check.
QJSValue ScriptEngineHost::gmic_filter_list() {
    QJSEngine* engine = this->engine();
    if (engine == nullptr) {
        return {};
    }
    if (!gmic_filters_available()) {
        return engine->newArray(0);
    }
    const std::vector<gmic::Filter>& filters = gmic_library().catalog.filters;
    QJSValue list = engine->newArray(static_cast<quint32>(filters.size()));
    for (std::size_t f = 0; f < filters.size(); ++f) {
        const gmic::Filter& filter = filters[f];
        QJSValue object = engine->newObject();
        object.setProperty(QStringLiteral("id"), utf8(filter.id));
        object.setProperty(QStringLiteral("name"), utf8(filter.name));
        QStringList folders;
        for (const std::string& folder : filter.folders) {
            folders.push_back(utf8(folder));
        }
        object.setProperty(QStringLiteral("folder"), folders.join(QStringLiteral(" / ")));
        // This value stands when the filter's mode has no entry in the token table.
        QString input = QStringLiteral("active");
        for (const auto& [mode, token] : kGmicInputTokens) {
            if (mode == filter.input_mode) {
                input = QString::fromLatin1(token);
            }
        }
        object.setProperty(QStringLiteral("inputLayers"), input);
        QJSValue parameters = engine->newArray(0);
        quint32 index = 0;
        for (const Parameter& parameter : filter.parameters) {
            // Parameters that carry no value are skipped without using up an index.
            // apply_gmic_to_layer skips the same ones, which makes the index here valid for its
            // values array.
            if (parameter.carries_value()) {
                parameters.setProperty(index++, parameter_object(*engine, parameter));
            }
        }
        object.setProperty(QStringLiteral("parameters"), parameters);
        list.setProperty(static_cast<quint32>(f), object);
    }
    return list;
}

// Checks every value and option before the filter starts, so a bad argument raises an error with
// the document untouched. Each early return follows a throw_js_error call, and the empty value it
// returns is only a filler beside that error.
QJSValue ScriptEngineHost::apply_gmic_to_layer(std::int64_t session_id, std::uint64_t layer_id,
                                               const QString& filter_id, const QJSValue& values,
                                               const QJSValue& options) {
    pump_progress_indicator();
    if (!gmic_filters_available()) {
        throw_js_error(tr("G'MIC filters are not available in this build."));
        return {};
    }
    if (window_.session_with_id(session_id) == nullptr) {
        throw_js_error(tr("The document is no longer open."));
        return {};
    }
    const gmic::Filter* filter = gmic_library().catalog.find(filter_id.toStdString());
    if (filter == nullptr) {
        throw_js_error(tr("Unknown G'MIC filter: %1").arg(filter_id));
        return {};
    }
    // These point into the catalog's own filter, which therefore has to stay in place while the
    // values are converted.
    std::vector<const Parameter*> parameters;
    for (const Parameter& parameter : filter->parameters) {
        if (parameter.carries_value()) {
            parameters.push_back(&parameter);
        }
    }
    // Must line up with the parameter list above, one text per value-carrying parameter in the
    // same order, since convert writes both through one index.
    std::vector<std::string> texts = gmic::default_values(*filter);
    const auto convert = [&](std::size_t index, const QJSValue& value) {
        // Undefined or null keeps the default, so [null, 5] sets only the second parameter.
        if (value.isUndefined() || value.isNull()) {
            return true;
        }
        const std::optional<std::string> text = gmic_value_text(*parameters[index], value);
        if (!text) {
            throw_js_error(tr("applyGmic: %1 is not a valid value for %2.")
                               .arg(value.toString(), utf8(parameters[index]->name)));
            return false;
        }
        texts[index] = *text;
        return true;
    };
    // Arrays are objects as well, so they have to be tested first. Anything that is neither, such
    // as undefined, leaves all the defaults in place.
    if (values.isArray()) {
        const int length = std::max(0, values.property(QStringLiteral("length")).toInt());
        // This check keeps the index given to convert within the parameter list. A shorter array
        // is fine and leaves the remaining parameters at their defaults.
        if (static_cast<std::size_t>(length) > parameters.size()) {
            throw_js_error(tr("applyGmic: too many values (%1 given, the filter takes %2).")
                               .arg(length)
                               .arg(parameters.size()));
            return {};
        }
        for (int i = 0; i < length; ++i) {
            if (!convert(static_cast<std::size_t>(i), values.property(static_cast<quint32>(i)))) {
                return {};
            }
        }
    } else if (values.isObject()) {
        QJSValueIterator properties(values);
        while (properties.hasNext()) {
            properties.next();
            const std::string name = properties.name().toStdString();
            std::optional<std::size_t> index;
            // The name must match exactly, case included. If two parameters share a name, the
            // first one takes the value and the other can be set only through the array form.
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                if (parameters[i]->name == name) {
                    index = i;
                    break;
                }
            }
            if (!index) {
                throw_js_error(tr("applyGmic: unknown parameter %1.").arg(properties.name()));
                return {};
            }
            if (!convert(*index, properties.value())) {
                return {};
            }
        }
    }
    // Zero means that the script chose no input mode; the request then carries it on unchanged.
    char mode = 0;
    if (options.isObject()) {
        QJSValueIterator properties(options);
        while (properties.hasNext()) {
            properties.next();
            // An unknown option is an error rather than ignored, so a misspelled name does not
            // quietly run the filter with other input.
            if (properties.name() != QStringLiteral("inputLayers")) {
                throw_js_error(tr("applyGmic: unknown option %1.").arg(properties.name()));
                return {};
            }
            const QString token = properties.value().toString();
            mode = 0;
            for (const auto& [character, name] : kGmicInputTokens) {
                if (token == QLatin1String(name)) {
                    mode = character;
                }
            }
            if (mode == 0) {
                throw_js_error(tr("applyGmic: unknown inputLayers value %1.").arg(token));
                return {};
            }
        }
    }

    GmicLayerRun request;
    request.session_id = session_id;
    request.layer_id = layer_id;
    request.filter_id = filter->id;
    // The texts are moved out here, so convert must not be called after this point.
    request.values = std::move(texts);
    request.mode = mode;
    // Progress is shown only when neither the window nor the current run is marked unattended.
    request.show_progress = !window_.unattended_automation_flag() && !(run() != nullptr && run()->unattended);
    bool refused = false;
    // Captures a local by reference, so the request must not outlive this call. The flag lets the
    // failed case below tell a refused change from a filter error.
    request.before_write = [this, session_id, &refused] {
        refused = !prepare_mutation(session_id);
        return !refused;
    };
    request.keep_going = [this] {
        // Each call counts as activity for the watchdog, so a long filter that keeps asking is not
        // taken for a stuck script.
        if (watchdog() != nullptr && run() != nullptr) {
            watchdog()->record_activity();
        }
        if (run() == nullptr || run()->stop_requested) {
            return false;
        }
        // With no engine there is no script to interrupt, and the checks below are skipped.
        if (engine() == nullptr) {
            return true;
        }
        return !engine_interrupted() && !external_interrupt_requested();
    };
    QString error;
    std::size_t added = 0;
    const GmicApplyOutcome outcome = apply_gmic_filter_to_layer(window_, request, &error, &added);
    switch (outcome) {
    case GmicApplyOutcome::applied: {
        // The session is looked up again because the document may be gone once the filter has run;
        // a pointer from before the run could be stale.
        const DocumentSession* session = window_.session_with_id(session_id);
        if (session != nullptr) {
            // The whole canvas is reported as changed, measured after the run so that a new
            // document size is covered.
            note_pixels_changed(session_id, QRect(0, 0, session->document.width(), session->document.height()),
                                true);
            if (added > 0) {
                note_structure_changed(session_id);
            }
        }
        // The script gets the number of added layers. An applied filter that added none returns 0,
        // the same as an unchanged one.
        return QJSValue(static_cast<double>(added));
    }
    case GmicApplyOutcome::unchanged:
        return QJSValue(0);
    case GmicApplyOutcome::cancelled:
        throw_js_error(tr("G'MIC filter %1 was cancelled.").arg(filter_id));
        return {};
    case GmicApplyOutcome::failed:
        // When prepare_mutation refused the change, no filter error is raised on top of that
        // refusal.
        if (!refused) {
            throw_js_error(tr("G'MIC filter %1 failed: %2").arg(filter_id, error));
        }
        return {};
    }
    return {};
}

}  // namespace velmor::ui
