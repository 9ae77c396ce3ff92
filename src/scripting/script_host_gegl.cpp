// The GEGL filters a script can list: ids, names, categories, descriptions
// and each parameter's name, kind, default and limits, from the window's scan.

#include <QJSEngine>

#include <variant>

#include "scripting/script_host_gegl.h"

#include "filters/filter_registry.h"
#include "scripting/script_engine_host.h"
#include "ui/filters/gegl_filters.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_gegl.h"

namespace velmor::ui {

namespace {

// Turns the window's finished GEGL scan into plain script values. gegl_filter_list first makes
// sure a scan has taken place, then takes shared ownership of its result and walks the registry,
// building one object per filter and handing each parameter to parameter_object. Categories and
// descriptions sit in maps beside the registry, keyed by the same filter id, and a filter missing
// from a map gets an empty text. Strings and numbers are converted into new values, so a script
// holds nothing that points into the scan.
QString text_in(const std::map<std::string, QString>& map, const std::string& id) {
    const auto found = map.find(id);
    return found != map.end() ? found->second : QString();
}

QString type_name(FilterParameterKind kind) {
    switch (kind) {
    case FilterParameterKind::Integer: return QStringLiteral("integer");
    case FilterParameterKind::Boolean: return QStringLiteral("boolean");
    case FilterParameterKind::Choice: return QStringLiteral("choice");
    case FilterParameterKind::Real: break;
    }
    // Real leaves the switch to reach this line, and so would a value outside the enumerators.
    return QStringLiteral("number");
}

QJSValue default_value(const FilterParameterValue& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        // Script numbers are doubles, so a whole default is exact up to 2^53 in magnitude.
        return QJSValue(static_cast<double>(*whole));
    }
    if (const auto* fraction = std::get_if<double>(&value)) {
        return QJSValue(*fraction);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return QJSValue(*flag);
    }
    return QJSValue(QString::fromStdString(std::get<std::string>(value)));
}

QJSValue parameter_object(QJSEngine& engine, const FilterParameterDefinition& parameter) {
    QJSValue object = engine.newObject();
    object.setProperty(QStringLiteral("name"), QString::fromStdString(parameter.name));
    object.setProperty(QStringLiteral("label"), QString::fromStdString(parameter.label));
    const QString type = type_name(parameter.kind);
    object.setProperty(QStringLiteral("type"), type);
    object.setProperty(QStringLiteral("default"), default_value(parameter.default_value));
    // A limit that the parameter lacks leaves its property unset, and the script reads undefined
    // rather than a made-up bound.
    if (parameter.minimum) {
        object.setProperty(QStringLiteral("minimum"), *parameter.minimum);
    }
    if (parameter.maximum) {
        object.setProperty(QStringLiteral("maximum"), *parameter.maximum);
    }
    // The test goes by the name from type_name, so the spelling "choice" has to stay the same in
    // both places.
    if (type == QLatin1String("choice")) {
        QJSValue choices = engine.newArray(static_cast<quint32>(parameter.options.size()));
        for (std::size_t i = 0; i < parameter.options.size(); ++i) {
            choices.setProperty(static_cast<quint32>(i), QString::fromStdString(parameter.options[i].value));
        }
        object.setProperty(QStringLiteral("choices"), choices);
    }
    return object;
}

}  // namespace

QJSValue gegl_filter_list(ScriptEngineHost& host) {
    QJSEngine* engine = host.engine();
    if (engine == nullptr) {
        return {};
    }
    // The scan has to come before gegl_scan_result is read. A missing engine has already returned
    // undefined above, without starting a scan.
    ensure_gegl_filters_scanned(host.window());
    QJSValue list = engine->newArray(0);
    // Holding the shared pointer keeps the registry and both text maps alive for the whole loop.
    const std::shared_ptr<const GeglFilterScanResult> scan = gegl_scan_result(host.window());
    if (scan == nullptr || scan->registry == nullptr) {
        return list;
    }
    quint32 index = 0;
    for (const FilterDefinition& definition : scan->registry->filters()) {
        QJSValue object = engine->newObject();
        object.setProperty(QStringLiteral("id"), QString::fromStdString(definition.id));
        object.setProperty(QStringLiteral("name"), QString::fromStdString(definition.display_name));
        object.setProperty(QStringLiteral("category"), text_in(scan->categories, definition.id));
        object.setProperty(QStringLiteral("description"), text_in(scan->descriptions, definition.id));
        QJSValue parameters = engine->newArray(static_cast<quint32>(definition.catalog.parameters.size()));
        quint32 p = 0;
        for (const FilterParameterDefinition& parameter : definition.catalog.parameters) {
            parameters.setProperty(p++, parameter_object(*engine, parameter));
        }
        object.setProperty(QStringLiteral("parameters"), parameters);
        list.setProperty(index++, object);
    }
    return list;
}

}  // namespace velmor::ui
