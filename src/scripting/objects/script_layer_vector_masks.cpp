// The layer object's vector mask members. Each change is made on a copy of
// the layer that is stored only after every check that can refuse the call,
// so a refusal leaves the document as it was and takes no undo step; a call
// that would change nothing returns before the undo step.

#include "scripting/objects/script_layer_object.h"

#include <QJSEngine>
#include <QJsonObject>
#include <QRect>

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "core/vector/vector_path.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_geometry.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/layers/vector_mask_bake.h"

namespace velmor::ui {

namespace {

using script_vector::invalid;
using script_vector::vector_call;

// Turns the stored "disabled" and "unlinked" flags into their opposites and the density byte into
// a percentage: 255 gives 100 and 128 gives about 50.2. setVectorMask also compares two of these
// objects to detect a call without effect, so a field left out here would have its changes
// ignored.
QJsonObject mask_json(const LayerVectorMask& mask) {
    return QJsonObject{
        {QLatin1String("path"), script_vector::path_json(mask.path)},
        {QLatin1String("enabled"), !mask.disabled},
        {QLatin1String("inverted"), mask.inverted},
        {QLatin1String("linked"), !mask.unlinked},
        {QLatin1String("density"), mask.density * 100.0 / 255.0},
        {QLatin1String("feather"), mask.feather},
    };
}

// Halves round away from zero.
std::uint8_t density_byte(double percent) { return static_cast<std::uint8_t>(std::round(percent * 255.0 / 100.0)); }

Rect canvas_of(const Document& document) { return Rect::from_size(document.width(), document.height()); }

// Stores the changed copy in the writable document and reports the change
// over both render rectangles.
void commit(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id, Rect before, Layer copy,
            bool structure) {
    // Must be read before the copy is moved into the document.
    const Rect after = layer_render_bounds(copy);
    // The document is made writable first and the layer is then looked up in it again; a layer
    // reference taken earlier isn't used for the write.
    Document& changed = script_vector::writable(host, session_id);
    // Called for its checks alone, with the result discarded on purpose. It stands directly before
    // find_layer, whose result is dereferenced without a null test.
    static_cast<void>(script_vector::layer(host, session_id, layer_id, true));
    *changed.find_layer(layer_id) = std::move(copy);
    // The union covers where the layer was and where it is now, so a layer going from x 0-100 to
    // 50-150 reports 0-150 and no stale pixels stay behind.
    host.note_vector_changed(session_id, qrect_from_rect(before).united(qrect_from_rect(after)), structure);
}

// The mask on the copy, its PSD blocks rebuilt and its raster made over the canvas.
void store_mask(Layer& copy, LayerVectorMask mask, const Document& document) {
    // The mask has to be set first, because the two calls after it get only the layer and work
    // from the mask it holds.
    copy.set_vector_mask(std::move(mask));
    mark_layer_vector_block_dirty(copy);
    update_vector_mask_raster(copy, canvas_of(document));
}

}  // namespace

QJSValue ScriptLayerObject::getVectorMask() {
    return vector_call(host_, [&] {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, false);
        if (layer.vector_mask() == nullptr) {
            return QJSValue(QJSValue::NullValue);
        }
        return script_vector::to_js(host_, mask_json(*layer.vector_mask()));
    });
}

void ScriptLayerObject::setVectorMask(const QJSValue& options_value) {
    vector_call(host_, [&] {
        const QJsonObject options = script_vector::object(options_value, false);
        // These are the same six names that mask_json writes, so an object from getVectorMask can
        // be changed and passed back.
        script_vector::keys(options, {QLatin1String("path"), QLatin1String("enabled"), QLatin1String("inverted"),
                                      QLatin1String("linked"), QLatin1String("density"), QLatin1String("feather")});
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        if (layer.vector_shape() != nullptr) {
            host_.throw_js_error(
                script_objects::host_text("Put shape layers in a group and apply the vector mask to that group."));
            return;
        }
        const LayerVectorMask* old = layer.vector_mask();
        // Starting from the existing mask lets a script pass only what it wants to change; without
        // a mask, the defaults of LayerVectorMask fill the gaps.
        LayerVectorMask mask = old != nullptr ? *old : LayerVectorMask{};
        if (options.contains(QLatin1String("path"))) {
            mask.path = script_vector::parse_path(script_vector::child_object(options, QLatin1String("path")), true);
        }
        // The flag is negated twice, once for the fallback and once for the result. With a
        // disabled mask and no "enabled" option the fallback is false, and negating it leaves the
        // mask disabled.
        mask.disabled = !script_vector::boolean(options, QLatin1String("enabled"), !mask.disabled);
        mask.inverted = script_vector::boolean(options, QLatin1String("inverted"), mask.inverted);
        mask.unlinked = !script_vector::boolean(options, QLatin1String("linked"), !mask.unlinked);
        // An absent density keeps the stored byte untouched, with no trip through percent. A given
        // 50 becomes 127.5 and is stored as 128.
        if (options.contains(QLatin1String("density"))) {
            mask.density = density_byte(script_vector::number(options, QLatin1String("density"), 0.0, 0.0, 100.0));
        }
        mask.feather = script_vector::number(options, QLatin1String("feather"), mask.feather, 0.0, 1000.0);
        // Compares the values as stored, so asking for 50.1 when 50 is set gives 128 again and
        // changes nothing. A layer without a mask always goes on and gets one, even from empty
        // options.
        if (old != nullptr && mask_json(*old) == mask_json(mask)) {
            return;
        }
        const Document& document = script_vector::document(host_, session_id_);
        const Rect before = layer_render_bounds(layer);
        Layer copy = layer;
        store_mask(copy, std::move(mask), document);
        // The last argument is true only when the layer had no mask before, so editing an existing
        // one isn't reported as a structural change.
        commit(host_, session_id_, layer_id_, before, std::move(copy), old == nullptr);
    });
}

void ScriptLayerObject::removeVectorMask() {
    vector_call(host_, [&] {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        // Removing a mask that isn't there is a quiet no-op, whereas transforming or rasterizing
        // one is refused.
        if (layer.vector_mask() == nullptr) {
            return;
        }
        const Rect before = layer_render_bounds(layer);
        Layer copy = layer;
        copy.clear_vector_mask();
        // The stored blocks go together with the mask, or they would still describe one the layer
        // no longer has.
        script_vector::erase_mask_blocks(copy);
        commit(host_, session_id_, layer_id_, before, std::move(copy), true);
    });
}

void ScriptLayerObject::transformVectorMask(const QJSValue& matrix_value) {
    vector_call(host_, [&] {
        const script_vector::Matrix m = script_vector::matrix(matrix_value);
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        if (layer.vector_mask() == nullptr) {
            invalid("layer.vectorMask");
        }
        // Works on a copy, so the layer's own path stays available for the comparison below. The
        // dereference relies on invalid() not returning.
        LayerVectorMask mask = *layer.vector_mask();
        // Runs on the untransformed path, before the copy is altered, so a refused matrix gets no
        // further than this.
        script_vector::validate_transformed_path(mask.path, m);
        transform_vector_path(mask.path, m);
        // An identity matrix, or one that leaves each coordinate exactly as it was, ends here
        // without an undo step.
        if (mask.path == layer.vector_mask()->path) {
            return;
        }
        const Document& document = script_vector::document(host_, session_id_);
        const Rect before = layer_render_bounds(layer);
        Layer copy = layer;
        store_mask(copy, std::move(mask), document);
        commit(host_, session_id_, layer_id_, before, std::move(copy), false);
    });
}

void ScriptLayerObject::rasterizeVectorMask() {
    vector_call(host_, [&] {
        const Layer& layer = script_vector::layer(host_, session_id_, layer_id_, true);
        if (layer.vector_mask() == nullptr) {
            invalid("layer.vectorMask");
        }
        const Document& document = script_vector::document(host_, session_id_);
        const Rect before = layer_render_bounds(layer);
        Layer copy = layer;
        // Bakes into the copy at the canvas size, and the document sees the result only through
        // commit. It is reported as structural, as removing the mask is.
        bake_vector_mask(copy, document.width(), document.height());
        commit(host_, session_id_, layer_id_, before, std::move(copy), true);
    });
}

}  // namespace velmor::ui
