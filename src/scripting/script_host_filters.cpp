// Filters run by scripts on layers: the script's parameters as a validated
// invocation, and the destructive run on a copy of a layer's pixels.

#include <QElapsedTimer>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/smart_object_placement.h"
#include "core/retouch/photo_develop.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/filter_registry.h"
#include "filters/kernels/deep_filter_support.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/gegl_filters.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_gegl.h"

namespace velmor::ui {

namespace {

// Ids with this prefix get an extra availability check in apply_filter_to_layer; other ids go
// straight on to the layer checks.
constexpr std::string_view kBuiltinPrefix = "velmor.filters.";

QRect qrect_of(const Rect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// Names match exactly. The pointer returned points into the filter's own catalog, so it is good
// only as long as that definition lives. Null means an unknown name, which the caller turns into a
// script error.
const FilterParameterDefinition* parameter_named(const FilterDefinition& filter, const std::string& name) {
    for (const FilterParameterDefinition& parameter : filter.catalog.parameters) {
        if (parameter.name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

// Coerces by JavaScript's conversion rules and refuses nothing itself: for an Integer parameter
// both 2.7 and "2" arrive as 2. Ranges and choices are left to the registry's normalize, which the
// caller runs on the result.
FilterParameterValue converted(const FilterParameterDefinition& parameter, const QJSValue& value) {
    switch (parameter.kind) {
    case FilterParameterKind::Integer:
        return std::int64_t{value.toInt()};
    case FilterParameterKind::Real:
        return value.toNumber();
    case FilterParameterKind::Boolean:
        return value.toBool();
    // Choice leaves the switch for the string conversion below, which also gives the function a
    // return value after the switch.
    case FilterParameterKind::Choice:
        break;
    }
    return value.toString().toStdString();
}

// What a parameter takes, for the refusal that names it.
QString parameter_takes(const FilterParameterDefinition& parameter) {
    switch (parameter.kind) {
    case FilterParameterKind::Choice: {
        QStringList values;
        for (const FilterParameterOption& option : parameter.options) {
            values.append(QString::fromStdString(option.value));
        }
        return script_choice_list(values);
    }
    case FilterParameterKind::Boolean:
        return ScriptEngineHost::tr("true or false");
    case FilterParameterKind::Integer:
    case FilterParameterKind::Real:
        // Both number kinds share the text built below, where they differ in wording and in how
        // the range is written.
        break;
    }
    const bool whole = parameter.kind == FilterParameterKind::Integer;
    // A range is named only when both ends are set; a parameter with just one bound gets the
    // general wording.
    if (parameter.minimum && parameter.maximum) {
        return script_range_text(*parameter.minimum, *parameter.maximum, whole);
    }
    return whole ? ScriptEngineHost::tr("a whole number") : ScriptEngineHost::tr("a finite number");
}

QStringList parameter_names(const FilterDefinition& filter) {
    QStringList names;
    for (const FilterParameterDefinition& parameter : filter.catalog.parameters) {
        names.append(QString::fromStdString(parameter.name));
    }
    return names;
}

// The camera raw settings by script key, in the order of PhotoDevelopParams.
constexpr std::pair<const char*, double PhotoDevelopParams::*> kCameraRawSettings[] = {
    {"temperature", &PhotoDevelopParams::temperature}, {"tint", &PhotoDevelopParams::tint},
    {"exposure", &PhotoDevelopParams::exposure},       {"contrast", &PhotoDevelopParams::contrast},
    {"highlights", &PhotoDevelopParams::highlights},   {"shadows", &PhotoDevelopParams::shadows},
    {"saturation", &PhotoDevelopParams::saturation},   {"vibrance", &PhotoDevelopParams::vibrance},
};

}  // namespace

// Turns a script's id and parameter object into a normalized invocation. Starting from the
// filter's defaults, it tests each property alone, collects the values, then normalizes the whole
// set. An empty result means a script error has already been thrown, so callers just return.
std::optional<FilterInvocation> ScriptEngineHost::script_filter_invocation(const FilterRegistry& registry,
                                                                           const QString& filter_id,
                                                                           const QJSValue& parameters) {
    const std::string id = filter_id.toStdString();
    const FilterDefinition* filter = registry.find(id);
    // A catalog entry without an executor is refused with the same message as an id that is not
    // registered.
    if (filter == nullptr || !filter->catalog.executor) {
        QString message = tr("Unknown filter id: %1").arg(filter_id);
        // Catches the colon form of the id: a script passing gegl:blur is pointed to the dotted
        // form gegl.blur.
        if (filter_id.startsWith(QLatin1String("gegl:"))) {
            message += QLatin1Char(' ') + tr("(GEGL filters are named gegl.<operation>, as velmor.gegl.filters() "
                                             "lists them)");
        }
        throw_js_error(message);
        return std::nullopt;
    }
    // The two colors are fixed at black and white here, so the starting invocation does not depend
    // on colors chosen in the window.
    FilterInvocation invocation = registry.default_invocation(id, RgbColor{0, 0, 0}, RgbColor{255, 255, 255});
    // Parameters that are not an object, such as undefined when the script passes none, are
    // skipped and the filter runs with its defaults.
    if (parameters.isObject()) {
        // Copied before the loop starts to change the invocation, so that each property is later
        // tested against untouched defaults.
        const FilterInvocation defaults = invocation;
        QJSValueIterator properties(parameters);
        while (properties.hasNext()) {
            properties.next();
            const std::string name = properties.name().toStdString();
            const FilterParameterDefinition* parameter = parameter_named(*filter, name);
            // An unknown name stops the call instead of being ignored, so a misspelled parameter
            // cannot quietly run the filter with a default value.
            if (parameter == nullptr) {
                const QStringList names = parameter_names(*filter);
                throw_js_error(names.isEmpty()
                                   ? tr("Filter %1 has no parameter named %2; it takes none.")
                                         .arg(filter_id, properties.name())
                                   : tr("Filter %1 has no parameter named %2; it takes %3.")
                                         .arg(filter_id, properties.name(), script_choice_list(names)));
                return std::nullopt;
            }
            const FilterParameterValue value = converted(*parameter, properties.value());
            // The registry's own check, on this one value, names the one it refuses.
            FilterInvocation alone = defaults;
            // With the other parameters at their defaults, a refusal can be blamed on this value.
            // If a script sets two parameters and the second is bad, the first plays no part in
            // the second's test.
            alone.parameters.insert_or_assign(name, value);
            // Serves here as a yes or no test; the normalized copy is dropped, and the value goes
            // into the real invocation as converted.
            if (!registry.normalize(alone)) {
                throw_js_error(tr("Filter %1 rejected those parameters: %2 cannot be %3; it takes %4.")
                                   .arg(filter_id, properties.name(), script_value_shown(properties.value()),
                                        parameter_takes(*parameter)));
                return std::nullopt;
            }
            invocation.parameters.insert_or_assign(name, value);
        }
    }
    // Normalizes all values together. This can still refuse a combination whose members each
    // passed alone, and then no single parameter can be named in the message.
    std::optional<FilterInvocation> normalized = registry.normalize(invocation);
    if (!normalized) {
        throw_js_error(tr("Filter %1 rejected those parameters.").arg(filter_id));
    }
    return normalized;
}

// Validates the call, renders the filter from the layer's current pixels, and changes the document
// only once the render has succeeded. True also covers the case of nothing to do. The layer is
// looked up by id again before the write, because the interface is pumped while the filter runs.
bool ScriptEngineHost::apply_filter_to_layer(std::int64_t session_id, std::uint64_t layer_id, const QString& filter_id,
                                             const QJSValue& parameters) {
    // Runs ahead of the session lookup, so that the lookup sees the state left after the pump.
    pump_progress_indicator();
    if (window_.session_with_id(session_id) == nullptr) {
        throw_js_error(tr("The document is no longer open."));
        return false;
    }
    // GEGL ids use the window's GEGL registry once a scan has made one.
    std::shared_ptr<const FilterRegistry> gegl_registry;
    if (filter_id.startsWith(QLatin1String(kGeglFilterIdPrefix))) {
        // The scan has to come before the registry is asked for, since the registry exists only
        // after one.
        ensure_gegl_filters_scanned(window_);
        gegl_registry = gegl_filter_registry_for(window_, filter_id);
    }
    // A plain reference, kept valid by the shared pointer above, which must therefore stay in
    // scope until the filter has run. With no GEGL registry at hand, the window's general one is
    // used.
    const FilterRegistry& registry = gegl_registry != nullptr ? *gegl_registry : window_.filter_registry();
    const std::optional<FilterInvocation> invocation = script_filter_invocation(registry, filter_id, parameters);
    if (!invocation) {
        return false;
    }
    if (invocation->filter_id.starts_with(kBuiltinPrefix) && !builtin_filter_available(invocation->filter_id)) {
        throw_js_error(tr("Filter %1 is not available yet.").arg(filter_id));
        return false;
    }
    // Looks up session and layer afresh on each call, so a closed document or a deleted layer
    // shows up as null and not as an old pointer.
    const auto find_layer = [&]() -> Layer* {
        DocumentSession* session = window_.session_with_id(session_id);
        return session != nullptr ? session->document.find_layer(layer_id) : nullptr;
    };
    const auto read_layer = [&]() -> const Layer* {
        DocumentSession* session = window_.session_with_id(session_id);
        // The const view picks the const overload of find_layer, so the checks and the render read
        // the layer without asking for write access.
        return session != nullptr ? std::as_const(session->document).find_layer(layer_id) : nullptr;
    };
    const Layer* layer = read_layer();
    if (layer == nullptr) {
        throw_js_error(tr("The layer no longer exists."));
        return false;
    }
    // Tested before the layer kind, because a Smart Object takes the filter as an added smart
    // filter and keeps its pixels. A negative result from that call counts as failure.
    if (layer_is_smart_object(*layer)) {
        return add_smart_filter_invocation(session_id, layer_id, registry, *invocation, QStringLiteral("applyFilter"),
                                           {}) >= 0;
    }
    // Text layers pass this test on purpose: the next one refuses them with the more specific
    // message about procedural pixels.
    if (layer->kind() != LayerKind::pixel && layer->kind() != LayerKind::text) {
        throw_js_error(tr("applyFilter needs a pixel layer."));
        return false;
    }
    if (layer_is_text(*layer) || layer_is_vector_shape(*layer)) {
        throw_js_error(script_objects::procedural_pixels_message());
        return false;
    }
    // A layer without pixels counts as done, and no mutation is prepared for it.
    if (layer->pixels().empty()) {
        return true;
    }
    const PixelFormat format = layer->pixels().format();
    // The built-in executors leave gray pixels alone, which must not pass for
    // success; a GEGL filter refuses them with its own message.
    if (format.channel_count < 3 && gegl_registry == nullptr) {
        throw_js_error(tr("applyFilter needs an RGB pixel layer."));
        return false;
    }
    // Only 32-bit float layers are tested for support here; the other depths go on to the render.
    if (format.depth == BitDepth::f32 &&
        deep_filter_support(invocation->filter_id, BitDepth::f32) == DeepFilterSupport::unavailable) {
        throw_js_error(tr("This filter is not available in 32-bit documents."));
        return false;
    }

    // Stays in its default state when the session has no canvas or the canvas has no selection.
    FilterSelection selection;
    if (const CanvasWidget* canvas = session_canvas(session_id); canvas != nullptr && canvas->has_selection()) {
        selection = filter_selection(*canvas);
    }
    // Long filters keep the interface alive and stop with the run.
    QElapsedTimer since_pump;
    since_pump.start();
    // Returning false asks the filter to stop. The pump is limited to once per 50 ms, while the
    // stop flags are read on every report: with a report each 10 ms, about every fifth one pumps,
    // but a stop is noticed at the next.
    const FilterProgress stop_sink{[this, &since_pump](int, int, FilterProgressStage) {
        if (since_pump.elapsed() >= 50) {
            pump_progress_indicator();
            since_pump.restart();
        }
        const bool stopped = run() != nullptr && run()->stop_requested;
        return !stopped && !engine_interrupted() && !external_interrupt_requested();
    }};
    FilterRenderResult filtered;
    try {
        FilterPreviewSettings preview;
        preview.invocation = *invocation;
        // Renders into a separate buffer and also fills in the bounds of the result, which
        // replace_with_filter_result takes together with the pixels. If this throws, the layer is
        // still as it was.
        filtered.pixels = build_filter_preview_pixels(layer->pixels(), selection, layer->bounds(), registry, preview,
                                                      &stop_sink, &filtered.bounds);
    } catch (const std::bad_alloc&) {
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        throw_js_error(QString::fromUtf8(error.what()));
        return false;
    }
    // Comes after the render, so a refused or failed filter never reaches the step that prepares
    // the document for a change.
    if (!prepare_mutation(session_id)) {
        return false;
    }
    // The earlier pointer was read before the render and the mutation step, so the layer is
    // fetched anew, this time for writing.
    Layer* target = find_layer();
    if (target == nullptr) {
        throw_js_error(tr("The layer no longer exists."));
        return false;
    }
    const QRect changed = qrect_of(replace_with_filter_result(*target, std::move(filtered)));
    note_pixels_changed(session_id, changed, true);
    return true;
}

// The Camera Raw counterpart of apply_filter_to_layer, with its own settings table and no
// registry. It is stricter about values: strings are not converted to numbers.
bool ScriptEngineHost::apply_camera_raw_filter_to_layer(std::int64_t session_id, std::uint64_t layer_id,
                                                        const QJSValue& settings) {
    pump_progress_indicator();
    if (window_.session_with_id(session_id) == nullptr) {
        throw_js_error(tr("The document is no longer open."));
        return false;
    }
    PhotoDevelopParams params;
    // Undefined and null both mean default settings; another value that is not an object is an
    // error.
    if (!settings.isUndefined() && !settings.isNull()) {
        if (!settings.isObject()) {
            throw_js_error(tr("applyCameraRawFilter: pass an object of settings."));
            return false;
        }
        QJSValueIterator properties(settings);
        while (properties.hasNext()) {
            properties.next();
            const QString key = properties.name();
            // Keys must match exactly, case included, so "Exposure" is refused while "exposure" is
            // found.
            const auto* setting = std::find_if(std::begin(kCameraRawSettings), std::end(kCameraRawSettings),
                                               [&](const auto& known) { return key == QLatin1String(known.first); });
            if (setting == std::end(kCameraRawSettings)) {
                throw_js_error(tr("applyCameraRawFilter: unknown setting %1.").arg(key));
                return false;
            }
            const QJSValue value = properties.value();
            // The string "1.5" is refused here, as are NaN and the infinities, so only finite
            // numbers reach the parameters.
            if (!value.isNumber() || !std::isfinite(value.toNumber())) {
                throw_js_error(tr("applyCameraRawFilter: %1 must be a number.").arg(key));
                return false;
            }
            // The table holds member pointers, so {exposure: 0.5} writes 0.5 to params.exposure
            // through the entry found; settings the script leaves out keep their defaults.
            params.*(setting->second) = value.toNumber();
        }
    }
    // Normalized before the identity test below, so that the test judges the same values that
    // would be applied.
    params = normalize_photo_develop_params(params);
    DocumentSession* session = window_.session_with_id(session_id);
    const Layer* layer = std::as_const(session->document).find_layer(layer_id);
    if (layer == nullptr) {
        throw_js_error(tr("The layer no longer exists."));
        return false;
    }
    if (!editable_rgb_layer_any_depth(layer)) {
        throw_js_error(tr("applyCameraRawFilter needs an RGB pixel layer."));
        return false;
    }
    if (layer_is_smart_object(*layer)) {
        throw_js_error(tr("applyCameraRawFilter cannot change the pixels of a Smart Object: rasterize it first with "
                          "Layer > Rasterize in the window."));
        return false;
    }
    if (layer_is_vector_shape(*layer)) {
        throw_js_error(script_objects::procedural_pixels_message());
        return false;
    }
    // Settings that change nothing return success before prepare_mutation, leaving the document
    // untouched.
    if (layer->pixels().empty() || PhotoDeveloper(params).is_identity()) {
        return true;
    }
    if (!prepare_mutation(session_id)) {
        return false;
    }
    // Both session and layer are looked up again, since the pointers above were taken before the
    // mutation step.
    session = window_.session_with_id(session_id);
    Layer* target = session != nullptr ? session->document.find_layer(layer_id) : nullptr;
    if (target == nullptr) {
        throw_js_error(tr("The layer no longer exists."));
        return false;
    }
    const QRect changed = qrect_of(layer_render_bounds(*target));
    FilterSelection selection;
    if (const CanvasWidget* canvas = session_canvas(session_id); canvas != nullptr && canvas->has_selection()) {
        selection = filter_selection(*canvas);
    }
    // The filter works on this copy, which is then moved into the layer in one step, so the layer
    // does not hold half-processed pixels.
    PixelBuffer pixels = target->pixels();
    apply_camera_raw_filter_to_pixels(pixels, target->bounds(), selection, params);
    target->set_pixels(std::move(pixels));
    note_pixels_changed(session_id, changed, true);
    return true;
}

}  // namespace velmor::ui
