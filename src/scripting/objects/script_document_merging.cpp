// The document members that act on several layers at once: aligning and
// distributing them, merging them as the Merge Layers command plans it,
// combining shape layers, flattening the document and writing CSS. Every
// argument check and every merge blocker is found before the undo step.

#include "scripting/objects/script_document_object.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/layer_alignment.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_tree.h"
#include "core/vector/shape_combine.h"
#include "formats/css/css_export.h"
#include "formats/flatten.h"
#include "render/compositor.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/layers/layer_merge_plan.h"
#include "ui/layers/layer_merge_render.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// The layer object's id when it is a layer object of this session whose
// layer is in the document's tree.
std::optional<std::uint64_t> own_layer_id(const QJSValue& value, std::int64_t session_id, const Document& document) {
    const auto* layer = qobject_cast<ScriptLayerObject*>(value.toQObject());
    // The last test matters for a layer object the script has kept after its layer left the
    // document.
    if (layer == nullptr || layer->session_id() != session_id || document.find_layer(layer->layer_id()) == nullptr) {
        return std::nullopt;
    }
    return layer->layer_id();
}

// Null is not an object to QJSValue, so it fails here; callers that accept null test for it first.
bool plain_object(const QJSValue& value) { return value.isObject() && !value.isArray() && !value.isCallable(); }

// The elements of an array of this document's layers, `length` of them;
// none when the value is not an array or an element is not such a layer.
std::optional<std::vector<std::uint64_t>> own_layer_ids(const QJSValue& layers, double length,
                                                        std::int64_t session_id, const Document& document) {
    // A length of 0 yields an empty list, which differs from no list: combineShapes and
    // cssForLayers let it through, while the other callers demand at least 1 beforehand. Repeated
    // layers are kept, so [a, a] gives the same id twice. A hole in the array reads as undefined
    // and ends the call with no list.
    std::vector<std::uint64_t> ids;
    for (quint32 i = 0; static_cast<double>(i) < length; ++i) {
        const std::optional<std::uint64_t> id = own_layer_id(layers.property(i), session_id, document);
        if (!id) {
            return std::nullopt;
        }
        ids.push_back(*id);
    }
    return ids;
}

// "length" as an integer as JavaScript converts it; non-positive and NaN
// mean an empty list.
double array_length(const QJSValue& array) {
    const double length = array.property(QStringLiteral("length")).toNumber();
    // Written as a negation because each comparison with NaN is false, so NaN takes this branch as
    // well. Examples: -1 and NaN give 0, and 2.7 gives 2 through the floor below.
    if (!(length > 0)) {
        return 0;
    }
    return std::isfinite(length) ? std::floor(length) : length;
}

// An empty layer_ids means the script gave no "layers" option, since an empty array is refused
// during parsing. When ok is false the JavaScript error has already been set, so the caller just
// returns -1.
struct AlignmentOptions {
    std::vector<std::uint64_t> layer_ids;
    bool to_canvas = false;
    bool ok = true;
};

// Reads the options shared by alignLayers and distributeLayers; undefined or null gives the
// defaults. Parsing stops at the first bad entry in iteration order. With align_to_allowed false,
// "alignTo" falls through to the unknown-option error.
AlignmentOptions parse_alignment_options(ScriptEngineHost& host, const Document& document, std::int64_t session_id,
                                         const QJSValue& options, const QString& method, bool align_to_allowed) {
    AlignmentOptions parsed;
    if (options.isUndefined() || options.isNull()) {
        return parsed;
    }
    const auto fail = [&](const QString& message) {
        host.throw_js_error(message);
        parsed.ok = false;
        return parsed;
    };
    if (!plain_object(options)) {
        return fail(host_text("%1: options must be an object.").arg(method));
    }
    QJSValueIterator it(options);
    while (it.hasNext()) {
        it.next();
        const QString key = it.name();
        const QJSValue value = it.value();
        if (key == QLatin1String("layers")) {
            // A value that is not an array counts as length 0, so it, an empty array and an array
            // with a foreign element all end in the one message below.
            const double length = value.isArray() ? array_length(value) : 0;
            std::optional<std::vector<std::uint64_t>> ids;
            if (length >= 1) {
                ids = own_layer_ids(value, length, session_id, document);
            }
            if (!ids) {
                return fail(host_text("%1: layers must be a nonempty array of layers of this document.").arg(method));
            }
            parsed.layer_ids = std::move(*ids);
        } else if (key == QLatin1String("alignTo") && align_to_allowed) {
            // The value is converted to a string first, so anything whose string form is "canvas"
            // or "selection" is accepted.
            const QString target = value.toString();
            if (target == QLatin1String("selection")) {
                parsed.to_canvas = false;
            } else if (target == QLatin1String("canvas")) {
                parsed.to_canvas = true;
            } else {
                return fail(host_text("%1: alignTo must be \"selection\" or \"canvas\".").arg(method));
            }
        } else {
            // Both texts go into one arg call, so a key that itself contains "%1" is not
            // substituted a second time.
            return fail(host_text("%1: unknown option %2.").arg(method, key));
        }
    }
    return parsed;
}

}  // namespace

// Checks the edge name, then the options, and leaves the change itself to the host, whose result
// is passed on. With both a bad edge and bad options, the script sees the edge error. Each early
// exit returns -1.
int ScriptDocumentObject::alignLayers(const QString& edge, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        const Document* document = read_document();
        if (document == nullptr) {
            return -1;
        }
        const std::optional<AlignEdge> parsed_edge = align_edge_from_id(edge.toStdString());
        if (!parsed_edge) {
            host_.throw_js_error(
                host_text("alignLayers: unknown edge %1 (left, hcenter, right, top, vcenter, bottom)").arg(edge));
            return -1;
        }
        const AlignmentOptions parsed =
            parse_alignment_options(host_, *document, session_id_, options, QStringLiteral("alignLayers"), true);
        if (!parsed.ok) {
            return -1;
        }
        return host_.align_layers(session_id_, parsed.layer_ids, *parsed_edge, parsed.to_canvas);
    });
}

// Takes the same path as alignLayers, with two more modes for spacing and without "alignTo", which
// is refused here as an unknown option.
int ScriptDocumentObject::distributeLayers(const QString& mode, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> int {
        const Document* document = read_document();
        if (document == nullptr) {
            return -1;
        }
        const std::optional<DistributeMode> parsed_mode = distribute_mode_from_id(mode.toStdString());
        if (!parsed_mode) {
            host_.throw_js_error(host_text("distributeLayers: unknown mode %1 (left, hcenter, right, top, vcenter, "
                                           "bottom, hspacing, vspacing)")
                                     .arg(mode));
            return -1;
        }
        const AlignmentOptions parsed = parse_alignment_options(host_, *document, session_id_, options,
                                                                QStringLiteral("distributeLayers"), false);
        if (!parsed.ok) {
            return -1;
        }
        return host_.distribute_layers(session_id_, parsed.layer_ids, *parsed_mode);
    });
}

// Works in stages: options, layer list, merge plan, rendering into a separate document, and last
// the swap into the open one. A failure in the first four leaves the open document as it was,
// which the message about unchanged originals relies on.
QJSValue ScriptDocumentObject::mergeLayers(const QJSValue& layers, const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* document = read_document();
        if (document == nullptr) {
            return QJSValue();
        }
        LayerMergeOptions merge;
        // Undefined means default options; null is refused, unlike in the alignment members.
        if (!options.isUndefined()) {
            if (!plain_object(options)) {
                host_.throw_js_error(host_text("mergeLayers: options must be an object."));
                return QJSValue();
            }
            QJSValueIterator it(options);
            while (it.hasNext()) {
                it.next();
                const QString key = it.name();
                const QJSValue value = it.value();
                // Handled ahead of the boolean test because its value is a layer object, which
                // that test would refuse.
                if (key == QLatin1String("effectsFrom")) {
                    const std::optional<std::uint64_t> id = own_layer_id(value, session_id_, *document);
                    if (!id) {
                        host_.throw_js_error(host_text("mergeLayers: effectsFrom must be a layer of this document."));
                        return QJSValue();
                    }
                    merge.effects_from = id;
                    continue;
                }
                // The type is tested before the name, so an unknown key can give either message:
                // {foo: 1} reports that foo must be a boolean, {foo: true} reports an unknown
                // option.
                if (!value.isBool()) {
                    host_.throw_js_error(host_text("mergeLayers: %1 must be a boolean.").arg(key));
                    return QJSValue();
                }
                const bool on = value.toBool();
                if (key == QLatin1String("keepVectors")) {
                    merge.keep_vectors = on;
                } else if (key == QLatin1String("withinGroups")) {
                    merge.within_groups = on;
                } else if (key == QLatin1String("separateVectorTypes")) {
                    merge.separate_vector_types = on;
                } else if (key == QLatin1String("singleVector")) {
                    merge.single_vector = on;
                } else {
                    host_.throw_js_error(host_text("mergeLayers: unknown option %1").arg(key));
                    return QJSValue();
                }
            }
            // Tested after the loop because the two keys can come in either order. An explicit
            // singleVector of false is refused too.
            if (merge.effects_from && !merge.single_vector) {
                host_.throw_js_error(host_text("mergeLayers: effectsFrom requires singleVector."));
                return QJSValue();
            }
        }
        // Fixed for scripts: no key in the loop sets it, so a "hideOriginals" option would be
        // refused as unknown.
        merge.hide_originals = true;
        const double length = layers.isArray() ? array_length(layers) : 0;
        std::optional<std::vector<std::uint64_t>> ids;
        // Comparing with the document's layer count refuses an overlong array before its elements
        // are read. For a count of 3, an array of 4 can't be a list of distinct layers.
        if (length >= 1 && length <= static_cast<double>(layer_tree_count(document->layers()))) {
            ids = own_layer_ids(layers, length, session_id_, *document);
        }
        if (!ids) {
            host_.throw_js_error(host_text("mergeLayers needs a nonempty array of layers of this document."));
            return QJSValue();
        }
        const QString failed = host_text("Could not merge the layers. The original layers are unchanged.");
        LayerMergePlan plan;
        std::optional<Document> merged;
        // Covers planning and rendering, both done before write_document. The bad_alloc handler
        // has to stand first, because that type derives from std::exception and the general
        // handler would otherwise take it.
        try {
            plan = plan_layer_merge(*document, *ids, merge, false);
            // The blockers are joined with line breaks into a single error, so the script learns
            // of them together instead of one per attempt.
            if (!plan.issues.empty()) {
                host_.throw_js_error(layer_merge_blocker_messages(*document, plan).join(QLatin1Char('\n')));
                return QJSValue();
            }
            // With nothing to merge, merged stays empty: the document is not written and no change
            // is noted, but the result layers named by the plan are still returned.
            if (plan.has_merges) {
                merged = render_layer_merge(*document, plan, LayerMergePreparation());
            }
        } catch (const std::bad_alloc&) {
            throw;  // the member barrier names the member
        } catch (const std::exception&) {
            host_.throw_js_error(failed);
            return QJSValue();
        }
        if (merged) {
            // Asked for after rendering has succeeded. From here on the document pointer read at
            // the start is no longer used.
            Document* target = write_document();
            if (target == nullptr) {
                return QJSValue();
            }
            *target = std::move(*merged);
            host_.note_structure_changed(session_id_);
        }
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        // The array follows the order of the plan's result ids. The layer objects are made after
        // the swap, when the open document already holds the merged tree.
        QJSValue results = engine->newArray(static_cast<uint>(plan.result_layer_ids.size()));
        for (std::size_t i = 0; i < plan.result_layer_ids.size(); ++i) {
            results.setProperty(static_cast<quint32>(i), make_layer_value(host_, session_id_, plan.result_layer_ids[i]));
        }
        return results;
    });
}

// Checks the operation name and the layers, lets combine_shape_candidates judge whether they can
// be combined, and then combines them in the open document. Success makes the resulting layer
// active and returns it.
QJSValue ScriptDocumentObject::combineShapes(const QJSValue& layers, const QString& op) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        const Document* document = script_objects::session_document_const(host_, session_id_);
        if (document == nullptr) {
            host_.throw_js_error(host_text("The document is no longer open."));
            return QJSValue();
        }
        std::optional<PathCombineOp> operation;
        if (op == QLatin1String("unite")) {
            operation = PathCombineOp::unite;
        } else if (op == QLatin1String("subtract")) {
            operation = PathCombineOp::subtract;
        } else if (op == QLatin1String("intersect")) {
            operation = PathCombineOp::intersect;
        } else if (op == QLatin1String("exclude")) {
            operation = PathCombineOp::exclude;
        } else {
            host_.throw_js_error(
                host_text("combineShapes: unknown op %1 (unite, subtract, intersect, exclude)").arg(op));
            return QJSValue();
        }
        // An empty array passes this check and is left to combine_shape_candidates.
        const std::optional<std::vector<std::uint64_t>> ids =
            layers.isArray() ? own_layer_ids(layers, array_length(layers), session_id_, *document) : std::nullopt;
        if (!ids) {
            host_.throw_js_error(host_text("combineShapes needs an array of layers of this document."));
            return QJSValue();
        }
        const ShapeCombineCandidates candidates = combine_shape_candidates(document->layers(), *ids);
        // Indexed by the refusal code, so the order of entries must match the codes
        // combine_shape_candidates returns. QT_TRANSLATE_NOOP just marks the texts for
        // translation; host_text looks them up when used. Entry 0 holds no text and must not be
        // reached by the lookup.
        static constexpr const char* kRefusals[] = {
            nullptr,
            QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "combineShapes needs two or more shape layers."),
            QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost",
                              "combineShapes: only editable shape layers can be combined."),
            QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "combineShapes: the shape layers are locked."),
            QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost",
                              "combineShapes: fill layers without a path cannot be combined."),
            QT_TRANSLATE_NOOP("velmor::ui::ScriptEngineHost", "combineShapes: the shape layers must share one folder."),
        };
        if (candidates.refusal != kShapeCombineAllowed) {
            // A code of 6 or more has no entry and falls back to entry 2, the message about
            // editable shape layers, so the table is not read past its end.
            const std::uint8_t refusal = candidates.refusal < std::size(kRefusals) ? candidates.refusal : 2;
            host_.throw_js_error(host_text(kRefusals[refusal]));
            return QJSValue();
        }
        Document* target = write_document();
        if (target == nullptr) {
            return QJSValue();
        }
        // Works on the ids from the candidates, not on the list the script passed. It can still
        // decline, and the script then gets the same text as table entry 2.
        const std::optional<std::pair<std::uint64_t, std::uint64_t>> combined =
            combine_shape_layers(*target, candidates.layer_ids, *operation);
        if (!combined) {
            host_.throw_js_error(host_text("combineShapes: only editable shape layers can be combined."));
            return QJSValue();
        }
        // The first id of the pair names the layer that is made active here and returned to the
        // script below.
        target->set_active_layer(combined->first);
        host_.note_structure_changed(session_id_);
        return make_layer_value(host_, session_id_, combined->first);
    });
}

// Renders the document into one buffer, with the compositor's deep path for anything other than 8
// bits, and then replaces the whole tree by a single pixel layer holding it.
void ScriptDocumentObject::flatten() {
    ApiCall call(host_);
    script_objects::guarded(host_, [&]() -> void {
        const Document* current = read_document();
        if (current == nullptr) {
            return;
        }
        // The composite is made before the undo step, so a render that fails
        // leaves neither a step nor a changed document.
        PixelBuffer flat = current->color_state().depth == BitDepth::u8 ? flatten_document_rgba8(*current)
                                                                        : Compositor{}.flatten_rgba_deep(*current);
        Document* document = write_document();
        if (document == nullptr) {
            return;
        }
        // Cleared before the tree is emptied, so the active layer doesn't name a layer that is
        // gone. The flattened pixels were made earlier and don't depend on the layers removed
        // next.
        document->clear_active_layer();
        document->layers().clear();
        document->add_pixel_layer(without_rtl_isolates(host_text("Background").toStdString()), std::move(flat));
        host_.note_structure_changed(session_id_);
    });
}

// Reads the document and doesn't ask for an undo step. An empty array is accepted and passed on as
// an empty list; a refusal sets the script error and returns an empty string.
QString ScriptDocumentObject::cssForLayers(const QJSValue& layers) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QString {
        const Document* document = read_document();
        if (document == nullptr) {
            return QString();
        }
        const std::optional<std::vector<std::uint64_t>> ids =
            layers.isArray() ? own_layer_ids(layers, array_length(layers), session_id_, *document) : std::nullopt;
        if (!ids) {
            host_.throw_js_error(host_text("cssForLayers needs an array of layers of this document."));
            return QString();
        }
        // The title is held by the session, not read from the document, so it is passed to the
        // exporter separately.
        const std::string title = host_.session_title(session_id_).toStdString();
        return QString::fromStdString(css::layers_to_css(*document, *ids, title).css);
    });
}

}  // namespace velmor::ui
