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
#include "core/vector/path_simplify.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_path_object.h"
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
    if (layer == nullptr) {
        return std::nullopt;
    }
    if (!layer_is_text(*layer)) {
        host.throw_js_error(host_text("%1 needs a text layer.").arg(member));
        return std::nullopt;
    }
    std::string reason;
    std::optional<TextLayerOutlines> outlines = text_layer_outlines(*layer, &reason);
    if (!outlines) {
        host.throw_js_error(host_text("%1: %2").arg(member, QString::fromStdString(reason)));
    }
    return outlines;
}

// The options of traceToShapes; their ranges are the trace engine's.
bool read_trace_options(ScriptEngineHost& host, const QJSValue& options) {
    if (!options.isObject()) {
        return true;
    }
    QJSValueIterator it(options);
    while (it.hasNext()) {
        it.next();
        const QString key = it.name();
        const QJSValue value = it.value();
        if (key == QLatin1String("mode")) {
            const QString mode = value.toString();
            if (mode != QLatin1String("color") && mode != QLatin1String("grayscale") &&
                mode != QLatin1String("blackAndWhite")) {
                host.throw_js_error(host_text("traceToShapes: mode must be color, grayscale, or blackAndWhite."));
                return false;
            }
        } else if (key == QLatin1String("method")) {
            const QString method = value.toString();
            if (method != QLatin1String("abutting") && method != QLatin1String("overlapping")) {
                host.throw_js_error(host_text("traceToShapes: method must be abutting or overlapping."));
                return false;
            }
        } else if (key != QLatin1String("colors") && key != QLatin1String("threshold") &&
                   key != QLatin1String("paths") && key != QLatin1String("corners") &&
                   key != QLatin1String("noise") && key != QLatin1String("smoothing") &&
                   key != QLatin1String("mergeColors") && key != QLatin1String("maxAnchors") &&
                   key != QLatin1String("ignoreWhite") && key != QLatin1String("paletteFromLayer") &&
                   key != QLatin1String("snapCurvesToLines")) {
            host.throw_js_error(host_text("traceToShapes: unknown option %1").arg(key));
            return false;
        }
    }
    return true;
}

// A number brought into [low, high]; nothing, after raising, for a value that
// is no number at all.
std::optional<double> bounded_option(ScriptEngineHost& host, const QString& key, const QJSValue& value, double low,
                                     double high) {
    const double number = value.toNumber();
    if (std::isnan(number)) {
        host.throw_js_error(host_text("simplifyPath: %1 must be a number.").arg(key));
        return std::nullopt;
    }
    return std::clamp(number, low, high);
}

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
            const std::optional<double> tolerance = bounded_option(host, key, it.value(), 0.1, 100.0);
            if (!tolerance) {
                return std::nullopt;
            }
            read.tolerance = *tolerance;
        } else if (key == QLatin1String("cornerAngle")) {
            const std::optional<double> angle = bounded_option(host, key, it.value(), 1.0, 179.0);
            if (!angle) {
                return std::nullopt;
            }
            read.corner_angle = *angle;
        } else if (key == QLatin1String("snapCurvesToLines")) {
            read.snap_curves_to_lines = it.value().toBool();
        } else {
            host.throw_js_error(host_text("simplifyPath: unknown option %1").arg(key));
            return std::nullopt;
        }
    }
    return read;
}

}  // namespace

QJSValue ScriptLayerObject::traceToShapes(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        if (!read_trace_options(host_, options)) {
            return QJSValue();
        }
        const Layer* layer = read_layer();
        if (layer == nullptr) {
            return QJSValue();
        }
        if (layer->kind() != LayerKind::pixel || layer_is_text(*layer) || layer->pixels().empty()) {
            host_.throw_js_error(host_text("traceToShapes needs a pixel layer."));
            return QJSValue();
        }
        // Nothing is traced without the image trace engine.
        host_.throw_js_error(host_text("traceToShapes is not available yet."));
        return QJSValue();
    });
}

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
        if (layer_effectively_locks_image_pixels(read->layers(), layer_id_)) {
            host_.throw_js_error(host_text("Layer pixels are locked."));
            return QJSValue();
        }
        if (!host_.prepare_mutation(session_id_)) {
            return QJSValue();
        }
        Document* document = script_objects::session_document(host_, session_id_);
        Layer* target = document != nullptr ? document->find_layer(layer_id_) : nullptr;
        if (target == nullptr) {
            host_.throw_js_error(host_text("The layer no longer exists."));
            return QJSValue();
        }
        const Rect before = layer_render_bounds(*target);
        convert_text_layer_to_shape(*target, std::move(*content), canvas_of(*document),
                                    &document->metadata().pattern_store);
        const Rect after = layer_render_bounds(*target);
        host_.note_vector_changed(session_id_, qrect_from_rect(before).united(qrect_from_rect(after)), true);
        return make_layer_value(host_, session_id_, layer_id_);
    });
}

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
        const std::uint64_t id = script_vector::store_work_path(*document, std::move(geometry));
        host_.note_vector_changed(session_id_, QRect(), false);
        return script_vector::path_value(host_, session_id_, id);
    });
}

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
        if (!shape_target && layer->vector_mask() == nullptr) {
            host_.throw_js_error(host_text("simplifyPath needs a shape layer or a layer with a vector mask."));
            return QJSValue();
        }
        QJSEngine* engine = host_.engine();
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
            VectorShapeContent content = *target->vector_shape();
            result = simplify_vector_path(content.path, *settings);
            content.path.subpaths = result.path.subpaths;
            content.path.path_fill_rule = result.path.path_fill_rule;
            content.path.initial_fill_rule = result.path.initial_fill_rule;
            drop_live_shape_origination(content, result.changed_groups);
            target->set_vector_shape(std::move(content));
            target->metadata().insert_or_assign("velmor.vector.raster_status", std::string("velmor_raster"));
            mark_layer_vector_block_dirty(*target);
            update_vector_shape_raster(*target, canvas, &document->metadata().pattern_store);
        } else {
            LayerVectorMask mask = *target->vector_mask();
            result = simplify_vector_path(mask.path, *settings);
            mask.path = std::move(result.path);
            target->set_vector_mask(std::move(mask));
            mark_layer_vector_block_dirty(*target);
            update_vector_mask_raster(*target, canvas);
        }
        host_.note_pixels_changed(session_id_, QRect(), true);
        QJSValue out = engine->newObject();
        out.setProperty(QStringLiteral("anchorsBefore"), static_cast<double>(result.anchors_before));
        out.setProperty(QStringLiteral("anchorsAfter"), static_cast<double>(result.anchors_after));
        return out;
    });
}

}  // namespace velmor::ui
