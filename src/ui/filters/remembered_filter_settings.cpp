/*
 * Stores a filter's confirmed parameter values as JSON in one application preference and puts them
 * back into a later invocation. Saving reads the whole stored object, replaces the entry under the
 * filter's id and writes the object back; loading picks that entry and merges it into the caller's
 * invocation. The dialog description drives both directions: its controls decide which keys count
 * and which value type each accepts. Values that do not fit are skipped one by one, leaving the
 * caller's own value in place.
 */
#include "ui/filters/remembered_filter_settings.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSettings>

#include <algorithm>
#include <cmath>

#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

const QString preference_key = QStringLiteral("filters/dialogLastSettings");
// Tested on loading and on saving alike, so a text that was written can also be read back.
constexpr qsizetype max_text_length = 1048576;
constexpr qsizetype max_filters = 1024;
constexpr std::size_t max_choice_bytes = 256;
// Lies below 2^53, so a double holds each whole number in this range exactly and llround cannot
// overflow.
constexpr double integer_limit = 9000000000000000.0;

// Either bound may be absent. The maximum is applied last, so it wins if the two are crossed.
double within_bounds(double value, const FilterControlDescription& control) {
    if (control.minimum) {
        value = std::max(value, *control.minimum);
    }
    if (control.maximum) {
        value = std::min(value, *control.maximum);
    }
    return value;
}

}  // namespace

QJsonObject load_all_remembered_filter_settings() {
    const QString text = app_settings().value(preference_key).toString();
    if (text.isEmpty() || text.size() > max_text_length) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that fails to parse gives a null document, which is not an object and so ends as an
    // empty result.
    return document.isObject() ? document.object() : QJsonObject();
}

FilterInvocation apply_remembered_filter_parameters(const FilterDialogDescription& description,
                                                    FilterInvocation invocation, const QJsonObject& entry) {
    const QJsonValue schema = entry.value(QStringLiteral("schema"));
    // A missing schema is undefined, not a number, and is rejected here like a different one. The
    // parameters are not looked at in either case.
    if (!schema.isDouble() || schema.toDouble() != static_cast<double>(description.schema_version)) {
        return invocation;
    }
    const QJsonObject parameters = entry.value(QStringLiteral("parameters")).toObject();
    for (const FilterControlDescription& control : description.controls) {
        if (control.key.empty()) {
            continue;
        }
        const QJsonValue value = parameters.value(QString::fromStdString(control.key));
        if (value.isUndefined()) {
            continue;
        }
        // As the cases show, kind 0 holds a whole number, 1 a real, 2 a boolean and 3 one of the
        // listed choices.
        switch (control.kind) {
        case 0:
            if (value.isDouble() && std::isfinite(value.toDouble())) {
                // Bounds come before rounding: a stored 12.6 with a maximum of 10 becomes 10,
                // while 2.5 within bounds becomes 3.
                const double bounded = std::clamp(within_bounds(value.toDouble(), control), -integer_limit,
                                                  integer_limit);
                invocation.parameters[control.key] = static_cast<std::int64_t>(std::llround(bounded));
            }
            break;
        case 1:
            if (value.isDouble() && std::isfinite(value.toDouble())) {
                invocation.parameters[control.key] = within_bounds(value.toDouble(), control);
            }
            break;
        case 2:
            if (value.isBool()) {
                invocation.parameters[control.key] = value.toBool();
            }
            break;
        case 3:
            if (value.isString()) {
                const std::string chosen = value.toString().toStdString();
                // A choice that the control no longer lists is dropped, so the invocation keeps
                // its own.
                const bool offered = std::any_of(control.options.begin(), control.options.end(),
                                                 [&](const FilterParameterOption& option) {
                                                     return option.value == chosen;
                                                 });
                if (offered) {
                    invocation.parameters[control.key] = chosen;
                }
            }
            break;
        default:
            break;
        }
    }
    return invocation;
}

// Gives the invocation back unchanged when the description has no id or controls, or when nothing
// is stored for the filter.
FilterInvocation remembered_filter_settings(const FilterDialogDescription& description, FilterInvocation invocation) {
    if (description.filter_id.isEmpty() || description.controls.empty()) {
        return invocation;
    }
    const QJsonValue entry = load_all_remembered_filter_settings().value(description.filter_id);
    if (!entry.isObject()) {
        return invocation;
    }
    return apply_remembered_filter_parameters(description, std::move(invocation), entry.toObject());
}

void remember_filter_settings(const FilterDialogDescription& description, const FilterInvocation& invocation) {
    if (description.filter_id.isEmpty() || description.controls.empty()) {
        return;
    }
    QJsonObject parameters;
    for (const FilterControlDescription& control : description.controls) {
        if (control.key.empty()) {
            continue;
        }
        const auto found = invocation.parameters.find(control.key);
        // The entry is replaced as a whole below, so a parameter missing here also loses its
        // previously remembered value.
        if (found == invocation.parameters.end()) {
            continue;
        }
        const QString name = QString::fromStdString(control.key);
        const FilterParameterValue& value = found->second;
        const auto* integer = std::get_if<std::int64_t>(&value);
        const auto* real = std::get_if<double>(&value);
        switch (control.kind) {
        case 0:
            if (integer != nullptr) {
                // JSON numbers are doubles, hence the cast. A real found under a whole-number
                // control is rounded instead, 2.5 to 3.
                parameters.insert(name, static_cast<double>(*integer));
            } else if (real != nullptr && std::isfinite(*real)) {
                parameters.insert(name, static_cast<double>(std::llround(*real)));
            }
            break;
        case 1:
            if (integer != nullptr) {
                parameters.insert(name, static_cast<double>(*integer));
            } else if (real != nullptr && std::isfinite(*real)) {
                parameters.insert(name, *real);
            }
            break;
        case 2:
            if (const auto* flag = std::get_if<bool>(&value)) {
                parameters.insert(name, *flag);
            }
            break;
        case 3:
            if (const auto* text = std::get_if<std::string>(&value); text != nullptr && text->size() <= max_choice_bytes) {
                parameters.insert(name, QString::fromStdString(*text));
            }
            break;
        default:
            break;
        }
    }
    // With nothing to store, an earlier entry for this filter stays as it was.
    if (parameters.isEmpty()) {
        return;
    }
    // Read afresh so that the entries of other filters are carried over into the new text.
    QJsonObject all = load_all_remembered_filter_settings();
    // The limit stops new filters only; one that already has an entry can still update it.
    if (!all.contains(description.filter_id) && all.size() >= max_filters) {
        return;
    }
    all.insert(description.filter_id,
               QJsonObject{{QStringLiteral("schema"), static_cast<double>(description.schema_version)},
                           {QStringLiteral("parameters"), parameters}});
    const QString text = QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
    // A text over the limit is not written, and the previous preference remains in force.
    if (text.size() <= max_text_length) {
        app_settings().setValue(preference_key, text);
    }
}

}  // namespace velmor::ui
