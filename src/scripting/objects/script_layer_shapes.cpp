// The layer members that turn layer content into vector content: text into a
// shape layer or the work path, paths simplified, pixels traced. Every check
// runs before the run's undo step is taken, so a refusal leaves none.

#include "scripting/objects/script_layer_object.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/retouch/image_trace.h"
#include "core/vector/path_simplify.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "scripting/objects/script_arguments.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_path_object.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/shell/localization.h"
#include "ui/text/text_outline_shapes.h"
#include "ui/text/text_outlines.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

Rect canvas_of(const Document& document) { return Rect::from_size(document.width(), document.height()); }

// The outlines of a text layer; nothing after raising why not.
std::optional<TextLayerOutlines> script_text_outlines(ScriptEngineHost& host, const Layer* layer,
                                                      const QString& member) {
    // Returns without raising an error of its own, so callers can pass the result of read_layer()
    // straight in.
    if (layer == nullptr) {
        return std::nullopt;
    }
    if (!layer_is_text(*layer)) {
        host.throw_js_error(host_text("%1 needs a text layer.").arg(member));
        return std::nullopt;
    }
    // Receives the explanation when no outlines can be made, and the error below passes it on to
    // the script after the member's name.
    std::string reason;
    std::optional<TextLayerOutlines> outlines = text_layer_outlines(*layer, &reason);
    if (!outlines) {
        host.throw_js_error(host_text("%1: %2").arg(member, QString::fromStdString(reason)));
    }
    return outlines;
}

// The palette choice is kept apart from the engine's options because it is not one of them: it
// decides which pixels traceToShapes hands to trace_image as the palette.
struct TraceOptions {
    ImageTraceOptions trace;
    bool palette_from_layer = true;
};

// The whole-number options of traceToShapes, passed on without bounds: their
// ranges are the trace engine's.
constexpr std::pair<const char*, std::int32_t ImageTraceOptions::*> kTraceNumbers[] = {
    {"colors", &ImageTraceOptions::colors},       {"threshold", &ImageTraceOptions::threshold},
    {"paths", &ImageTraceOptions::paths},         {"corners", &ImageTraceOptions::corners},
    {"noise", &ImageTraceOptions::noise},         {"smoothing", &ImageTraceOptions::smoothing},
    {"mergeColors", &ImageTraceOptions::merge_colors}, {"maxAnchors", &ImageTraceOptions::max_anchors},
};

// Feeds the message for an unknown option. The numeric names come from kTraceNumbers, so a new
// table entry appears by itself, but the five names written out here must be kept in step with the
// branches of read_trace_options.
QStringList trace_option_keys() {
    QStringList keys{QStringLiteral("mode"), QStringLiteral("method")};
    for (const auto& [key, field] : kTraceNumbers) {
        keys.append(QLatin1String(key));
    }
    keys << QStringLiteral("ignoreWhite") << QStringLiteral("paletteFromLayer") << QStringLiteral("snapCurvesToLines");
    return keys;
}

// An empty optional means the call must stop, while a missing options object is no failure and
// gives the defaults. Keys that are absent from a given object keep their defaults too.
std::optional<TraceOptions> read_trace_options(ScriptEngineHost& host, const QJSValue& options) {
    TraceOptions read;
    if (!options.isObject()) {
        return read;
    }
    const ScriptArguments arguments(host, QStringLiteral("traceToShapes"));
    QJSValueIterator it(options);
    while (it.hasNext()) {
        it.next();
        const QString key = it.name();
        const QJSValue value = it.value();
        // Looked up for each key before the chain starts, but used in the numeric branch alone.
        // The end of the table means that the key is not a numeric option.
        const auto number = std::find_if(std::begin(kTraceNumbers), std::end(kTraceNumbers),
                                         [&](const auto& entry) { return key == QLatin1String(entry.first); });
        if (key == QLatin1String("mode")) {
            const QString mode = value.toString();
            if (mode == QLatin1String("color")) {
                // The engine takes the mode as a number, so the three words are mapped to 0, 1 and
                // 2. The match is exact, and any other text is refused.
                read.trace.mode = 0;
            } else if (mode == QLatin1String("grayscale")) {
                read.trace.mode = 1;
            } else if (mode == QLatin1String("blackAndWhite")) {
                read.trace.mode = 2;
            } else {
                host.throw_js_error(host_text("traceToShapes: mode must be color, grayscale, or blackAndWhite."));
                return std::nullopt;
            }
        } else if (key == QLatin1String("method")) {
            const QString method = value.toString();
            if (method == QLatin1String("abutting")) {
                read.trace.method = 0;
            } else if (method == QLatin1String("overlapping")) {
                read.trace.method = 1;
            } else {
                host.throw_js_error(host_text("traceToShapes: method must be abutting or overlapping."));
                return std::nullopt;
            }
        } else if (number != std::end(kTraceNumbers)) {
            // Out-of-range numbers are the engine's to bring into range; what is
            // no number at all would silently become 0.
            const std::optional<double> given = arguments.finite(key, value, host_text("a whole number"));
            if (!given) {
                return std::nullopt;
            }
            // The table entry holds a pointer to a member, which selects the field to write. For
            // {noise: 25} the entry found is "noise" with &ImageTraceOptions::noise, so the number
            // lands in trace.noise.
            read.trace.*(number->second) = script_int_saturated(*given);
        } else if (key == QLatin1String("ignoreWhite")) {
            // Follows JavaScript's truth rules and refuses nothing: 0 and an empty string switch
            // the option off, while any other string, even "false", switches it on.
            read.trace.ignore_white = value.toBool();
        } else if (key == QLatin1String("paletteFromLayer")) {
            read.palette_from_layer = value.toBool();
        } else if (key == QLatin1String("snapCurvesToLines")) {
            read.trace.snap_curves_to_lines = value.toBool();
        } else {
            host.throw_js_error(script_unknown_option_message(QStringLiteral("traceToShapes"), key, trace_option_keys()));
            return std::nullopt;
        }
    }
    return read;
}

// A number brought into [low, high]; nothing, after raising, for a value that
// is no number at all.
std::optional<double> bounded_option(ScriptEngineHost& host, const QString& key, const QJSValue& value, double low,
                                     double high) {
    // Numeric text is accepted here, so "12" reads as 12. Undefined and text such as "abc" become
    // NaN and are refused.
    const double number = value.toNumber();
    if (std::isnan(number)) {
        host.throw_js_error(host_text("simplifyPath: %1 must be a number.").arg(key));
        return std::nullopt;
    }
    // NaN had to be ruled out first, as clamping does not remove it. Infinity is accepted and ends
    // at the upper bound.
    return std::clamp(number, low, high);
}

// Keeps the same contract as read_trace_options: empty after a refusal, defaults when there is no
// options object.
std::optional<PathSimplifyOptions> read_simplify_options(ScriptEngineHost& host, const QJSValue& options) {
    PathSimplifyOptions read;
    if (!options.isObject()) {
        return read;
    }
    QJSValueIterator it(options);
    while (it.hasNext()) {
        it.next();
        const QString key = it.name();
        if (key == QLatin1String("tolerance")) {
            // A tolerance of 0 is raised to 0.1 and one of 500 lowered to 100, so the simplifier
            // does not receive a zero or negative tolerance from a script.
            const std::optional<double> tolerance = bounded_option(host, key, it.value(), 0.1, 100.0);
            if (!tolerance) {
                return std::nullopt;
            }
            read.tolerance = *tolerance;
        } else if (key == QLatin1String("cornerAngle")) {
            // The bounds keep the angle strictly between 0 and 180 degrees: 0 becomes 1 and 180
            // becomes 179.
            const std::optional<double> angle = bounded_option(host, key, it.value(), 1.0, 179.0);
            if (!angle) {
                return std::nullopt;
            }
            read.corner_angle = *angle;
        } else if (key == QLatin1String("snapCurvesToLines")) {
            read.snap_curves_to_lines = it.value().toBool();
        } else {
            // This list of names is written by hand, so a new branch above needs its name added
            // here too.
            host.throw_js_error(script_unknown_option_message(
                QStringLiteral("simplifyPath"), key,
                {QStringLiteral("tolerance"), QStringLiteral("cornerAngle"), QStringLiteral("snapCurvesToLines")}));
            return std::nullopt;
        }
    }
    return read;
}

}  // namespace

// Traces a read-only view of the layer first and asks for write access once there is a result. The
// source layer is kept but hidden, and the traced group is placed next to it and made active.
// Returns null when the trace finds nothing, and undefined when the call is refused.
QJSValue ScriptLayerObject::traceToShapes(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const std::optional<TraceOptions> read = read_trace_options(host_, options);
        if (!read) {
            return QJSValue();
        }
        const Layer* layer = read_layer();
        if (layer == nullptr) {
            return QJSValue();
        }
        // The kind alone does not settle it: text layers and layers without pixels are turned away
        // as well.
        if (layer->kind() != LayerKind::pixel || layer_is_text(*layer) || layer->pixels().empty()) {
            host_.throw_js_error(host_text("traceToShapes needs a pixel layer."));
            return QJSValue();
        }
        const bool selected = host_.has_selection(session_id_);
        // Needed just for cutting the pixels to the selection. Without a selection, or without a
        // canvas, the layer's pixels are traced whole.
        const CanvasWidget* canvas = selected ? host_.session_canvas(session_id_) : nullptr;
        const PixelBuffer traced = canvas != nullptr
                                       ? pixels_limited_to_selection(*canvas, layer->pixels(), layer->bounds())
                                       : layer->pixels();
        // With a selection the traced buffer holds a part of the layer, so the colors of the whole
        // layer are offered separately. Without one no separate palette is passed, because the
        // traced pixels already are the whole layer.
        const PixelBuffer* palette = selected && read->palette_from_layer ? &layer->pixels() : nullptr;
        const ImageTraceResult result = trace_image(traced, read->trace, {}, 0, palette);
        // Has to stay ahead of write_layer_slot, so that a trace without a result leaves the
        // document and its undo steps alone. Null lets a script tell this case from a refusal.
        if (result.layers.empty()) {
            return QJSValue(QJSValue::NullValue);
        }
        // Bounds and name are copied out now, so nothing after write_layer_slot depends on the
        // read-only layer pointer still being valid.
        const Rect source_bounds = layer->bounds();
        const QString source_name = QString::fromStdString(layer->name());
        const Document* current = script_objects::session_document_const(host_, session_id_);
        if (current == nullptr) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return QJSValue();
        }
        const std::optional<LayerLocation> slot = write_layer_slot();
        if (!slot) {
            return QJSValue();
        }
        // Fetched after write access was granted; the const pointer above served to check that the
        // document is open.
        Document* document = script_objects::session_document(host_, session_id_);
        const std::string name = plain_utf8(host_text("Traced %1").arg(source_name));
        // The corner of the source layer is passed along because the traced buffer starts at the
        // layer's bounds and not at the canvas origin.
        Layer group = build_image_trace_group(*document, result, source_bounds.x, source_bounds.y, name);
        // Read before the group is moved into the sibling list, since the id is needed afterwards
        // to activate the group and to build the return value.
        const std::uint64_t group_id = group.id();
        (*slot->siblings)[slot->index].set_visible(false);
        // Goes directly behind the source in the list: a source at index 2 puts the group at index
        // 3. The insertion may move the list's elements in memory, so references to siblings taken
        // earlier must not be used after it.
        slot->siblings->insert(slot->siblings->begin() + static_cast<std::ptrdiff_t>(slot->index + 1),
                               std::move(group));
        document->set_active_layer(group_id);
        host_.note_structure_changed(session_id_);
        return make_layer_value(host_, session_id_, group_id);
    });
}

// Turns the text layer into a shape in place, so the layer keeps its id. The shape content is
// built completely from the read-only layer first, which lets text without outlines or a locked
// layer end the call before prepare_mutation.
QJSValue ScriptLayerObject::convertToShape() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const QString member = QStringLiteral("convertToShape");
        const Layer* layer = read_layer();
        const std::optional<TextLayerOutlines> outlines = script_text_outlines(host_, layer, member);
        if (!outlines) {
            return QJSValue();
        }
        std::optional<VectorShapeContent> content = shape_content_from_text_outlines(outlines->paints);
        if (!content) {
            host_.throw_js_error(host_text("convertToShape: the text has no outlines"));
            return QJSValue();
        }
        const Document* read = script_objects::session_document_const(host_, session_id_);
        if (read == nullptr) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return QJSValue();
        }
        // The lock is looked up by id in the document's layer tree, not read from the layer alone,
        // which is why the document is needed before the mutation starts.
        if (layer_effectively_locks_image_pixels(read->layers(), layer_id_)) {
            host_.throw_js_error(host_text("Layer pixels are locked."));
            return QJSValue();
        }
        if (!host_.prepare_mutation(session_id_)) {
            return QJSValue();
        }
        // Document and layer are looked up again after prepare_mutation, and the pointers from the
        // reading part are no longer used. The conversion has to act on what this lookup returns.
        Document* document = script_objects::session_document(host_, session_id_);
        Layer* target = document != nullptr ? document->find_layer(layer_id_) : nullptr;
        if (target == nullptr) {
            host_.throw_js_error(host_text("The layer no longer exists."));
            return QJSValue();
        }
        // Must be taken before the conversion, which replaces the content these bounds are
        // computed from.
        const Rect before = layer_render_bounds(*target);
        convert_text_layer_to_shape(*target, std::move(*content), canvas_of(*document),
                                    &document->metadata().pattern_store);
        const Rect after = layer_render_bounds(*target);
        // The union covers the old text and the new shape. Reporting the new bounds alone could
        // leave remains of the text on screen wherever the shape does not reach.
        host_.note_vector_changed(session_id_, qrect_from_rect(before).united(qrect_from_rect(after)), true);
        return make_layer_value(host_, session_id_, layer_id_);
    });
}

// Copies the outlines into the document's work path and leaves the text layer itself unchanged,
// which is why pixel locks are not tested here, unlike in convertToShape.
QJSValue ScriptLayerObject::createWorkPath() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Layer* layer = read_layer();
        const std::optional<TextLayerOutlines> outlines =
            script_text_outlines(host_, layer, QStringLiteral("createWorkPath"));
        if (!outlines) {
            return QJSValue();
        }
        VectorPath geometry = vector_path_from_text_outlines(outlines->paints);
        // Tested before prepare_mutation, so text that yields no subpaths does not replace a work
        // path with an empty one.
        if (geometry.subpaths.empty()) {
            host_.throw_js_error(host_text("createWorkPath: the text has no outlines"));
            return QJSValue();
        }
        if (!host_.prepare_mutation(session_id_)) {
            return QJSValue();
        }
        Document* document = script_objects::session_document(host_, session_id_);
        if (document == nullptr) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return QJSValue();
        }
        // The geometry is moved in and must not be read afterwards. The id returned is what the
        // script's path value refers to.
        const std::uint64_t id = script_vector::store_work_path(*document, std::move(geometry));
        host_.note_vector_changed(session_id_, QRect(), false);
        return script_vector::path_value(host_, session_id_, id);
    });
}

// Simplifies one path per call: the shape's own path if that may be edited, otherwise the vector
// mask. The choice is made on the read-only layer and carried over to the writable one, and the
// result reports the anchor counts before and after.
QJSValue ScriptLayerObject::simplifyPath(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const std::optional<PathSimplifyOptions> settings = read_simplify_options(host_, options);
        if (!settings) {
            return QJSValue();
        }
        const Layer* layer = read_layer();
        if (layer == nullptr) {
            return QJSValue();
        }
        // A shape whose vector data is locked is simplified through its mask, if any.
        const bool shape_target =
            layer_is_vector_shape(*layer) && vector_lock_reason(*layer).empty() && layer->vector_shape() != nullptr;
        // Also refuses a locked shape that has no mask, since then neither path can be edited.
        if (!shape_target && layer->vector_mask() == nullptr) {
            host_.throw_js_error(host_text("simplifyPath needs a shape layer or a layer with a vector mask."));
            return QJSValue();
        }
        QJSEngine* engine = host_.engine();
        // Checked ahead of write_layer because the result object needs the engine. Finding it
        // missing after the edit would leave a changed layer and nothing to return.
        if (engine == nullptr || script_objects::session_document(host_, session_id_) == nullptr) {
            return QJSValue();
        }
        Layer* target = write_layer();
        Document* document = script_objects::session_document(host_, session_id_);
        if (target == nullptr || document == nullptr) {
            return QJSValue();
        }
        const Rect canvas = canvas_of(*document);
        PathSimplifyResult result;
        if (shape_target) {
            // Works on a copy that is set back as a whole, so the layer does not hold a
            // half-updated shape in between.
            VectorShapeContent content = *target->vector_shape();
            result = simplify_vector_path(content.path, *settings);
            // Takes over the subpaths and the two fill rules one by one, so anything else stored
            // in the shape's path stays as it was. The mask branch below replaces its path
            // entirely.
            content.path.subpaths = result.path.subpaths;
            content.path.path_fill_rule = result.path.path_fill_rule;
            content.path.initial_fill_rule = result.path.initial_fill_rule;
            // Receives the groups the simplifier reports as changed, because their outlines may no
            // longer match the live shape they came from.
            drop_live_shape_origination(content, result.changed_groups);
            target->set_vector_shape(std::move(content));
            target->metadata().insert_or_assign("velmor.vector.raster_status", std::string("velmor_raster"));
            mark_layer_vector_block_dirty(*target);
            // Comes after the new content is set, because the raster is redrawn from what the
            // layer holds at that moment.
            update_vector_shape_raster(*target, canvas, &document->metadata().pattern_store);
        } else {
            LayerVectorMask mask = *target->vector_mask();
            result = simplify_vector_path(mask.path, *settings);
            // Moves just the path out of the result. The anchor counts stay valid and are read
            // after both branches.
            mask.path = std::move(result.path);
            target->set_vector_mask(std::move(mask));
            mark_layer_vector_block_dirty(*target);
            // As with the shape, the mask has to be stored in the layer before its raster is
            // rebuilt from it.
            update_vector_mask_raster(*target, canvas);
        }
        host_.note_pixels_changed(session_id_, QRect(), true);
        QJSValue out = engine->newObject();
        // Converted to double, the number type of JavaScript, so that the script receives plain
        // numbers it can compare.
        out.setProperty(QStringLiteral("anchorsBefore"), static_cast<double>(result.anchors_before));
        out.setProperty(QStringLiteral("anchorsAfter"), static_cast<double>(result.anchors_after));
        return out;
    });
}

}  // namespace velmor::ui
